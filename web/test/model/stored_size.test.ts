import { describe, expect, test } from 'vitest';
import { run_at_once } from '../../src/tasks/short_tasks';
import { blank_product } from '../../src/model/product';
import { beyond_quota, records_bytes_at_least, STORAGE_QUOTA_BYTES } from '../../src/model/stored_size';

const estimate = (key: string, list: unknown[]) => run_at_once(records_bytes_at_least(key, list));

/** What WebKit counts for the stored text: key and value, one byte a character unless any is beyond Latin-1. */
function counted(key: string, value: unknown): number {
  const text = JSON.stringify(value);
  // eslint-disable-next-line no-control-regex
  const width = (part: string) => (/[^\u0000-\u00ff]/.test(part) ? 2 : 1);
  return key.length * width(key) + text.length * width(text);
}

describe('records_bytes_at_least', () => {
  test.each([
    ['ASCII texts, exactly', [{ id: 'a-1', name: 'pliers' }, { name: '' }], 1],
    ['Latin-1 texts, exactly', [{ name: 'alicates café', spanish_name: 'Niño' }], 1],
    ['an empty list, exactly', [], 1],
    ['a blank product, numbers and tiers at their least', [blank_product()], 0.8],
    ['Chinese texts, at one byte a character', [{ name: '钳子' }, { name: 'pliers' }], 0.5],
    ['escaped quote marks and line breaks', [{ name: 'a "b"\nc\\d' }], 0.7],
    ['members JSON leaves out', [{ a: undefined, b: () => 1, c: 'x' }], 1],
  ])('%s', (_, list, at_least) => {
    const bytes = estimate('quorvix:merchant:products', list);
    const real = counted('quorvix:merchant:products', list);
    expect(bytes).toBeLessThanOrEqual(real);
    expect(bytes).toBeGreaterThanOrEqual(real * at_least);
  });

  test('is never above what is counted, also for values that are not records', () => {
    const odd = [['list'], 'text', 12, null, { nested: { deep: [1, 2, 3] }, flag: true }];
    expect(estimate('k', odd)).toBeLessThanOrEqual(counted('k', odd));
  });
});

describe('beyond_quota', () => {
  // A one-character key and one record holding one text: brackets, braces, the member name "n", quote marks, colon.
  const filling = (length: number, char = 'x') => [{ n: char.repeat(length) }];
  test.each([
    ['ASCII filling the quota exactly', filling(STORAGE_QUOTA_BYTES - 11), false],
    ['one ASCII character more', filling(STORAGE_QUOTA_BYTES - 10), true],
    ['Latin-1 filling it exactly', filling(STORAGE_QUOTA_BYTES - 11, 'é'), false],
    // Beyond the quota at two bytes a character: left to the store, which refuses it itself.
    ['Chinese text under the quota in characters', filling(STORAGE_QUOTA_BYTES / 2, '钳'), false],
  ])('%s', (_, list, beyond) => {
    expect(counted('k', list) > STORAGE_QUOTA_BYTES || !beyond).toBe(true);
    expect(beyond_quota(estimate('k', list))).toBe(beyond);
  });
});
