import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { import_file } from '../../src/import/import_file';
import { QUOTA_EXCEEDED_TEXT } from '../../src/model/stored_size';
import { draw, LIBRARY_KEY, product, settle, stored_library, ui } from './harness';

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

// Forty products with a 70,000-character description each: about 2.8 million characters, or 5.6 MB as counted at two
// bytes a character for the Chinese text, beyond what local storage holds.
const too_many = () =>
  Array.from({ length: 40 }, (_, i) => product({ name: `大货 ${i}`, barcode: String(1000 + i), description: '说明'.repeat(35_000) }));

test('an import that local storage surely cannot hold fails with its text at once: kept in memory, never written', async () => {
  const kept = [product({ id: 'a', name: '原有' })];
  localStorage.setItem(LIBRARY_KEY, JSON.stringify(kept));
  draw(kept);
  const setItem = vi.spyOn(Storage.prototype, 'setItem');
  imported.mockResolvedValue(too_many());
  ui.choose('.xlsx,.csv', new File(['x'], '大货.csv'));
  await settle();
  expect(ui.message()).toBe(QUOTA_EXCEEDED_TEXT);
  expect(setItem).not.toHaveBeenCalled();
  expect(ui.rows()).toHaveLength(41);
  expect(ui.active_name()).toBe('原有');
  expect(stored_library().map((record) => record.name)).toEqual(['原有']);
});

test('an import that fits is stored as before', async () => {
  draw([]);
  imported.mockResolvedValue([product({ name: '小货', barcode: '1' })]);
  ui.choose('.xlsx,.csv', new File(['x'], '小货.csv'));
  await settle();
  expect(ui.message()).toBe('已从 小货.csv 导入 1 个商品。');
  expect(stored_library().map((record) => record.name)).toEqual(['小货']);
});
