import JSZip from 'jszip';
import { make_import_row, has_text, type ImportRow } from './import_row';
import { read_workbook_parts } from './xlsx_workbook';
import { read_date_styles } from './xlsx_styles';
import { read_shared_strings } from './xlsx_strings';
import { read_sheet } from './xlsx_sheet';

/**
 * The first worksheet's rows: row 1 gives the headers, every later row that holds a text gives one row.
 * Failures carry the zip reader's or the XML parser's own texts.
 */
export async function read_xlsx_rows(bytes: Uint8Array | ArrayBuffer): Promise<ImportRow[]> {
  const zip = await JSZip.loadAsync(bytes);
  const parts = await read_workbook_parts(zip);
  if (parts === null || parts.first_worksheet === null) return [];
  const [shared_strings, date_styles] = await Promise.all([
    read_shared_strings(zip, parts.shared_strings),
    read_date_styles(zip, parts.styles),
  ]);
  const { cells, column_count } = await read_sheet(zip, parts.first_worksheet, {
    shared_strings,
    date_styles,
    date1904: parts.date1904,
  });

  const header_cells = cells.get(1) ?? [];
  const headers = Array.from({ length: column_count }, (_, i) => header_cells[i] ?? '');
  const rows: ImportRow[] = [];
  const numbers = [...cells.keys()].filter((n) => n > 1).sort((a, b) => a - b);
  for (const n of numbers) {
    const row = make_import_row(headers, cells.get(n)!);
    if (has_text(row)) rows.push(row);
  }
  return rows;
}
