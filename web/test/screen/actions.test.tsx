import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { cleanup, fireEvent } from '@testing-library/react';
import { LIBRARY_NOT_KEPT } from '../../src/model/library_store';
import type { ProductRecord } from '../../src/model/product';
import { draw, product, stored_library, ui } from './harness';

vi.mock('../../src/import/import_file', () => ({ import_file: vi.fn() }));

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const a = () => product({ id: 'a', name: '钳子', barcode: '8430000000012', base_price: 3, stock: 2, sync_status: 'synced' });
const b = () => product({ id: 'b', name: '锤子', product_number: 'HAM-1', base_price: 5, sync_status: 'queued' });

/** What the drawn page does with clicks and typing, and what the set-and-save step stores; the transitions
 * themselves are tested on their own. */
interface Case {
  name: string;
  library: ProductRecord[];
  steps: () => void;
  rows: string[];
  active: string | null;
  heading: string;
  message: string;
  stored?: string[];
}

const cases: Case[] = [
  {
    name: 'start with an empty library',
    library: [],
    steps: () => {},
    rows: [],
    active: null,
    heading: '新增商品',
    message: '本地商品库已准备好。',
  },
  {
    name: 'start selects the first record',
    library: [a(), b()],
    steps: () => {},
    rows: ['钳子', '锤子'],
    active: '钳子',
    heading: '钳子',
    message: '本地商品库已准备好。',
  },
  {
    name: 'new, then delete does nothing',
    library: [a()],
    steps: () => {
      ui.new_product();
      ui.type('商品名称', '未保存');
      ui.remove();
    },
    rows: ['钳子'],
    active: null,
    heading: '未保存',
    message: '正在编辑一个新的本地商品。',
  },
  {
    name: 'save of a new product puts it first and selects it',
    library: [a()],
    steps: () => {
      ui.new_product();
      ui.type('商品名称', ' 扳手 ');
      ui.save();
    },
    rows: [' 扳手 ', '钳子'],
    active: ' 扳手 ',
    heading: ' 扳手 ',
    message: '已保存本地商品： 扳手 ',
    stored: [' 扳手 ', '钳子'],
  },
  {
    name: 'save of an existing product keeps its place',
    library: [a(), b()],
    steps: () => {
      ui.click_row('锤子');
      ui.type('商品名称', '大锤');
      ui.save();
    },
    rows: ['钳子', '大锤'],
    active: '大锤',
    heading: '大锤',
    message: '已保存本地商品：大锤',
    stored: ['钳子', '大锤'],
  },
  {
    name: 'delete removes the product as stored, whatever the editor holds',
    library: [a(), b()],
    steps: () => {
      ui.type('商品名称', '改了名');
      ui.remove();
    },
    rows: ['锤子'],
    active: '锤子',
    heading: '锤子',
    message: '已删除本地商品。',
    stored: ['锤子'],
  },
  {
    name: 'a click on another row discards unsaved edits',
    library: [a(), b()],
    steps: () => {
      ui.type('商品名称', '改了名');
      ui.click_row('锤子');
      ui.click_row('钳子');
    },
    rows: ['钳子', '锤子'],
    active: '钳子',
    heading: '钳子',
    message: '本地商品库已准备好。',
  },
  {
    name: 'new, then a click on a row drops the unsaved new product',
    library: [a()],
    steps: () => {
      ui.new_product();
      ui.type('商品名称', '新的');
      ui.click_row('钳子');
    },
    rows: ['钳子'],
    active: '钳子',
    heading: '钳子',
    message: '正在编辑一个新的本地商品。',
  },
];

describe('actions', () => {
  test.each(cases)('$name', ({ library, steps, rows, active, heading, message, stored }) => {
    if (library.length > 0) localStorage.setItem('quorvix:merchant:products', JSON.stringify(library));
    draw(library);
    steps();
    expect(ui.row_names()).toEqual(rows);
    expect(ui.active_name()).toBe(active);
    expect(ui.heading()).toBe(heading);
    expect(ui.message()).toBe(message);
    const expected_store = stored ?? library.map((record) => record.name);
    expect(stored_library().map((record) => record.name)).toEqual(expected_store);
  });

  test('deleting the only product leaves a blank record with a new id', () => {
    draw([a()]);
    ui.remove();
    expect(ui.rows()).toHaveLength(0);
    expect(document.querySelector('.empty-state')).not.toBeNull();
    expect(ui.heading()).toBe('新增商品');
    ui.type('商品名称', '再来');
    ui.save();
    expect(stored_library().map((record) => [record.name, record.id === 'a', record.sync_status])).toEqual([['再来', false, 'draft']]);
  });
});

