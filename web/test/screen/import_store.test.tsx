import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { act, cleanup, waitFor } from '@testing-library/react';
import { import_file } from '../../src/import/import_file';
import { QUOTA_EXCEEDED_TEXT } from '../../src/model/stored_size';
import { deferred, draw, LIBRARY_KEY, product, settle, stored_library, ui } from './harness';

vi.mock('../../src/import/import_file', () => ({ import_file: vi.fn() }));
const imported = vi.mocked(import_file);

beforeEach(() => {
  localStorage.clear();
  vi.resetAllMocks();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// Forty products with a 140,000-character description each: 5.6 million characters, beyond what local storage holds.
const too_many = () =>
  Array.from({ length: 40 }, (_, i) => product({ name: `大货 ${i}`, barcode: String(1000 + i), description: 'ab'.repeat(70_000) }));

test('an import that local storage surely cannot hold fails with its text at once: kept in memory, never written', async () => {
  const kept = [product({ id: 'a', name: '原有' })];
  localStorage.setItem(LIBRARY_KEY, JSON.stringify(kept));
  draw(kept);
  const setItem = vi.spyOn(Storage.prototype, 'setItem');
  imported.mockResolvedValue(too_many());
  ui.choose('.xlsx,.csv', new File(['x'], '大货.csv'));
  // The merge and the size bound run in short tasks: on a busy machine they take more than one.
  await waitFor(() => expect(ui.message()).toBe(QUOTA_EXCEEDED_TEXT));
  expect(setItem).not.toHaveBeenCalled();
  // The list draws the rows in view: the total and the first rows show the library in memory.
  expect(document.querySelector('.metric-grid article strong')?.textContent).toBe('41');
  expect(ui.row_names()[0]).toBe('大货 39');
  expect(stored_library().map((record) => record.name)).toEqual(['原有']);
});

test('an import that fits is stored as before', async () => {
  draw([]);
  imported.mockResolvedValue([product({ name: '小货', barcode: '1' })]);
  ui.choose('.xlsx,.csv', new File(['x'], '小货.csv'));
  await waitFor(() => expect(ui.message()).toBe('已从 小货.csv 导入 1 个商品。'));
  expect(stored_library().map((record) => record.name)).toEqual(['小货']);
});

test('two imports read in the same moment both land', async () => {
  const one = deferred<ReturnType<typeof product>[]>();
  const two = deferred<ReturnType<typeof product>[]>();
  imported.mockReturnValueOnce(one.promise).mockReturnValueOnce(two.promise);
  draw([]);
  ui.choose('.xlsx,.csv', new File(['x'], 'one.csv'));
  ui.choose('.xlsx,.csv', new File(['x'], 'two.csv'));
  one.resolve([product({ name: '一', barcode: '1' })]);
  two.resolve([product({ name: '二', barcode: '2' })]);
  await waitFor(() => expect(stored_library().map((record) => record.name)).toEqual(['二', '一']));
});

test('of two files read together the later one has the last word, even when its merge would end first', async () => {
  // Every reading of the clock is a slice later, so that each merge pauses at each of its steps; the first file's
  // thousand records then take more tasks than the second's one.
  let clock = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (clock += 100));
  const many = Array.from({ length: 1000 }, (_, i) => product({ name: `旧价 ${i}`, barcode: String(100 + i), base_price: 1 }));
  imported
    .mockResolvedValueOnce(many)
    .mockResolvedValueOnce([product({ name: '新价', barcode: '100', base_price: 2 })]);
  draw([]);
  ui.choose('.xlsx,.csv', new File(['x'], 'one.csv'));
  ui.choose('.xlsx,.csv', new File(['x'], 'two.csv'));
  await waitFor(() => expect(ui.message()).toBe('已从 two.csv 导入 1 个商品。'));
  const stored = stored_library();
  expect(stored).toHaveLength(1000);
  expect(stored.filter((record) => record.barcode === '100').map((record) => [record.name, record.base_price])).toEqual([
    ['新价', 2],
  ]);
});

test('a merge cut into several tasks starts again when a save changes the library meanwhile', async () => {
  // Every reading of the clock is a short task later, so that the merge pauses at each of its steps.
  let clock = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => (clock += 100));
  draw([product({ id: 'a', name: '旧', barcode: '1' })]);
  imported.mockResolvedValue([product({ name: '新', barcode: '2' })]);
  ui.choose('.xlsx,.csv', new File(['x'], '新.csv'));
  await settle();
  expect(ui.rows()).toHaveLength(1);
  ui.type('商品名称', '改过');
  ui.save();
  await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
  expect(stored_library().map((record) => record.name)).toEqual(['新', '改过']);
  expect(ui.message()).toBe('已从 新.csv 导入 1 个商品。');
});
