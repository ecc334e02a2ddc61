/** A value counts as false when it is absent, null, false, 0 (either sign) or the empty text; everything else counts as true. */
export function counts_as_true(value: unknown): boolean {
  return !(value === undefined || value === null || value === false || value === 0 || value === '');
}
