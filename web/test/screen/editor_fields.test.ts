import { describe, expect, test } from 'vitest';
import { add_tier, edit_tier, EDITOR_FIELDS, remove_tier } from '../../src/screen/editor_fields';
import type { PriceTier } from '../../src/model/product';

function field(caption: string) {
  const found = EDITOR_FIELDS.find((item) => item.caption === caption);
  if (!found) throw new Error(`no field ${caption}`);
  return found;
}

describe('editor box conversions', () => {
  test.each<[string, string, Record<string, unknown>]>([
    ['条码', ' 843 ', { barcode: ' 843 ' }],
    ['产品编号', 'TOOL-1', { product_number: 'TOOL-1', sku: 'TOOL-1' }],
    ['商品名称', '  钳子 ', { name: '  钳子 ' }],
    ['零售价', '12.345', { retail_price: 12.345 }],
    ['零售价', '12,50', { retail_price: 12.5 }],
    ['零售价', '1,2,3', { retail_price: 0 }],
    ['零售价', '', { retail_price: 0 }],
    ['成本价', 'abc', { cost_price: 0 }],
    ['拼单基础价', '-2', { base_price: -2 }],
    ['库存数量', '2.5', { stock: 3 }],
    ['库存数量', '-2.5', { stock: -2 }],
    ['库存数量', '-3', { stock: -3 }],
    ['库存数量', '2,5', { stock: 3 }],
    ['最小起订量', '0', { moq: 1 }],
    ['最小起订量', '7.4', { moq: 7 }],
    ['采购池目标', '0', { target_quantity: 1 }],
    ['采购池目标', '', { target_quantity: 1 }],
    ['采购池目标', '1,2,3', { target_quantity: 1 }],
    ['采购池截止日期', '2025-06-30', { deadline: '2025-06-30' }],
    ['采购池截止日期', '', { deadline: '' }],
    ['普通折扣 %', '7.5', { discount_percent: 7.5 }],
    ['预付折扣 %', '', { prepayment_discount_percent: 0 }],
  ])('%s given %j patches %j', (caption, text, patch) => {
    expect(field(caption).patch(text)).toEqual(patch);
  });

  test('the grid holds fourteen boxes with their types and attributes, in order', () => {
    expect(EDITOR_FIELDS.map((item) => [item.caption, item.type, item.min ?? '-', item.step ?? '-'])).toEqual([
      ['条码', 'text', '-', '-'],
      ['产品编号', 'text', '-', '-'],
      ['商品名称', 'text', '-', '-'],
      ['西语名称', 'text', '-', '-'],
      ['零售价', 'number', '-', '0.01'],
      ['成本价', 'number', '-', '0.01'],
      ['拼单基础价', 'number', '0', '0.01'],
      ['库存数量', 'number', '0', '-'],
      ['箱规 / 包装', 'text', '-', '-'],
      ['最小起订量', 'number', '1', '-'],
      ['采购池目标', 'number', '1', '-'],
      ['采购池截止日期', 'date', '-', '-'],
      ['普通折扣 %', 'number', '0', '0.1'],
      ['预付折扣 %', 'number', '0', '0.1'],
    ]);
  });
});

describe('tier edits', () => {
  const tiers: PriceTier[] = [
    { min_quantity: 100, unit_price: 1.5 },
    { min_quantity: 300, unit_price: 1.2 },
  ];

  test.each<[string, PriceTier[]]>([
    ['min 0 becomes 1', edit_tier(tiers, 0, 'min_quantity', '0')],
    ['min rounds', edit_tier(tiers, 0, 'min_quantity', '0.6')],
  ])('%s', (_, result) => {
    expect(result[0]).toEqual({ min_quantity: 1, unit_price: 1.5 });
    expect(result[1]).toBe(tiers[1]);
  });

  test('an edited tier is rebuilt from its two members, defaults for absent ones', () => {
    const odd = [{ unit_price: 2, note: 'x' } as unknown as PriceTier];
    expect(edit_tier(odd, 0, 'unit_price', '3.25')).toEqual([{ min_quantity: 1, unit_price: 3.25 }]);
    expect(edit_tier(odd, 0, 'unit_price', '11,90')).toEqual([{ min_quantity: 1, unit_price: 11.9 }]);
    expect(edit_tier(tiers, 0, 'min_quantity', '250,4')).toEqual([{ min_quantity: 250, unit_price: 1.5 }, tiers[1]]);
    expect(edit_tier(tiers, 1, 'unit_price', '')).toEqual([tiers[0], { min_quantity: 300, unit_price: 0 }]);
  });

  test('add appends (100, 0) even beside a tier of 100; remove may empty the list', () => {
    expect(add_tier(tiers)).toEqual([...tiers, { min_quantity: 100, unit_price: 0 }]);
    expect(remove_tier(remove_tier(tiers, 0), 0)).toEqual([]);
    expect(remove_tier(tiers, 0)).toEqual([tiers[1]]);
  });
});
