import ExcelJS from 'exceljs';
import { mkdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';

export const HEADERS = ['条码', '产品编号', '商品名称', '西语名称', '零售价', '成本价', '基础价', '库存', '箱规', '起订量', '截止日期', '阶梯价格'];

/** One product row of 12 cells, as a supplier's price list holds them: numbers as numbers, the deadline as a date. */
function sample_row(i: number): (string | number | Date)[] {
  return [
    8_430_000_000_000 + i,
    `A-${i}`,
    `商品 ${i} 号 绿茶礼盒`,
    `Producto ${i} té verde`,
    Math.round(i * 7.3) / 100 + 1,
    Math.round(i * 3.1) / 100 + 0.5,
    Math.round(i * 5.7) / 100 + 0.8,
    i % 500,
    `${(i % 12) + 1}件/箱`,
    (i % 10) + 1,
    new Date(Date.UTC(2025, i % 12, (i % 28) + 1)),
    `100=${(i % 9) + 1}.5;300=${(i % 7) + 1}.2`,
  ];
}

function csv_cell(value: string | number | Date): string {
  return value instanceof Date ? value.toISOString().slice(0, 10) : String(value);
}

async function exists(file: string): Promise<boolean> {
  return stat(file).then(
    () => true,
    () => false,
  );
}

async function write_xlsx(file: string, rows: number): Promise<void> {
  const book = new ExcelJS.stream.xlsx.WorkbookWriter({ filename: file, useSharedStrings: true, useStyles: true });
  const sheet = book.addWorksheet('商品');
  sheet.addRow(HEADERS).commit();
  for (let i = 1; i <= rows; i += 1) {
    const row = sheet.addRow(sample_row(i));
    row.getCell(11).numFmt = 'yyyy-mm-dd';
    row.commit();
  }
  sheet.commit();
  await book.commit();
}

async function write_csv(file: string, rows: number): Promise<void> {
  const lines = [HEADERS.join(',')];
  for (let i = 1; i <= rows; i += 1) lines.push(sample_row(i).map(csv_cell).join(','));
  await writeFile(file, lines.join('\r\n') + '\r\n');
}

export interface SampleFile {
  path: string;
  name: string;
  rows: number;
}

/** The benchmark's files, written once into `folder` and reused by later runs. */
export async function sample_files(folder: string, sizes: readonly number[]): Promise<SampleFile[]> {
  await mkdir(folder, { recursive: true });
  const files: SampleFile[] = [];
  for (const rows of sizes) {
    for (const [ext, write] of [
      ['xlsx', write_xlsx],
      ['csv', write_csv],
    ] as const) {
      const name = `products-${rows}.${ext}`;
      const file = path.join(folder, name);
      if (!(await exists(file))) await write(file, rows);
      files.push({ path: file, name, rows });
    }
  }
  return files;
}
