/**
 * One data row: header text → cell text. A Map keeps the place of a key's first insertion while a later `set`
 * replaces its value, which is exactly how repeated headers behave (first place, last value).
 */
export type ImportRow = Map<string, string>;

/** Pairs the header texts with one line's cells; a missing cell gives the empty text, extra cells are ignored. */
export function make_import_row(headers: readonly string[], cells: ArrayLike<string | undefined>): ImportRow {
  const row: ImportRow = new Map();
  for (let i = 0; i < headers.length; i += 1) row.set(headers[i], cells[i] ?? '');
  return row;
}

export function has_text(row: ImportRow): boolean {
  for (const text of row.values()) if (text !== '') return true;
  return false;
}
