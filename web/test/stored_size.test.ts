import { describe, expect, test } from 'vitest';
import { run_at_once } from '../src/import/slices';
import { beyond_quota, records_bytes_at_least, STORAGE_QUOTA_BYTES } from '../src/model/stored_size';

const estimate = (key: string, list: unknown[]) => run_at_once(records_bytes_at_least(key, list));

/** What WebKit counts for the stored text: key and value, one byte a character unless any is beyond Latin-1. */
function counted(key: string, value: unknown): number {
  const text = JSON.stringify(value);
  const width = (part: string) => ([...part].some((char) => char.charCodeAt(0) > 0xff) ? 2 : 1);
  return key.length * width(key) + text.length * width(text);
}

describe('records_bytes_at_least', () => {
  test.each([
    ['ASCII members', { id: 'a-1', name: 'pliers', stock: 12, base_price: 2.5 }],
    ['Latin-1 stays one byte a character', { name: 'alicates café', spanish_name: 'Niño' }],
    ['a Chinese name makes the whole text two bytes a character', [{ name: 'pliers' }, { name: '钳子' }]],
    ['a surrogate pair is wide', { name: 'tea 🍵' }],
    ['nested tiers, booleans and null', { price_tiers: [{ min_quantity: 100, unit_price: 2.4 }], ok: true, no: false, x: null }],
    ['members JSON leaves out, and list items it writes as null', { a: undefined, b: () => 1, c: [undefined, NaN, Infinity], d: -0 }],
    ['empty list and object', [[], {}, '']],
  ])('%s: as counted', (_, value) => {
    expect(estimate('quorvix:merchant:products', [value, value])).toBe(counted('quorvix:merchant:products', [value, value]));
  });

  test('an empty list and a list of many records', () => {
    expect(estimate('k', [])).toBe(3);
    const records = Array.from({ length: 1000 }, (_, i) => ({ id: String(i), name: i === 999 ? '钳子' : 'pliers' }));
    expect(estimate('k', records)).toBe(counted('k', records));
  });

  test.each([
    ['escaped quote marks and line breaks', { name: 'a "b"\nc\\d' }],
    ['a lone surrogate, written as an ASCII escape', { name: 'x\ud800y' }],
  ])('%s: never more than counted', (_, value) => {
    const bytes = estimate('k', [value]);
    expect(bytes).toBeLessThanOrEqual(counted('k', [value]));
    expect(bytes).toBeGreaterThan(counted('k', [value]) / 2);
  });
});

describe('beyond_quota', () => {
  // A one-character key and a list of one text: the list's JSON adds two brackets and two quote marks.
  test.each([
    ['ASCII filling the quota exactly', 'x'.repeat(STORAGE_QUOTA_BYTES - 5), false],
    ['one ASCII character more', 'x'.repeat(STORAGE_QUOTA_BYTES - 4), true],
    ['Latin-1 filling it exactly', 'é'.repeat(STORAGE_QUOTA_BYTES - 5), false],
    ['Chinese at two bytes a character, just fitting', '钳'.repeat(STORAGE_QUOTA_BYTES / 2 - 5), false],
    ['Chinese, one character more', '钳'.repeat(STORAGE_QUOTA_BYTES / 2 - 4), true],
  ])('%s', (_, value, beyond) => {
    expect(beyond_quota(estimate('k', [value]))).toBe(beyond);
  });
});
