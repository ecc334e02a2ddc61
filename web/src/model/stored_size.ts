/**
 * How much room a library takes in local storage, known without writing its text: WebKitGTK holds 5 MiB for the
 * page's origin, counted over keys and values, a text of Latin-1 characters at one byte a character and any other at
 * two. A text that surely does not fit is thus refused at once, before its copy is made.
 */
export const STORAGE_QUOTA_BYTES = 5 * 1024 * 1024;

/** The web view's own text for a write beyond the quota. */
export const QUOTA_EXCEEDED_TEXT = 'The quota has been exceeded.';

/** The length of a value's JSON text, escapes not counted, and whether it holds a character beyond Latin-1. */
export interface TextSize {
  chars: number;
  wide: boolean;
}

// Beyond Latin-1 and written as it stands: a lone surrogate is written as an escape, in plain ASCII.
const WIDE = /[\u0100-\ud7ff\ue000-\uffff]|[\ud800-\udbff][\udc00-\udfff]/;

// Records are never changed in place, so each one is measured once.
const measured_records = new WeakMap<object, TextSize>();

function add(into: TextSize, part: TextSize): void {
  into.chars += part.chars;
  into.wide ||= part.wide;
}

/** Written in a list as null, left out of an object. */
const unwritten = (value: unknown) => value === undefined || typeof value === 'function' || typeof value === 'symbol';

function measure(value: unknown): TextSize {
  if (typeof value === 'string') return { chars: value.length + 2, wide: WIDE.test(value) };
  if (typeof value === 'number') return { chars: Number.isFinite(value) ? String(value).length : 4, wide: false };
  if (typeof value === 'boolean') return { chars: value ? 4 : 5, wide: false };
  if (typeof value !== 'object' || value === null) return { chars: 4, wide: false };
  const size: TextSize = { chars: 2, wide: false };
  if (Array.isArray(value)) {
    for (const item of value as unknown[]) add(size, unwritten(item) ? { chars: 4, wide: false } : measure(item));
    size.chars += Math.max(0, value.length - 1);
  } else {
    let members = 0;
    for (const [key, item] of Object.entries(value)) {
      if (unwritten(item)) continue;
      add(size, measure(key));
      add(size, measure(item));
      members += 1;
    }
    size.chars += members + Math.max(0, members - 1);
  }
  return size;
}

function measure_record(record: unknown): TextSize {
  if (typeof record !== 'object' || record === null) return measure(record);
  let size = measured_records.get(record);
  if (size === undefined) {
    size = measure(record);
    measured_records.set(record, size);
  }
  return size;
}

const bytes = ({ chars, wide }: TextSize) => chars * (wide ? 2 : 1);

const key_bytes = (key: string) => bytes({ chars: key.length, wide: WIDE.test(key) });

const RECORDS_PER_STEP = 256;

/**
 * At least as many bytes as local storage counts for this list of records stored as JSON under this key: a few
 * hundred records at a time with a pause offered between; each record is measured once and its measure kept.
 */
export function* records_bytes_at_least(key: string, records: readonly unknown[]): Generator<void, number, void> {
  const size: TextSize = { chars: 2 + Math.max(0, records.length - 1), wide: false };
  for (let i = 0; i < records.length; i += 1) {
    if (i % RECORDS_PER_STEP === 0) yield;
    add(size, measure_record(records[i]));
  }
  return key_bytes(key) + bytes(size);
}

/** True when a text of this many bytes surely takes more room than local storage holds. */
export function beyond_quota(bytes_at_least: number): boolean {
  return bytes_at_least > STORAGE_QUOTA_BYTES;
}