describe('sync status in the editor and the list', () => {
  test('editing a synced product shows 待同步 at once while its row stays synced until Save', () => {
    draw([a()]);
    expect(ui.fact('当前商品')).toBe('已同步');
    ui.type('零售价', '12.345');
    expect(ui.fact('当前商品')).toBe('待同步');
    expect(ui.rows()[0].querySelector('small')?.textContent).toBe('8430000000012 · 已同步');
    expect(ui.rows()[0].querySelector('.status-dot')?.className).toBe('status-dot synced');
    ui.save();
    expect(ui.rows()[0].querySelector('.status-dot')?.className).toBe('status-dot queued');
    expect(stored_library()[0]).toMatchObject({ retail_price: 12.345, sync_status: 'queued' });
  });

  test('save of a synced product without edits queues it; edits never queue a draft', () => {
    draw([a(), product({ id: 'd', name: '草稿', sync_status: 'draft' })]);
    ui.save();
    ui.click_row('草稿');
    ui.type('库存数量', '5');
    ui.save();
    expect(stored_library().map((record) => record.sync_status)).toEqual(['queued', 'draft']);
  });

  test('edit stamps updated_at; save stores the normalised record and the editor reloads it', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-01-31T23:30:00.000Z'));
    try {
      draw([product({ id: 'x', name: '螺丝', updated_at: '2024-05-01T00:00:00.000Z' })]);
      expect(ui.fact('最后保存')).toBe('2024-05-01');
      expect(ui.fact('最后同步')).toBe('未设置');
      ui.type('库存数量', '-3');
      expect(ui.box('库存数量').value).toBe('-3');
      expect(ui.fact('最后保存')).toBe('2025-01-31');
      ui.save();
      expect(ui.box('库存数量').value).toBe('0');
      expect(stored_library()[0]).toMatchObject({ stock: 0, updated_at: '2025-01-31T23:30:00.000Z' });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('number boxes', () => {
  test.each<[string, string, string, boolean, Partial<ProductRecord>]>([
    ['拼单基础价', '', '0', false, { base_price: 0 }],
    ['拼单基础价', '2.50', '2.50', false, { base_price: 2.5 }],
    ['拼单基础价', '2,50', '2,50', false, { base_price: 2.5 }],
    ['零售价', '12,', '12,', false, { retail_price: 12 }],
    ['零售价', '1,2,3', '1,2,3', true, { retail_price: 0 }],
    ['零售价', 'abc', 'abc', true, { retail_price: 0 }],
    ['最小起订量', '0', '1', false, { moq: 1 }],
    ['最小起订量', '1,2,3', '1', false, { moq: 1 }],
    ['采购池目标', '0', '1', false, { target_quantity: 1 }],
    ['库存数量', '2.5', '3', false, { stock: 3 }],
    ['库存数量', '2,5', '3', false, { stock: 3 }],
    ['库存数量', '-2.5', '-2', false, { stock: 0 }],
    ['库存数量', 'x', 'x', true, { stock: 0 }],
    ['零售价', '12.345', '12.345', false, { retail_price: 12.345 }],
  ])('%s typed %j shows %j (marked: %s)', (caption, typed, shown, marked, saved) => {
    draw([product({ id: 'n', name: '数', base_price: 4, retail_price: 1, stock: 2 })]);
    ui.type(caption, typed);
    expect([ui.box(caption).value, ui.box(caption).getAttribute('aria-invalid') === 'true']).toEqual([shown, marked]);
    ui.save();
    expect(stored_library()[0]).toMatchObject(saved);
  });

  test('text that is no number stays with its product: another one shows its own value', () => {
    draw([product({ id: 'p', name: '甲' }), product({ id: 'q', name: '乙' })]);
    ui.type('零售价', '1,2,3');
    ui.click_row('乙');
    expect([ui.box('零售价').value, ui.box('零售价').getAttribute('aria-invalid')]).toEqual(['0', null]);
  });

  test('the arrow keys step a box by its step, not below its min, and edit the member', () => {
    draw([product({ id: 'k', name: '键', retail_price: 12.5, base_price: 0, moq: 1 })]);
    fireEvent.keyDown(ui.box('零售价'), { key: 'ArrowUp' });
    fireEvent.keyDown(ui.box('拼单基础价'), { key: 'ArrowDown' });
    fireEvent.keyDown(ui.box('最小起订量'), { key: 'ArrowUp' });
    expect(['零售价', '拼单基础价', '最小起订量'].map((caption) => ui.box(caption).value)).toEqual(['12.51', '0', '2']);
    ui.type_tier(1, '1,5');
    fireEvent.keyDown(ui.tier_boxes()[1], { key: 'ArrowDown' });
    ui.save();
    expect(stored_library()[0]).toMatchObject({ retail_price: 12.51, base_price: 0, moq: 2 });
    expect(stored_library()[0].price_tiers[0]).toEqual({ min_quantity: 100, unit_price: 1.49 });
  });

  test('the product number box sets the SKU as well', () => {
    draw([product({ id: 's', name: '套', product_number: 'OLD', sku: 'FROM-IMPORT' })]);
    ui.type('产品编号', 'NEW-1');
    ui.save();
    expect(stored_library()[0]).toMatchObject({ product_number: 'NEW-1', sku: 'NEW-1' });
  });

  test('tier rows: add appends (100, 0), the first box turns 0 into 1, removing all saves an empty list', () => {
    draw([product({ id: 't', name: '档' })]);
    ui.click('加一档');
    expect(ui.tier_boxes().map((box) => box.value)).toEqual(['100', '0', '300', '0', '600', '0', '100', '0']);
    ui.type_tier(0, '0');
    expect(ui.tier_boxes()[0].value).toBe('1');
    ui.type_tier(3, '1.25');
    ui.remove_tier(1);
    expect(ui.tier_boxes().map((box) => box.value)).toEqual(['1', '0', '600', '0', '100', '0']);
    ui.save();
    expect(stored_library()[0].price_tiers).toEqual([
      { min_quantity: 1, unit_price: 0 },
      { min_quantity: 600, unit_price: 0 },
      { min_quantity: 100, unit_price: 0 },
    ]);
    for (let i = 0; i < 3; i += 1) ui.remove_tier(0);
    ui.save();
    expect(stored_library()[0].price_tiers).toEqual([]);
  });
});

describe('a refused store', () => {
  function fill_storage(): void {
    const chunk = 'x'.repeat(1024 * 1024);
    for (let i = 0; ; i += 1) {
      try {
        localStorage.setItem(`filler:${i}`, chunk);
      } catch {
        break;
      }
    }
    for (let size = 512 * 1024; size >= 1; size = Math.floor(size / 2)) {
      try {
        localStorage.setItem(`filler:tail:${size}`, 'x'.repeat(size));
      } catch {
        // next smaller piece
      }
    }
  }

  test('save shows the web view text, keeps the product in the list, and the next good store writes it', () => {
    localStorage.setItem('quorvix:merchant:products', JSON.stringify([a()]));
    draw([a()]);
    fill_storage();
    ui.new_product();
    ui.type('商品名称', '放不下');
    ui.save();
    expect(ui.message()).toMatch(/quota/i);
    expect(ui.row_names()).toEqual(['放不下', '钳子']);
    expect(ui.active_name()).toBeNull();
    expect(stored_library().map((record) => record.name)).toEqual(['钳子']);

    for (const key of Object.keys(localStorage)) if (key.startsWith('filler:')) localStorage.removeItem(key);
    ui.click_row('钳子');
    ui.save();
    expect(stored_library().map((record) => record.name)).toEqual(['放不下', '钳子']);
  });

  test('delete whose store is refused ends there; the selection check then selects the first record', () => {
    draw([a(), b()]);
    ui.click_row('锤子');
    fill_storage();
    ui.remove();
    expect(ui.message()).toMatch(/quota/i);
    expect(ui.row_names()).toEqual(['钳子']);
    expect(ui.active_name()).toBe('钳子');
    expect(ui.heading()).toBe('钳子');
  });

  test('a save that local storage takes without a word but does not keep says so; the product stays in the list', () => {
    localStorage.setItem('quorvix:merchant:products', JSON.stringify([a()]));
    draw([a()]);
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {});
    try {
      ui.new_product();
      ui.type('商品名称', '没存上');
      ui.save();
    } finally {
      setItem.mockRestore();
    }
    expect(ui.message()).toBe(LIBRARY_NOT_KEPT);
    expect(ui.row_names()).toEqual(['没存上', '钳子']);
    expect(ui.active_name()).toBeNull();
    expect(stored_library().map((record) => record.name)).toEqual(['钳子']);
  });
});
