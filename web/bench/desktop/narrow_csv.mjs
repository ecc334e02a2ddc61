// CSV files of short rows, about 40 bytes each (barcode, name, price, stock), as a supplier's stock list holds them:
// 26,000 rows make about 1 MB and 260,000 rows about 10 MB. Written once and kept for later runs.
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

export async function narrow_csv(folder, rows) {
  await mkdir(folder, { recursive: true });
  const name = `stock-${rows}.csv`;
  const file = path.join(folder, name);
  if (!existsSync(file)) {
    const lines = ['条码,商品名称,基础价,库存'];
    for (let i = 1; i <= rows; i += 1) lines.push(`${8_430_000_000_000 + i},绿茶 ${i} 号,${(i % 90) / 10 + 1},${i % 500}`);
    await writeFile(file, lines.join('\n') + '\n');
  }
  return { path: file, name, rows };
}
