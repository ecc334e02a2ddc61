import type { ProductRecord } from '../model/product';
import { read_csv_table } from './csv';
import type { ImportTable } from './import_table';
import { read_xlsx_table, type SharedStringsSource } from './workbook/read_xlsx';
import type { TableLimits } from './workbook/table_limits';
import { IMPORT_ROW_LIMIT, TOO_MANY_ROWS_MESSAGE } from './row_limit';
import { product_columns, table_mapper } from './table_mapper';

/** A name ending in .csv (any case), or the bare name csv, is CSV; everything else is read as a workbook. */
export function is_csv_name(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.slice(lower.lastIndexOf('.') + 1) === 'csv';
}

/** What bounds a workbook's merged ranges: only texts that can reach a record are spread, within the row limit. */
const WORKBOOK_LIMITS: TableLimits = {
  columns_used: product_columns,
  row_limit: IMPORT_ROW_LIMIT,
  too_many_rows: TOO_MANY_ROWS_MESSAGE,
};

/** The file's table; one of more rows than the limit fails before any row is mapped. */
export async function read_file_table(
  name: string,
  bytes: Uint8Array,
  shared_strings_source?: SharedStringsSource,
): Promise<ImportTable> {
  // The decoder drops a leading byte-order mark and turns malformed bytes into U+FFFD.
  const table = is_csv_name(name)
    ? read_csv_table(new TextDecoder().decode(bytes))
    : await read_xlsx_table(bytes, WORKBOOK_LIMITS, shared_strings_source);
  if (table.rows.length > IMPORT_ROW_LIMIT) throw new Error(TOO_MANY_ROWS_MESSAGE);
  return table;
}

/**
 * The table's named products, in row order, queued as an import adds them; a row whose entries are all empty has no
 * name either.
 */
export function* named_records({ headers, rows }: ImportTable): Generator<ProductRecord> {
  const to_product = table_mapper(headers);
  for (const cells of rows) {
    const record = to_product(cells);
    if (record.name === '') continue;
    record.sync_status = 'queued';
    yield record;
  }
}

/** The file's named products, in row order, queued. */
export async function records_from_bytes(name: string, bytes: Uint8Array): Promise<ProductRecord[]> {
  return [...named_records(await read_file_table(name, bytes))];
}
