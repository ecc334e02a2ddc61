import { describe, expect, test } from 'vitest';
import { normalize_product, storage_form, type ProductRecord } from '../../src/model/product';
import { is_sendable, to_sync_item } from '../../src/supplier/client';

function product(patch: Record<string, unknown> = {}): ProductRecord {
  return normalize_product({ id: 'p-1', name: '苹果汁', base_price: 2.5, ...patch });
}

describe('to_sync_item', () => {
  test('a full record: the 19 members in order, compact and unescaped, local-only members left behind', () => {
    const record = product({
      barcode: '8410001', product_number: 'A-7', sku: 'SKU-7', spanish_name: 'Zumo de manzana',
      image_url: 'https://img.example/a.png', image_data_url: 'data:image/png;base64,AAAA', image_file_name: 'a.png',
      description: '  带空格 ', case_pack: '12x1L', moq: 6, stock: 40, retail_price: 3.2, cost_price: 1.1,
      discount_percent: 5, prepayment_discount_percent: 2, target_quantity: 300, deadline: '2026-12-31',
      price_tiers: [{ min_quantity: 100, unit_price: 2.4 }, { min_quantity: 300, unit_price: 2.2 }],
      sync_status: 'synced', sync_message: '已同步到线上', synced_at: '2026-01-01T00:00:00.000Z', extra_member: 'x',
    });
    expect(storage_form(to_sync_item(record))).toBe(
      '{"client_product_id":"p-1","barcode":"8410001","product_number":"A-7","sku":"SKU-7","name":"苹果汁",' +
        '"spanish_name":"Zumo de manzana","image_url":"https://img.example/a.png","description":"  带空格 ",' +
        '"case_pack":"12x1L","moq":6,"stock":40,"base_price":2.5,"retail_price":3.2,"cost_price":1.1,' +
        '"discount_percent":5,"prepayment_discount_percent":2,"target_quantity":300,"deadline":"2026-12-31",' +
        '"price_tiers":[{"min_quantity":100,"unit_price":2.4},{"min_quantity":300,"unit_price":2.2}]}',
    );
  });

  test('a sparse record: empty texts and zero amounts go out as null, counts never do', () => {
    const item = to_sync_item(product({ stock: 0, price_tiers: [] }));
    expect(item).toEqual({
      client_product_id: 'p-1', barcode: null, product_number: null, sku: null, name: '苹果汁', spanish_name: null,
      image_url: null, description: null, case_pack: null, moq: 1, stock: 0, base_price: 2.5, retail_price: null,
      cost_price: null, discount_percent: null, prepayment_discount_percent: null, target_quantity: 100,
      deadline: null, price_tiers: [],
    });
  });

  test.each([
    ['negative amounts go out unchanged', { retail_price: -2, cost_price: -0.5, discount_percent: -1, prepayment_discount_percent: -3 }, [-2, -0.5, -1, -3]],
    ['negative zero is zero', { retail_price: -0, cost_price: 0, discount_percent: -0, prepayment_discount_percent: 0 }, [null, null, null, null]],
    ['fractions stay', { retail_price: 0.125, cost_price: 1e-9, discount_percent: 12.5, prepayment_discount_percent: 0.1 }, [0.125, 1e-9, 12.5, 0.1]],
  ])('%s', (_name, patch, expected) => {
    const item = to_sync_item(product(patch));
    expect([item.retail_price, item.cost_price, item.discount_percent, item.prepayment_discount_percent]).toEqual(expected);
  });

  test.each([
    [{ sku: 'S', product_number: 'P', barcode: 'B' }, 'S'],
    [{ sku: '', product_number: 'P', barcode: 'B' }, 'P'],
    [{ sku: '', product_number: '', barcode: 'B' }, 'B'],
    [{ sku: '', product_number: '', barcode: '' }, null],
    [{ sku: ' ', product_number: 'P' }, ' '],
  ])('sku of %o is %o', (patch, sku) => {
    expect(to_sync_item(product(patch)).sku).toBe(sku);
  });

  test('only tiers priced above zero are sent, in the record order, never sorted', () => {
    const tiers = [
      { min_quantity: 600, unit_price: 1.5 },
      { min_quantity: 100, unit_price: 0 },
      { min_quantity: 300, unit_price: -1 },
      { min_quantity: 50, unit_price: 1.9 },
      { min_quantity: 50, unit_price: 1.8 },
    ];
    expect(to_sync_item(product({ price_tiers: tiers })).price_tiers).toEqual([tiers[0], tiers[3], tiers[4]]);
    expect(to_sync_item(product()).price_tiers).toEqual([]);
  });

  test('the sent tiers are copies, so the payload never aliases the library', () => {
    const record = product({ price_tiers: [{ min_quantity: 1, unit_price: 1 }] });
    expect(to_sync_item(record).price_tiers[0]).not.toBe(record.price_tiers[0]);
  });
});

describe('is_sendable', () => {
  test.each([
    [{ name: '苹果汁', base_price: 0.01 }, true],
    [{ name: '   ', base_price: 1 }, true],
    [{ name: '苹果汁', base_price: 1, sync_status: 'synced' }, true],
    [{ name: '苹果汁', base_price: 1, sync_status: 'error' }, true],
    [{ name: '', base_price: 1 }, false],
    [{ name: '苹果汁', base_price: 0, retail_price: 5 }, false],
    [{ name: '苹果汁', base_price: -1 }, false],
  ])('%o → %s', (patch, sendable) => {
    expect(is_sendable(product(patch))).toBe(sendable);
  });
});
