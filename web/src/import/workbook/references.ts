/** The last row and column of a worksheet: row 1,048,576 and column XFD. */
export const ROW_LIMIT = 1_048_576;
export const COLUMN_LIMIT = 16_384;

/** Column number of a reference such as "AB12"; 0 when it has no letters. */
export function column_of(reference: string): number {
  let column = 0;
  for (let i = 0; i < reference.length; i += 1) {
    const code = reference.charCodeAt(i) | 0x20;
    if (code < 0x61 || code > 0x7a) break;
    column = column * 26 + (code - 0x60);
  }
  return column;
}

export function column_letters(column: number): string {
  let letters = '';
  for (let n = column; n > 0; n = Math.floor((n - 1) / 26)) letters = String.fromCharCode(0x41 + ((n - 1) % 26)) + letters;
  return letters;
}

/** A range of cells by its first and last row and column, counted from 1. */
export interface Range {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

function row_of(reference: string): number {
  const digits = /\d+$/.exec(reference);
  return digits === null ? 0 : Number(digits[0]);
}

/** The refusal of a cell or range that lies beyond the sheet's last row or column. */
export class BeyondSheetError extends Error {
  constructor(reference: string) {
    const shown = reference.length > 24 ? `${reference.slice(0, 24)}…` : reference;
    super(
      `表格文件中的单元格位置 ${shown} 超出了工作表的范围（最多 ${column_letters(COLUMN_LIMIT)} 列、${ROW_LIMIT} 行），` +
        '不像是正常的表格文件，已停止导入。',
    );
  }
}

function within_sheet(column: number, row: number): boolean {
  return column <= COLUMN_LIMIT && row <= ROW_LIMIT;
}

/** The column of a cell's reference (0 when it has no letters), refused when the reference lies beyond the sheet. */
export function cell_column(reference: string): number {
  const column = column_of(reference);
  if (!within_sheet(column, row_of(reference))) throw new BeyondSheetError(reference);
  return column;
}

/**
 * A merged range such as "A2:C4", or a single cell; null when it names no cells. Refused when either corner lies
 * beyond the sheet.
 */
export function parse_range(ref: string): Range | null {
  const [from, to = from] = ref.split(':');
  const top = row_of(from);
  const left = column_of(from);
  const bottom = row_of(to);
  const right = column_of(to);
  if (!within_sheet(left, top) || !within_sheet(right, bottom)) throw new BeyondSheetError(ref);
  if (top < 1 || left < 1 || bottom < top || right < left) return null;
  return { top, left, bottom, right };
}
