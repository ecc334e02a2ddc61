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
const measured = new WeakMap<object, TextSize>();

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
  const known = measured.get(value);
  if (known !== undefined) return known;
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
  measured.set(value, size);
  return size;
}

const bytes = ({ chars, wide }: TextSize) => chars * (wide ? 2 : 1);

/** At least as many bytes as local storage counts for this value stored as JSON under this key. */
export function stored_bytes_at_least(key: string, value: unknown): number {
  // The key is counted without the quote marks that measuring it as a JSON text adds.
  return bytes({ chars: key.length, wide: WIDE.test(key) }) + bytes(measure(value));
}

const RECORDS_PER_STEP = 256;

/**
 * `stored_bytes_at_least` of a list, measuring its items a few hundred at a time with a pause offered between
 * (the list's own measure then reads theirs back).
 */
export function* list_bytes_at_least(key: string, list: readonly unknown[]): Generator<void, number, void> {
  for (let i = 0; i < list.length; i += 1) {
    if (i % RECORDS_PER_STEP === 0) yield;
    measure(list[i]);
  }
  return stored_bytes_at_least(key, list);
}

/** True when the value stored under the key surely takes more room than local storage holds. */
export function surely_beyond_quota(key: string, value: unknown): boolean {
  return stored_bytes_at_least(key, value) > STORAGE_QUOTA_BYTES;
}
