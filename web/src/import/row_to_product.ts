import type { JsonObject } from '../model/members';
import { normalize_product, type ProductRecord } from '../model/product';
import { parse_cell_number, parse_tier_text } from './cell_numbers';
import { lookup_header, type HeaderLookup } from './headers';
import type { ImportRow } from './import_row';

/**
 * Maps one row's columns onto a record through the header table and completes it with `normalize_product`.
 * A later column for the same member overwrites an earlier one, even with an empty text.
 */
export function row_to_product(row: ImportRow, lookup: HeaderLookup = lookup_header): ProductRecord {
  const partial: JsonObject = {};
  let tier_text = '';
  for (const [header, text] of row) {
    const alias = lookup(header);
    if (alias === undefined) continue;
    if (alias.kind === 'tiers') tier_text = text;
    else partial[alias.target] = alias.kind === 'number' ? parse_cell_number(text) : text;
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
