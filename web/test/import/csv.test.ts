import { describe, expect, test } from 'vitest';
import { csv_rows } from './import_rows';
import { import_file } from '../../src/import/import_file';

const entries = (text: string) => csv_rows(text).map((row) => [...row]);

describe('CSV rows', () => {
  test('pairs every line with the header line, padding short lines and cutting long ones', () => {
    expect(entries('name,sku\r\n  A , S-1 \nB\nC,S-3,extra\n')).toEqual([
      [['name', 'A'], ['sku', 'S-1']],
      [['name', 'B'], ['sku', '']],
      [['name', 'C'], ['sku', 'S-3']],
    ]);
  });

  test('drops empty and comma-only lines anywhere, also before the header', () => {
    expect(entries('\n , ,\nname\n\n,\nA\n \t\n')).toEqual([[['name', 'A']]]);
  });

  test('has no quoting: a quoted comma splits and both halves keep their quote marks', () => {
    expect(entries('name,sku\n"Tea, green",S')).toEqual([[['name', '"Tea'], ['sku', 'green"']]]);
  });

  test('recognises no other delimiter and no lone CR as a line break', () => {
    expect(entries('name;sku\nA;S')).toEqual([[['name;sku', 'A;S']]]);
    expect(entries('name\rx\nA\rB')).toEqual([[['name\rx', 'A\rB']]]);
  });

  test('a repeated header keeps its first place and takes its last value', () => {
    expect(entries('名称,name,名称\nA,B,C')).toEqual([[['名称', 'C'], ['name', 'B']]]);
  });

  test('text without lines gives no rows', () => {
    expect(csv_rows('')).toEqual([]);
    expect(csv_rows(',,\n\n')).toEqual([]);
  });
});

const file = (name: string, content: BlobPart) => Object.assign(new Blob([content]), { name });
const names = async (name: string, content: BlobPart) => (await import_file(file(name, content))).map((r) => r.name);

describe('import_file with CSV', () => {
  test.each(['DATA.CSV', 'csv', 'list.backup.Csv'])('%s is read as CSV', async (name) => {
    expect(await names(name, '商品名称,sku\n茶,T1\n')).toEqual(['茶']);
  });

  test('a byte-order mark does not hide the first header', async () => {
    expect(await names('a.csv', new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('name\nTea')]))).toEqual([
      'Tea',
    ]);
  });

  test('text in a legacy code page decodes as UTF-8: Chinese headers miss, ASCII ones still match', async () => {
    // "名称,name" and "茶,Tea" in GBK
    const gbk = new Uint8Array([0xc3, 0xfb, 0xb3, 0xc6, 0x2c, 0x6e, 0x61, 0x6d, 0x65, 0x0a, 0xb2, 0xe8, 0x2c, 0x54, 0xb2, 0xe8]);
    const records = await import_file(file('gbk.csv', gbk));
    expect(records.map((r) => r.name)).toEqual(['T\ufffd\ufffd']);
    expect(await names('gbk.csv', new Uint8Array([0xc3, 0xfb, 0xb3, 0xc6, 0x0a, 0xb2, 0xe8]))).toEqual([]);
  });

  test('the column-wins rule holds through the whole file path', async () => {
    expect(await names('a.csv', '名称,name,名称\nA,B,C')).toEqual(['B']);
    expect(await names('a.csv', 'name,名称,名称\nA,B,C\nA,B,')).toEqual(['C']);
  });

  test('rows without a name are dropped and the rest keep their order', async () => {
    expect(await names('a.csv', 'name,barcode\nA,1\n,2\nC,3')).toEqual(['A', 'C']);
  });
});
