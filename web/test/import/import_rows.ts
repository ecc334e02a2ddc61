import { read_csv_table } from '../../src/import/csv';
import type { ImportTable } from '../../src/import/import_table';
import { read_file_table } from '../../src/import/records_from_file';

/** One data row as header → cell text; a header that stands in several columns keeps its first place and last text. */
export type ImportRow = Map<string, string>;

/** The table's data rows paired with its headers, as the column mapping pairs them. */
function paired({ headers, rows }: ImportTable): ImportRow[] {
  return rows.map((cells) => new Map(headers.map((header, column) => [header, cells[column] ?? ''])));
}

/** The rows of a workbook file, through the reader that the import uses. */
export async function workbook_rows(bytes: Uint8Array): Promise<ImportRow[]> {
  return paired(await read_file_table('products.xlsx', bytes));
}

export function csv_rows(text: string): ImportRow[] {
  return paired(read_csv_table(text));
}
