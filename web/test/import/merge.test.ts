import { describe, expect, test } from 'vitest';
import { identity_key, merge_imported, NOT_TEXT_MESSAGE } from '../../src/import/merge';
import { normalize_product, type ProductRecord } from '../../src/model/product';

const record = (members: Record<string, unknown>) => normalize_product(members);
const imported = (members: Record<string, unknown>) => normalize_product({ sync_status: 'draft', ...members });

describe('identity_key', () => {
  test.each([
    [{ barcode: ' EAN 84-1234 ', product_number: 'A' }, 'barcode:841234'],
    [{ barcode: '８４１２３４', product_number: ' A 1 ' }, 'number:a 1'],
    [{ barcode: 'none', sku: ' Sku-İ ' }, `sku:${'sku-İ'.toLowerCase()}`],
    [{ id: 'r-1', barcode: ' ', product_number: '\u3000', sku: '' }, 'id:r-1'],
  ])('%j → %s', (members, key) => {
    expect(identity_key(record(members))).toBe(key);
  });

  test.each([{ barcode: 8430000000012 }, { product_number: null }, { sku: ['x'] }])(
    'a member that is not text fails with our text: %j',
    (members) => {
      expect(() => identity_key(record(members))).toThrow(NOT_TEXT_MESSAGE);
    },
  );
});

describe('merge_imported', () => {
  const library = (): ProductRecord[] => [
    record({ id: 'L1', barcode: '841234', name: 'old tea', image_data_url: 'data:x', image_file_name: 'x.png', synced_at: 'T', sync_message: '已同步到线上', sync_status: 'synced', note: 'kept' }),
    record({ id: 'L2', product_number: 'A-1', name: 'old cup', sync_status: 'error' }),
    record({ id: 'L3', barcode: '841234', name: 'second tea' }),
  ];

  test('a match is overwritten in place with every imported member and keeps its id; new records come first in reverse order', () => {
    const before = library();
    const rows = [
      imported({ name: 'new A' }),
      imported({ barcode: '84-1234', name: 'tea', updated_at: '2000-01-01T00:00:00.000Z' }),
      imported({ name: 'new B', product_number: 'B-9' }),
      imported({ product_number: ' a-1 ', name: 'cup' }),
      imported({ name: 'new C', sku: 'S' }),
    ];
    const copy = structuredClone(before);
    const merged = merge_imported(before, rows);
    expect(merged.map((r) => r.name)).toEqual(['new C', 'new B', 'new A', 'tea', 'cup', 'second tea']);
    expect(merged.slice(0, 3).map((r) => r.id)).toEqual([rows[4].id, rows[2].id, rows[0].id]);
    expect(merged.map((r) => r.sync_status)).toEqual(['queued', 'queued', 'queued', 'queued', 'queued', 'draft']);
    const tea = merged[3];
    expect(tea).toMatchObject({ id: 'L1', barcode: '84-1234', image_data_url: '', image_file_name: '', synced_at: '', sync_message: '', note: 'kept' });
    expect(tea.price_tiers).toEqual(rows[1].price_tiers);
    expect(Object.keys(tea)).toEqual(Object.keys(before[0]));
    expect(tea.updated_at).not.toBe('2000-01-01T00:00:00.000Z');
    expect(tea.updated_at).toHaveLength(24);
    expect(before).toEqual(copy);
    expect(rows.every((r) => r.sync_status === 'draft')).toBe(true);
  });

  test('rows of one file meet each other: the second overwrites the record the first placed or overwrote', () => {
    const first = imported({ barcode: '555', name: 'first' });
    const merged = merge_imported(library(), [first, imported({ barcode: '555', name: 'second' }), imported({ barcode: '841234', name: 'x' }), imported({ barcode: '841234', name: 'y' })]);
    expect(merged.map((r) => [r.id, r.name])).toEqual([
      [first.id, 'second'],
      ['L1', 'y'],
      ['L2', 'old cup'],
      ['L3', 'second tea'],
    ]);
  });

  test('a stored "__proto__" member stays a plain member of the overwritten record', () => {
    const stored = normalize_product(JSON.parse('{"id":"L","barcode":"1","name":"a","__proto__":{"polluted":true}}'));
    const [merged] = merge_imported([stored], [imported({ barcode: '1', name: 'b' })]);
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect(Object.keys(merged).at(-1)).toBe('__proto__');
    expect(merged).toMatchObject({ id: 'L', name: 'b' });
    expect((merged as Record<string, unknown>).polluted).toBeUndefined();
  });

  test('keys of different kinds never match', () => {
    const lib = [record({ id: 'L', product_number: '12345', name: 'n' })];
    const row = imported({ barcode: '12345', name: 'b' });
    expect(merge_imported(lib, [row]).map((r) => r.id)).toEqual([row.id, 'L']);
  });

  test('rows without barcode, number and SKU are always new', () => {
    const once = merge_imported([], [imported({ name: 'A' })]);
    const twice = merge_imported(once, [imported({ name: 'A' })]);
    expect(twice).toHaveLength(2);
  });

  test('a record that is not comparable fails the merge only when the search reaches it', () => {
    const lib = [record({ id: 'L1', barcode: '1', name: 'a' }), record({ id: 'bad', barcode: 2, name: 'b' })];
    expect(merge_imported(lib, [imported({ barcode: '1', name: 'z' })])[0].name).toBe('z');
    expect(() => merge_imported(lib, [imported({ barcode: '2', name: 'z' })])).toThrow(NOT_TEXT_MESSAGE);
    expect(() => merge_imported(lib, [imported({ name: 'no key' })])).toThrow(NOT_TEXT_MESSAGE);
  });
});
