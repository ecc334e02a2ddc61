/**
 * Reads any JSON value as a finite number; whatever is not one reads 0.
 * Texts follow the language's own number reading (outer white space ignored, 0x/0b/0o prefixes, no sign before a prefix).
 */
export function to_number(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'string') {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  if (Array.isArray(value)) {
    if (value.length !== 1) return 0;
    const only: unknown = value[0];
    if (only === null || typeof only === 'boolean') return 0;
    if (typeof only === 'object' && !Array.isArray(only)) return 0;
    return to_number(only);
  }
  // Plain objects are never converted: a stored object whose valueOf or toString is data would otherwise throw.
  return 0;
}

/** Nearest whole number, halves toward plus infinity (2.5 → 3, −2.5 → −2). */
export function round_half_up(value: number): number {
  return Math.round(value);
}
