const DAY_MS = 86_400_000;
/** Days from the sheet's epoch to 1970-01-01. */
const EPOCH_1900 = 25_569;
const EPOCH_1904 = 24_107;
/** The furthest a JavaScript date reaches either side of 1970-01-01. */
const LIMIT_MS = 100_000_000 * DAY_MS;

export class DateOutOfRangeError extends Error {}

/** A serial day number as a UTC moment, rounded to the millisecond. */
export function serial_to_date(serial: number, date1904: boolean, where: string): Date {
  const ms = Math.round((serial - (date1904 ? EPOCH_1904 : EPOCH_1900)) * DAY_MS);
  if (!(Math.abs(ms) <= LIMIT_MS)) {
    throw new DateOutOfRangeError(`表格单元格 ${where} 中的日期超出可以表示的范围，无法导入。`);
  }
  return new Date(ms);
}

/** An ISO 8601 date and time without an offset (the date alone already reads as UTC). */
const DATE_TIME_WITHOUT_OFFSET = /^(?:\d{4}|[+-]\d{6})-\d\d-\d\d[Tt ]\d\d:\d\d(?::\d\d(?:\.\d+)?)?$/;

/**
 * A date stored as text. Without an offset it is a moment in UTC, as serial dates are, whatever the machine's time
 * zone; a text with an offset keeps it. Texts that are no date give an invalid date.
 */
export function date_from_text(text: string): Date {
  return new Date(DATE_TIME_WITHOUT_OFFSET.test(text) ? `${text}Z` : text);
}

const BUILT_IN_DATE_IDS = new Set([
  14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47,
  // East Asian date formats: Chinese-language spreadsheet programs write them for dates.
  27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 50, 51, 52, 53, 54, 55, 56, 57, 58,
]);

/** Whether a format code shows a date or time: a date letter outside escapes' brackets and quoted texts. */
export function is_date_format_code(code: string): boolean {
  const bare = code
    .replace(/\\(.)/g, '$1')
    .replace(/\[[^\]]*\]/g, '')
    .replace(/"[^"]*"/g, '');
  return /[ymdhsbM]/.test(bare);
}

export function is_date_format(format_id: number, workbook_codes: ReadonlyMap<number, string>): boolean {
  const code = workbook_codes.get(format_id);
  return code === undefined ? BUILT_IN_DATE_IDS.has(format_id) : is_date_format_code(code);
}
