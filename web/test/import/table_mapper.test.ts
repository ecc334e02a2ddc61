import { describe, expect, test } from 'vitest';
import { HeaderAliasTable, normalize_header } from '../../src/import/headers';
import { table_mapper } from '../../src/import/table_mapper';

const product = (headers: string[], cells: string[]) => table_mapper(headers)(cells);

describe('normalize_header', () => {
  test.each([
    ['产品 名称', 'name'],
    ['产品\u3000名称', 'name'],
    ['图片 URL', 'image_url'],
    ['图片Url', 'image_url'],
    ['EAN', 'barcode'],
    ['E A N', 'barcode'],
    ['\ufeffName\u00a0', 'name'],
    ['Image URL', undefined],
    ['', undefined],
    ['名称\u200b', undefined],
  ])('%j reaches %s', (header, target) => {
    expect(HeaderAliasTable.get(normalize_header(header))?.target).toBe(target);
  });

  test('the table holds the 32 names and nothing for the discounts', () => {
    expect(HeaderAliasTable.size).toBe(32);
    const targets = new Set([...HeaderAliasTable.values()].map((alias) => alias.target));
    expect(targets.has('discount_percent')).toBe(false);
    expect(targets.has('prepayment_discount_percent')).toBe(false);
  });
});

describe('table_mapper', () => {
  test('maps text, number and tier columns and completes the record', () => {
    const record = product(
      ['条码', '商品编号', '名称', '西语名称', '零售价', '成本价', '价格', '库存', '箱规', '起订量', '目标数量', '截止日期', '描述', '图片URL', '阶梯价格', '备注'],
      ['841234', 'A-1', '绿茶', 'Té verde', '12,5', '€ 7,20', '10', '12 件', '24/箱', '0', '0', '2024-01-31', '好茶', 'https://img/x.png', '100=2.5;300=2.2', 'ignored'],
    );
    expect(record).toMatchObject({
      barcode: '841234',
      product_number: 'A-1',
      sku: 'A-1',
      name: '绿茶',
      spanish_name: 'Té verde',
      retail_price: 12.5,
      cost_price: 7.2,
      base_price: 10,
      stock: 12,
      case_pack: '24/箱',
      moq: 1,
      target_quantity: 100,
      deadline: '2024-01-31',
      description: '好茶',
      image_url: 'https://img/x.png',
      price_tiers: [
        { min_quantity: 100, unit_price: 2.5 },
        { min_quantity: 300, unit_price: 2.2 },
      ],
      sync_status: 'draft',
      discount_percent: 0,
      prepayment_discount_percent: 0,
    });
    expect(Object.keys(record)).toHaveLength(25);
    expect(record).not.toHaveProperty('备注');
  });

  test.each([
    ['no tier column gives the default tiers', ['name'], ['A'], [100, 300, 600]],
    ['empty tier text gives the default tiers', ['name', '按量价格'], ['A', ''], [100, 300, 600]],
    ['tier text without any tier gives none', ['name', '按量价格'], ['A', ';;'], []],
  ])('%s', (_, headers, cells, quantities) => {
    expect(product(headers, cells).price_tiers.map((t) => t.min_quantity)).toEqual(quantities);
  });

  test.each([
    ['retail price stands in for a missing base price', ['零售价'], ['9.9'], 9.9],
    ['also a negative one', ['零售价'], ['-2'], -2],
    ['a zero base price is missing too', ['基础价', '零售价'], ['0', '9.9'], 9.9],
    ['a base price of its own wins', ['基础价', '零售价'], ['5', '9.9'], 5],
    ['nothing when neither is given', ['name'], ['A'], 0],
  ])('%s', (_, headers, cells, base_price) => {
    expect(product(headers, cells).base_price).toBe(base_price);
  });

  test.each([
    ['the product number stands in for a missing SKU', ['产品编号'], ['A-1'], 'A-1'],
    ['an empty SKU is missing too', ['sku', '产品编号'], ['', 'A-1'], 'A-1'],
    ['a SKU of its own stays', ['sku', '产品编号'], ['S-1', 'A-1'], 'S-1'],
    ['no product number leaves the SKU empty', ['name'], ['A'], ''],
  ])('%s', (_, headers, cells, sku) => {
    expect(product(headers, cells).sku).toBe(sku);
  });

  test('among columns for one member the header whose first column stands furthest right wins', () => {
    expect(product(['名称', 'name', '名称'], ['A', 'B', 'C']).name).toBe('B');
    expect(product(['name', '名称', '名称'], ['A', 'B', 'C']).name).toBe('C');
  });

  test('a later column overwrites an earlier one even with an empty text or a zero', () => {
    expect(product(['name', '产品名', '库存', '数量'], ['A', '', '5', '0'])).toMatchObject({ name: '', stock: 0 });
  });

  test('every record gets its own id', () => {
    expect(product(['name'], ['A']).id).not.toBe(product(['name'], ['A']).id);
  });
});
