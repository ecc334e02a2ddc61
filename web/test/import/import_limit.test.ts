import { afterEach, expect, test, vi } from 'vitest';
import { FILE_TOO_LARGE_MESSAGE, IMPORT_FILE_LIMIT_BYTES, import_file } from '../../src/import/import_file';
import { read_file_table } from '../../src/import/records_from_file';
import { IMPORT_ROW_LIMIT, TOO_MANY_ROWS_MESSAGE } from '../../src/import/row_limit';

afterEach(() => vi.restoreAllMocks());

/** A small file that reports the given size, so that the limit is tried without a file of that size. */
const sized = (name: string, size: number) =>
  Object.defineProperty(Object.assign(new Blob(['商品名称\n茶\n']), { name }), 'size', { value: size });

test('a file over the limit is refused with the limit named, before anything is read', async () => {
  const read = vi.spyOn(FileReader.prototype, 'readAsArrayBuffer');
  for (const name of ['big.csv', 'big.xlsx']) {
    await expect(import_file(sized(name, IMPORT_FILE_LIMIT_BYTES + 1))).rejects.toThrow(FILE_TOO_LARGE_MESSAGE);
  }
  expect(FILE_TOO_LARGE_MESSAGE).toContain('16 MB');
  expect(read).not.toHaveBeenCalled();
});

test('a file of the limit itself is read', async () => {
  const records = await import_file(sized('edge.csv', IMPORT_FILE_LIMIT_BYTES));
  expect(records.map((record) => record.name)).toEqual(['茶']);
});

test('a table of more rows than the limit fails before its rows are mapped; one of the limit is read', async () => {
  const csv = (rows: number) => new TextEncoder().encode('商品名称\n' + 'a\n'.repeat(rows));
  expect(TOO_MANY_ROWS_MESSAGE).toContain('400000 行');
  await expect(read_file_table('many.csv', csv(IMPORT_ROW_LIMIT + 1))).rejects.toThrow(TOO_MANY_ROWS_MESSAGE);
  expect((await read_file_table('many.csv', csv(IMPORT_ROW_LIMIT))).rows).toHaveLength(IMPORT_ROW_LIMIT);
}, 30_000); // reads 800,000 rows: about a second here, several on a loaded machine
