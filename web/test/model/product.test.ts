import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { blank_product, normalize_product, storage_form, stored_product, sync_status_label } from '../../src/model/product';

const MEMBER_ORDER = [
  'id', 'barcode', 'product_number', 'sku', 'name', 'spanish_name', 'image_url', 'image_data_url', 'image_file_name',
  'description', 'case_pack', 'moq', 'stock', 'base_price', 'retail_price', 'cost_price', 'discount_percent',
  'prepayment_discount_percent', 'target_quantity', 'deadline', 'price_tiers', 'sync_status', 'sync_message',
  'updated_at', 'synced_at',
];
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const DEFAULT_TIERS = [
  { min_quantity: 100, unit_price: 0 },
  { min_quantity: 300, unit_price: 0 },
  { min_quantity: 600, unit_price: 0 },
];

describe('blank_product', () => {
  test('has the 25 members in order with their blank values', () => {
    const record = blank_product();
    expect(Object.keys(record)).toEqual(MEMBER_ORDER);
    expect(record.id).toMatch(UUID_V4);
    expect(record.updated_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(record).toMatchObject({ moq: 1, stock: 0, target_quantity: 100, sync_status: 'draft', synced_at: '' });
    expect(record.price_tiers).toEqual(DEFAULT_TIERS);
  });

  test('every call has its own id and its own tiers', () => {
    const a = blank_product();
    const b = blank_product();
    expect(a.id).not.toBe(b.id);
    expect(a.price_tiers).not.toBe(b.price_tiers);
    expect(a.price_tiers[0]).not.toBe(b.price_tiers[0]);
  });
});

describe('normalize_product', () => {
  test('an empty object reads as a blank record', () => {
    const record = normalize_product({});
    const { id, updated_at, ...rest } = record;
    const { id: _i, updated_at: _u, ...blank } = blank_product();
    expect(rest).toEqual(blank);
    expect(id).toMatch(UUID_V4);
    expect(updated_at).toHaveLength(24);
  });

  test('members come in the record order, extras after synced_at in their own order', () => {
    const record = normalize_product({ zeta: 1, name: 'X', alpha: [2], id: 'k', synced_at: 's' });
    expect(Object.keys(record)).toEqual([...MEMBER_ORDER, 'zeta', 'alpha']);
    expect(record.zeta).toBe(1);
    expect(record.alpha).toEqual([2]);
  });

  test('stored members named like the object prototype\'s are extras in their own order, and a null id is kept', () => {
    const record = normalize_product(JSON.parse('{"toString":1,"id":null,"hasOwnProperty":{"a":2},"constructor":"c"}'));
    expect(Object.keys(record)).toEqual([...MEMBER_ORDER, 'toString', 'hasOwnProperty', 'constructor']);
    expect(record).toMatchObject({ id: null, toString: 1, hasOwnProperty: { a: 2 }, constructor: 'c' });
  });

  test('a stored "__proto__" member stays an ordinary member', () => {
    const record = normalize_product(JSON.parse('{"__proto__":{"x":1},"name":"p"}'));
    expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
    expect(storage_form(record)).toContain('"__proto__":{"x":1}');
  });

  test('is idempotent, id and updated_at included', () => {
    const once = normalize_product({ name: 'A', moq: '3', price_tiers: [{ min_quantity: 2.5, unit_price: '1' }] });
    expect(normalize_product(once)).toEqual(once);
  });

  test.each<[string, unknown, number]>([
    ['0', 0, 1], ['absent', undefined, 1], ['null', null, 1], ['empty text', '', 1], ['12,5', '12,5', 1],
    ['2.5', 2.5, 3], ['-2.5', -2.5, 1], [' 12 ', ' 12 ', 12], ['1e3', '1e3', 1000], ['0x10', '0x10', 16], ['true', true, 1],
  ])('moq %s gives %d', (_name, moq, expected) => {
    expect(normalize_product(moq === undefined ? {} : { moq }).moq).toBe(expected);
  });

  test.each([[-4, 0], [0.4, 0], [0.5, 1], [2.5, 3]])('stock %d gives %d', (stock, expected) => {
    expect(normalize_product({ stock }).stock).toBe(expected);
  });

  test.each<[unknown, number]>([
    [0, 100], [undefined, 100], [null, 100], ['', 100], ['lots', 100], [0.4, 1], [-3, 1], [250.5, 251],
  ])('target_quantity %j gives %d', (target_quantity, expected) => {
    expect(normalize_product({ target_quantity }).target_quantity).toBe(expected);
  });

  test.each<[unknown, number]>([[-3.5, -3.5], [0.125, 0.125], ['Infinity', 0], [[7], 7], [{}, 0]])(
    'money member %j gives %d, unrounded and unclamped',
    (value, expected) => {
      const record = normalize_product({ base_price: value, retail_price: value, cost_price: value, discount_percent: value, prepayment_discount_percent: value });
      for (const key of ['base_price', 'retail_price', 'cost_price', 'discount_percent', 'prepayment_discount_percent']) {
        expect(record[key]).toBe(expected);
      }
    },
  );

  test.each<[string, unknown, unknown]>([
    ['absent gives the defaults', undefined, DEFAULT_TIERS],
    ['null gives the defaults', null, DEFAULT_TIERS],
    ['an empty list stays empty', [], []],
    ['quantities are rounded and at least 1', [{ min_quantity: 0 }, { min_quantity: -5 }, { min_quantity: 2.5 }],
      [{ min_quantity: 1, unit_price: 0 }, { min_quantity: 1, unit_price: 0 }, { min_quantity: 3, unit_price: 0 }]],
    ['a price text is read as a number, extras dropped', [{ unit_price: '2.5', note: 'x', min_quantity: 10 }],
      [{ min_quantity: 10, unit_price: 2.5 }]],
    ['a tier that is not an object reads as (1, 0)', [5, 'x', [1]], [
      { min_quantity: 1, unit_price: 0 }, { min_quantity: 1, unit_price: 0 }, { min_quantity: 1, unit_price: 0 }]],
    ['equal quantities both stay, in order', [{ min_quantity: 100, unit_price: 2 }, { min_quantity: 100, unit_price: 1 }],
      [{ min_quantity: 100, unit_price: 2 }, { min_quantity: 100, unit_price: 1 }]],
  ])('price_tiers: %s', (_name, price_tiers, expected) => {
    const record = normalize_product(price_tiers === undefined ? {} : { price_tiers });
    expect(record.price_tiers).toEqual(expected);
    if (Array.isArray(expected)) expect(Object.keys(record.price_tiers[0] ?? { min_quantity: 0, unit_price: 0 })).toEqual(['min_quantity', 'unit_price']);
  });

  test.each<[string, unknown]>([
    ['null', null],
    ['price_tiers that is not a list', { price_tiers: 'x' }],
    ['price_tiers that is false', { price_tiers: false }],
    ['a null tier', { price_tiers: [{}, null] }],
  ])('cannot read %s', (_name, value) => {
    expect(() => normalize_product(value)).toThrow();
  });

  test.each<[string, unknown]>([['a number', 3], ['a text', 'x'], ['true', true], ['a list', [1, 2]]])(
    '%s reads as a blank record with a fresh id',
    (_name, value) => {
      const record = normalize_product(value);
      expect(record.id).toMatch(UUID_V4);
      expect(Object.keys(record)).toEqual(MEMBER_ORDER);
    },
  );

  test('keeps what was stored: odd ids, statuses and untrimmed texts', () => {
    const record = normalize_product({ id: '', sync_status: 'paused', name: '  x ', updated_at: 'whenever', synced_at: 5 });
    expect(record).toMatchObject({ id: '', sync_status: 'paused', name: '  x ', updated_at: 'whenever', synced_at: 5 });
    expect(sync_status_label(record.sync_status)).toBe('');
    expect(normalize_product({ updated_at: '' }).updated_at).toHaveLength(24);
  });
});

describe('stored_product', () => {
  const normal = () => ({
    ...blank_product(),
    id: 'p1',
    name: '绿茶',
    moq: 6,
    stock: 0,
    base_price: -0,
    price_tiers: [{ min_quantity: 100, unit_price: 2.5 }],
    updated_at: '2024-01-01T00:00:00.000Z',
  });
  const with_extra = (key: string, value: unknown) => {
    const record: Record<string, unknown> = normal();
    Object.defineProperty(record, key, { value, writable: true, enumerable: true, configurable: true });
    return record;
  };
  const { name: _name, ...without_name } = normal();
  const { id: _id, ...reordered } = normal();

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-03-04T05:06:07.089Z'));
  });
  afterEach(() => vi.useRealTimers());

  // Each value is parsed from its storage form (or from a text given as such), as at start; the reading must be the
  // one normalize_product gives.
  test.each<[string, unknown, boolean]>([
    ['a record as the page stores it is taken as it is', normal(), true],
    ['members after synced_at are kept in their order', with_extra('note', { a: 1 }), true],
    ['a stored "__proto__" member stays an ordinary member', with_extra('__proto__', { polluted: true }), true],
    ['a missing member is filled in', without_name, false],
    ['members out of order are put in order', { ...reordered, id: 'p1' }, false],
    ['a negative zero stock reads 0', storage_form(normal()).replace('"stock":0', '"stock":-0'), false],
    ['a fractional moq is rounded', { ...normal(), moq: 2.5 }, false],
    ['a zero target quantity reads 100', { ...normal(), target_quantity: 0 }, false],
    ['a price held as a text reads as its number', { ...normal(), cost_price: '12' }, false],
    ['a tier with a member of its own loses it', { ...normal(), price_tiers: [{ min_quantity: 1, unit_price: 1, note: 'x' }] }, false],
    ['a tier below one piece reads one piece', { ...normal(), price_tiers: [{ min_quantity: 0, unit_price: 1 }] }, false],
    ['absent tiers read as the default tiers', { ...normal(), price_tiers: null }, false],
    ['an empty time reads as now', { ...normal(), updated_at: '' }, false],
  ])('%s', (_, value, taken_as_is) => {
    const text = typeof value === 'string' ? value : storage_form(value);
    const parsed = JSON.parse(text) as unknown;
    const read = stored_product(parsed);
    expect(read === parsed).toBe(taken_as_is);
    const expected = normalize_product(JSON.parse(text));
    expect(storage_form(read)).toBe(storage_form(expected));
    expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
  });

  test('what cannot be read fails as normalize_product fails', () => {
    expect(() => stored_product(null)).toThrow('商品记录无法读取。');
    expect(() => stored_product({ ...normal(), price_tiers: [null] })).toThrow('价格档位无法读取。');
  });
});

describe('storage form', () => {
  test('is compact JSON with non-ASCII as itself and negative zero as 0', () => {
    expect(storage_form([{ name: '钳子 ñ', a: -0, b: 12.0, c: 0.1 + 0.2, d: 1e21 }])).toBe(
      '[{"name":"钳子 ñ","a":0,"b":12,"c":0.30000000000000004,"d":1e+21}]',
    );
  });
});

test.each([['draft', '本地草稿'], ['queued', '待同步'], ['synced', '已同步'], ['error', '同步错误'], ['toString', '']])(
  'status %s is labelled "%s"',
  (status, label) => {
    expect(sync_status_label(status)).toBe(label);
  },
);
