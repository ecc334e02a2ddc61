/**
 * One data row: header text → cell text. A Map keeps the place of a key's first insertion while a later `set`
 * replaces its value, which is exactly how repeated headers behave (first place, last value).
 */
export type ImportRow = Map<string, string>;

/** Cells of one line or sheet row by column; a missing cell reads as the empty text. */
export type RowCells = ArrayLike<string | undefined>;

/** What a reader hands on: the header texts and the data rows' cells, before they are paired into `ImportRow`s. */
export interface ImportTable {
  headers: string[];
  rows: RowCells[];
}

/** Pairs the header texts with one line's cells; a missing cell gives the empty text, extra cells are ignored. */
export function make_import_row(headers: readonly string[], cells: RowCells): ImportRow {
  const row: ImportRow = new Map();
  for (let i = 0; i < headers.length; i += 1) row.set(headers[i], cells[i] ?? '');
  return row;
}

export function has_text(row: ImportRow): boolean {
  for (const text of row.values()) if (text !== '') return true;
  return false;
}
