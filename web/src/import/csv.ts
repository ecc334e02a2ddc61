import type { ImportTable } from './import_table';

/**
 * Comma-separated text without quoting: every comma splits, quote marks are ordinary characters.
 * Lines whose cells are all empty are dropped wherever they stand; the first remaining line holds the headers.
 */
export function read_csv_table(text: string): ImportTable {
  const lines = text.split('\n');
  const last = lines.length - 1;
  let headers: string[] | null = null;
  const rows: string[][] = [];
  for (let i = 0; i <= last; i += 1) {
    const line = i < last && lines[i].endsWith('\r') ? lines[i].slice(0, -1) : lines[i];
    const cells = line.split(',').map((cell) => cell.trim());
    if (cells.every((cell) => cell === '')) continue;
    if (headers === null) headers = cells;
    else rows.push(cells);
  }
  return { headers: headers ?? [], rows };
}
