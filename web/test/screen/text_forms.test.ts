import { describe, expect, test } from 'vitest';
import { code_line, date_box_text, date_display, shown_text } from '../../src/screen/text_forms';

describe('date display', () => {
  test.each<[unknown, string]>([
    ['2025-01-31T23:30:00.000Z', '2025-01-31'],
    ['', '未设置'],
    ['2025', '2025'],
    ['yesterday afternoon', 'yesterday '],
    [undefined, '未设置'],
    [null, '未设置'],
  ])('%j shows %s', (stored, shown) => {
    expect(date_display(stored)).toBe(shown);
  });
});

describe('date box', () => {
  test.each<[unknown, string]>([
    ['2025-06-30', '2025-06-30'],
    ['', ''],
    ['30/06/2025', ''],
    ['2025-06-30T00:00:00Z', ''],
    [45000, ''],
  ])('deadline %j shows %j', (deadline, shown) => {
    expect(date_box_text(deadline)).toBe(shown);
  });
});

describe('code line', () => {
  const base: Parameters<typeof code_line>[0] = { barcode: '', product_number: '', sku: '', sync_status: 'draft' };
  test.each<[Record<string, unknown>, string]>([
    [{ barcode: '8430000000012', sync_status: 'queued' }, '8430000000012 · 待同步'],
    [{ product_number: 'TOOL-1', sku: 'SKU-1' }, 'TOOL-1 · 本地草稿'],
    [{ sku: 'SKU-1', sync_status: 'synced' }, 'SKU-1 · 已同步'],
    [{ barcode: '  ', product_number: 'TOOL-1' }, '   · 本地草稿'],
    [{}, '无编号 · 本地草稿'],
    [{ sync_status: 'archived' }, '无编号 · '],
    [{ barcode: 8430000000012, sync_status: 'error' }, '8430000000012 · 同步错误'],
  ])('%j', (record, shown) => {
    expect(code_line({ ...base, ...record })).toBe(shown);
  });
});

test('text boxes show stored values of other kinds as text', () => {
  expect([shown_text('a'), shown_text(5), shown_text(null), shown_text(undefined), shown_text({ a: 1 })]).toEqual(['a', '5', '', '', '{"a":1}']);
});
