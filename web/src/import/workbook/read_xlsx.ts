import { WorkbookArchive } from './archive';
import type { TableLimits } from './table_limits';
import { read_workbook_parts, type WorkbookParts } from './xlsx_workbook';
import { read_date_styles } from './xlsx_styles';
import { read_shared_strings } from './xlsx_strings';
import { read_sheet } from './xlsx_sheet';

/** The first worksheet as the reader hands it on: the header texts and each data row's cells by column. */
export interface WorkbookTable {
  headers: string[];
  rows: string[][];
}

/** Where the shared string table comes from: read here, or by a helper that reads the same bytes meanwhile. */
export type SharedStringsSource = () => Promise<readonly string[]>;

/**
 * The parts that a reading takes beside those that lead to them, counted against the workbook's budget before any
 * of them is inflated; the helper that reads the shared strings counts the same, so that either refuses alike.
 */
function claim_parts(archive: WorkbookArchive, parts: WorkbookParts): void {
  archive.claim(parts.shared_strings);
  archive.claim(parts.styles);
  archive.claim(parts.first_worksheet);
}

/** The shared string table of a workbook, for a helper that reads it beside the sheet. */
export async function read_xlsx_shared_strings(bytes: Uint8Array | ArrayBuffer): Promise<string[]> {
  const archive = await WorkbookArchive.open(bytes);
  const parts = await read_workbook_parts(archive);
  if (parts === null || parts.first_worksheet === null) return [];
  claim_parts(archive, parts);
  return read_shared_strings(archive, parts.shared_strings);
}

/**
 * The first worksheet: row 1 gives the headers, every later row that holds a text gives one row of cells.
 * Failures carry the zip reader's or the XML parser's own texts.
 */
export async function read_xlsx_table(
  bytes: Uint8Array | ArrayBuffer,
  limits: TableLimits,
  shared_strings_source?: SharedStringsSource,
): Promise<WorkbookTable> {
  const archive = await WorkbookArchive.open(bytes);
  const parts = await read_workbook_parts(archive);
  if (parts === null || parts.first_worksheet === null) return { headers: [], rows: [] };
  claim_parts(archive, parts);
  const shared_strings = shared_strings_source?.() ?? read_shared_strings(archive, parts.shared_strings);
  // Awaited only after the sheet has been parsed; until then its failure must not count as unhandled.
  shared_strings.catch(() => undefined);
  const date_styles = await read_date_styles(archive, parts.styles);
  const context = { shared_strings, date_styles, date1904: parts.date1904 };
  const { cells, column_count } = await read_sheet(archive, parts.first_worksheet, context, limits);

  const header_cells = cells.get(1) ?? [];
  const headers = Array.from({ length: column_count }, (_, i) => header_cells[i] ?? '');
  const numbers = [...cells.keys()].filter((n) => n > 1).sort((a, b) => a - b);
  return { headers, rows: numbers.map((n) => cells.get(n)!) };
}
