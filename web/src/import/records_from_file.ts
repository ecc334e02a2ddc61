import type { ProductRecord } from '../model/product';
import { read_csv_rows } from './csv';
import { memoized_header_lookup } from './headers';
import type { ImportRow } from './import_row';
import { read_xlsx_rows } from './read_xlsx';
import { row_to_product } from './row_to_product';

/** A name ending in .csv (any case), or the bare name csv, is CSV; everything else is read as a workbook. */
export function is_csv_name(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.slice(lower.lastIndexOf('.') + 1) === 'csv';
}

async function read_rows(name: string, bytes: Uint8Array): Promise<ImportRow[]> {
  // The decoder drops a leading byte-order mark and turns malformed bytes into U+FFFD.
  return is_csv_name(name) ? read_csv_rows(new TextDecoder().decode(bytes)) : read_xlsx_rows(bytes);
}

/** The file's named products, in row order. */
export async function records_from_bytes(name: string, bytes: Uint8Array): Promise<ProductRecord[]> {
  const rows = await read_rows(name, bytes);
  const lookup = memoized_header_lookup();
  const records: ProductRecord[] = [];
  for (const row of rows) {
    const record = row_to_product(row, lookup);
    if (record.name !== '') records.push(record);
  }
  return records;
}
