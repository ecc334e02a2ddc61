import type { WorkbookArchive } from './archive';
import { cell_to_text } from './cell_text';
import { date_from_text, serial_to_date } from './dates';
import { SPREADSHEET } from './xml/namespaces';
import { StringItemReader, unescape_sheet_text } from './xlsx_strings';
import type { PartHandlers } from './xml/part_handlers';
import { apply_merges } from './merged_ranges';
import { BeyondSheetError, cell_column, column_letters, COLUMN_LIMIT, parse_range, ROW_LIMIT, type Range } from './references';
import type { SheetCells } from './sheet_cells';
import type { TableLimits } from './table_limits';
import { parse_large_part } from './xml/xml_part';

export interface SheetContext {
  /** May still be on its way while the sheet is parsed: shared cells hold their index until it arrives. */
  shared_strings: Promise<readonly string[]>;
  date_styles: readonly boolean[];
  date1904: boolean;
}

export interface SheetTable {
  cells: SheetCells;
  /** The right-most column that holds a text on any row. */
  column_count: number;
}

const INVALID_ROW = 'Invalid row number in model';

/** A row's number: its own, or the one after the row before it. */
function row_number(text: string | undefined, previous: number): number {
  const n = text === undefined ? previous + 1 : Number(text);
  if ((text !== undefined && !/^\d+$/.test(text)) || n < 1 || n > ROW_LIMIT) throw new Error(INVALID_ROW);
  return n;
}

/** Parsed cells: texts, or the index of a shared string. */
type ParsedCells = Map<number, (string | number)[]>;

function resolve_shared(parsed: ParsedCells, shared_strings: readonly string[]): SheetCells {
  for (const row of parsed.values()) {
    row.forEach((cell, column) => {
      if (typeof cell !== 'number') return;
      const text = shared_strings[cell] ?? '';
      if (text === '') delete row[column];
      else row[column] = text;
    });
  }
  return parsed as SheetCells;
}

const PLAIN_NUMBER = /^-?(?:0|[1-9][0-9]*)(?:\.[0-9]*[1-9])?$/;

/**
 * A stored number that is already its own number text, or null. Up to 15 digits a decimal survives the trip
 * through a double unchanged, so a plain one without redundant zeros is its shortest form; only very small
 * magnitudes (below 0.000001) and negative zero are written otherwise.
 */
export function stored_number_text(value: string): string | null {
  if (value.length > 17 || !PLAIN_NUMBER.test(value)) return null;
  const digits = value.length - (value[0] === '-' ? 1 : 0) - (value.includes('.') ? 1 : 0);
  if (digits > 15 || value === '-0') return null;
  const small = /^-?0\.(0*)/.exec(value);
  return small !== null && small[1].length > 5 ? null : value;
}

interface SheetParse {
  handlers: PartHandlers;
  cells: ParsedCells;
  ranges: Range[];
}

/** Fresh parsing state for one reading of the worksheet part. */
function sheet_parse({ date_styles, date1904 }: SheetContext): SheetParse {
  const cells: ParsedCells = new Map();
  const ranges: Range[] = [];
  const inline = new StringItemReader();
  let row_no = 0;
  let row: (string | number)[] = [];
  let column = 0;
  let cell_type = 'n';
  let cell_style = 0;
  let cell_ref = '';
  let value: string | null = null;
  let in_value = false;
  let in_inline = false;
  /** Whether the cell holds an inline string item; without one an inline-string cell's `v` is its text. */
  let has_inline = false;
  let in_sheet_data = false;

  function cell_text(): string | number {
    if (cell_type === 'inlineStr' && has_inline) return inline.take();
    if (value === null || value.trim() === '') return ''; // empty, or a formula without a cached result
    switch (cell_type) {
      case 's':
        return Number(value);
      case 'str':
      case 'inlineStr':
        return cell_to_text(unescape_sheet_text(value));
      case 'b':
        return cell_to_text(value === '1' || value === 'true');
      case 'e':
        return cell_to_text({ error: value.trim() });
      case 'd': {
        const date = date_from_text(value.trim());
        return cell_to_text(Number.isNaN(date.getTime()) ? value : date);
      }
    }
    if (!date_styles[cell_style]) return stored_number_text(value) ?? cell_to_text(parseFloat(value));
    const number = parseFloat(value);
    if (!Number.isNaN(number)) return cell_to_text(serial_to_date(number, date1904, cell_ref));
    return cell_to_text(number);
  }

  const handlers: PartHandlers = {
    open(name, attributes) {
      if (in_inline) {
        inline.open(name);
        return;
      }
      switch (name) {
        case 'c': {
          const ref = attributes.r;
          const at = ref === undefined ? 0 : cell_column(ref);
          column = at > 0 ? at : column + 1;
          cell_ref = ref ?? `${column_letters(column)}${row_no}`;
          if (column > COLUMN_LIMIT) throw new BeyondSheetError(cell_ref);
          cell_type = attributes.t ?? 'n';
          cell_style = attributes.s === undefined ? 0 : Number(attributes.s);
          value = null;
          has_inline = false;
          break;
        }
        case 'v':
          in_value = true;
          value = '';
          break;
        case 'is':
          in_inline = true;
          has_inline = true;
          inline.take();
          break;
        case 'row':
          if (!in_sheet_data) break;
          row_no = row_number(attributes.r, row_no);
          row = cells.get(row_no) ?? [];
          column = 0;
          break;
        case 'sheetData':
          in_sheet_data = true;
          break;
        case 'mergeCell': {
          const range = attributes.ref === undefined ? null : parse_range(attributes.ref);
          if (range !== null) ranges.push(range);
          break;
        }
      }
    },
    close(name) {
      if (in_inline) {
        if (name === 'is') in_inline = false;
        else inline.close(name);
        return;
      }
      switch (name) {
        case 'v':
          in_value = false;
          break;
        case 'c': {
          const text = cell_text();
          if (text !== '') row[column - 1] = text;
          break;
        }
        case 'row':
          if (in_sheet_data && row.length > 0) cells.set(row_no, row);
          break;
        case 'sheetData':
          in_sheet_data = false;
          break;
      }
    },
    text(text) {
      if (in_value) value += text;
      else if (in_inline) inline.text(text);
    },
  };
  return { handlers, cells, ranges };
}

/**
 * Reads the worksheet's cells as texts and applies its merged ranges. Rows and cells without a reference are read
 * by their position, after the row or cell before them.
 */
export async function read_sheet(
  archive: WorkbookArchive,
  path: string,
  context: SheetContext,
  limits: TableLimits,
): Promise<SheetTable> {
  const outcome = await parse_large_part(archive, path, SPREADSHEET, () => sheet_parse(context)).then(
    (parse) => ({ parse }),
    (error: unknown) => ({ error }),
  );
  // The shared string table's own fault goes first, as when it is read before the sheet.
  const shared_strings = await context.shared_strings;
  if ('error' in outcome) throw outcome.error;
  const { cells, ranges } = outcome.parse ?? { cells: new Map(), ranges: [] };
  const sheet = resolve_shared(cells, shared_strings);
  apply_merges(sheet, ranges, limits);
  let column_count = 0;
  for (const cells_of_row of sheet.values()) column_count = Math.max(column_count, cells_of_row.length);
  return { cells: sheet, column_count };
}
