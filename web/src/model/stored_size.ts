/**
 * How much room a library takes in local storage, bounded from below without writing its text. WebKitGTK holds 5 MiB
 * for the page's origin, counted over keys and values at one byte a character for Latin-1 text and two for any other;
 * a list whose JSON text surely has more characters than that cannot be kept, and is refused at once, before its text
 * is made. Anything closer to the quota is left to the store itself.
 */
export const STORAGE_QUOTA_BYTES = 5 * 1024 * 1024;

/** The web view's own text for a write beyond the quota. */
export const QUOTA_EXCEEDED_TEXT = 'The quota has been exceeded.';

/** Written in a list as null, left out of an object. */
const unwritten = (value: unknown) => value === undefined || typeof value === 'function' || typeof value === 'symbol';

/**
 * At least as many characters as a record's JSON text: its member names, quote marks, colons and commas and its
 * texts, with one character for any other value.
 */
function record_chars_at_least(record: unknown): number {
  if (typeof record === 'string') return record.length + 2;
  if (typeof record !== 'object' || record === null || Array.isArray(record)) return 1;
  let chars = 1;
  // The same members as Object.entries gives, without a pair for each: a tenth of the time in WebKit.
  const members = record as Record<string, unknown>;
  for (const key of Object.keys(members)) {
    const value = members[key];
    if (unwritten(value)) continue;
    chars += key.length + 4 + (typeof value === 'string' ? value.length + 2 : 1);
  }
  return chars;
}

const RECORDS_PER_STEP = 256;

/**
 * At least as many bytes as local storage counts for this list of records stored as JSON under this key, a few
 * hundred records at a time with a pause offered between.
 */
export function* records_bytes_at_least(key: string, records: readonly unknown[]): Generator<void, number, void> {
  let chars = key.length + 2 + Math.max(0, records.length - 1);
  for (let i = 0; i < records.length; i += 1) {
    if (i % RECORDS_PER_STEP === 0) yield;
    chars += record_chars_at_least(records[i]);
  }
  return chars;
}

/** True when a text of this many bytes surely takes more room than local storage holds. */
export function beyond_quota(bytes_at_least: number): boolean {
  return bytes_at_least > STORAGE_QUOTA_BYTES;
}
