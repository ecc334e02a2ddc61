import type { JsonObject } from '../model/members';
import { normalize_product, type ProductRecord } from '../model/product';
import { parse_cell_number, parse_tier_text } from './cell_numbers';
import { lookup_header, type HeaderAlias } from './headers';
import type { RowCells } from './import_table';

/**
 * Which column fills which member, in order: one entry per distinct header text, at the place of its first column,
 * reading the text of its last column (a repeated header keeps its first place and takes its last value).
 */
interface ColumnPlan {
  aliases: HeaderAlias[];
  columns: number[];
}

function plan_columns(headers: readonly string[]): ColumnPlan {
  const last_column = new Map<string, number>();
  headers.forEach((header, column) => last_column.set(header, column));
  const plan: ColumnPlan = { aliases: [], columns: [] };
  for (const [header, column] of last_column) {
    const alias = lookup_header(header);
    if (alias === undefined) continue;
    plan.aliases.push(alias);
    plan.columns.push(column);
  }
  return plan;
}

/**
 * The columns whose texts can reach a record, in ascending order: of the columns that fill one member, the last one,
 * since a later entry for a member overwrites an earlier one.
 */
export function product_columns(headers: readonly string[]): number[] {
  const { aliases, columns } = plan_columns(headers);
  const by_target = new Map<HeaderAlias['target'], number>();
  aliases.forEach(({ target }, i) => by_target.set(target, columns[i]));
  return [...by_target.values()].sort((a, b) => a - b);
}

/** A later entry for the same member overwrites an earlier one, even with an empty text or a zero. */
function product_from(plan: ColumnPlan, cells: RowCells): ProductRecord {
  const partial: JsonObject = {};
  let tier_text = '';
  for (let i = 0; i < plan.aliases.length; i += 1) {
    const { target, kind } = plan.aliases[i];
    const text = cells[plan.columns[i]] ?? '';
    if (kind === 'tiers') tier_text = text;
    else partial[target] = kind === 'number' ? parse_cell_number(text) : text;
  }
  if (tier_text !== '') partial.price_tiers = parse_tier_text(tier_text);
  if ((partial.sku === undefined || partial.sku === '') && partial.product_number) {
    partial.sku = partial.product_number;
  }
  if ((partial.base_price === undefined || partial.base_price === 0) && partial.retail_price) {
    partial.base_price = partial.retail_price;
  }
  return normalize_product(partial);
}

/**
 * Maps the rows of one table onto records through the header table, completing each with `normalize_product`;
 * the header lookup is done once.
 */
export function table_mapper(headers: readonly string[]): (cells: RowCells) => ProductRecord {
  const plan = plan_columns(headers);
  return (cells) => product_from(plan, cells);
}
