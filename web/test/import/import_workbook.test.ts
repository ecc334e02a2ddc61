import { describe, expect, test } from 'vitest';
import { import_file } from '../../src/import/import_file';
import { identity_key } from '../../src/import/merge';
import { excel_workbook, type Bytes } from './workbook_fixture';

const picked = async (bytes: Promise<Bytes>, name = 'products.xlsx') => import_file(Object.assign(new Blob([await bytes]), { name }));

describe('import_file with workbooks', () => {
  test('a barcode stored as a number, a dated deadline and a rich-text name make one record', async () => {
    const [record] = await picked(
      excel_workbook((sheet) => {
        sheet.addRow(['EAN', '产品 名称', '截止日期', '零售价', '阶梯价格']);
        sheet.addRow([8430000000012, { richText: [{ text: 'Té ' }, { text: 'verde', font: { bold: true } }] }, 45322.75, 9.9, '100=2,5']);
        sheet.getCell('C2').numFmt = 'yyyy-mm-dd hh:mm';
      }),
    );
    expect(record).toMatchObject({ barcode: '8430000000012', name: 'Té verde', deadline: '2024-01-31', base_price: 9.9, retail_price: 9.9 });
    expect(record.price_tiers).toEqual([
      { min_quantity: 100, unit_price: 2 },
      { min_quantity: 5, unit_price: 0 },
    ]);
    expect(identity_key(record)).toBe('barcode:8430000000012');
  });

  test('a name merged down three rows gives three records', async () => {
    const records = await picked(
      excel_workbook((sheet) => {
        sheet.addRow(['名称']);
        sheet.addRow(['Tea']);
        sheet.mergeCells('A2:A4');
      }),
    );
    expect(records.map((r) => r.name)).toEqual(['Tea', 'Tea', 'Tea']);
    expect(new Set(records.map((r) => r.id)).size).toBe(3);
  });

  test('a name header merged over two columns with the names in its left column imports nothing', async () => {
    const records = await picked(
      excel_workbook((sheet) => {
        sheet.addRow(['名称', null, 'sku']);
        sheet.addRow(['Tea', null, 'S1']);
        sheet.mergeCells('A1:B1');
      }),
    );
    expect(records).toEqual([]);
  });
});
