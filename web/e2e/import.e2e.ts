import { afterAll, beforeAll, expect, test } from 'vitest';
import { rm } from 'node:fs/promises';
import ExcelJS from 'exceljs';
import JSZip from 'jszip';
import type { Browser, Page } from 'playwright-core';
import { launch_browser } from './support/browser';
import { build_import_probe } from './support/import_probe';
import { serve_folder, type StaticServer } from './support/static_server';
import type { ProbeOutcome } from './support/import_probe_page/main';

let browser: Browser;
let server: StaticServer;
let folder: string;
beforeAll(async () => {
  folder = await build_import_probe();
  [browser, server] = await Promise.all([launch_browser(), serve_folder(folder)]);
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function workbook(): Promise<Buffer> {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('Products');
  sheet.addRow(['条码', '名称', '截止日期', '阶梯价格']);
  sheet.addRow([8430000000012, { richText: [{ text: '绿' }, { text: '茶', font: { bold: true } }] }, new Date(Date.UTC(2024, 0, 31)), '100=2.5']);
  sheet.addRow([null, 'Cup', null, null]);
  return Buffer.from(await book.xlsx.writeBuffer());
}

/** Picks a file in the probe's import chooser and waits for its outcome; reports the workers the page started. */
async function pick(page: Page, name: string, buffer: Buffer): Promise<{ outcome: ProbeOutcome; workers: number }> {
  let workers = 0;
  page.on('worker', () => (workers += 1));
  const before = await page.evaluate(() => window.probe_outcomes.length);
  await page.setInputFiles('#ours', { name, mimeType: 'application/octet-stream', buffer });
  await page.waitForFunction((n) => window.probe_outcomes.length > n, before);
  const outcome = await page.evaluate(() => window.probe_outcomes.at(-1)!);
  return { outcome, workers };
}

async function probe(): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(server.origin + '/');
  return page;
}

test('a workbook is read and mapped in workers and its records reach the page', async () => {
  const page = await probe();
  const { outcome, workers } = await pick(page, 'products.xlsx', await workbook());
  // One worker reads; at least one more maps, though there are fewer rows than mappers here.
  expect(workers).toBeGreaterThanOrEqual(2);
  expect(outcome).toMatchObject({ ok: true, count: 2 });
  expect(outcome.first[0]).toMatchObject({
    barcode: '8430000000012',
    name: '绿茶',
    deadline: '2024-01-31',
    price_tiers: [{ min_quantity: 100, unit_price: 2.5 }],
    sync_status: 'queued',
  });
  expect(outcome.first[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(outcome.first[1].name).toBe('Cup');
});

test('the reader’s failure text comes back from the worker unchanged', async () => {
  const page = await probe();
  const { outcome } = await pick(page, 'products.txt', Buffer.from('name\nTea\n'));
  expect(outcome).toMatchObject({
    ok: false,
    message: "Can't find end of central directory : is this a zip file ? If it is, see https://stuk.github.io/jszip/documentation/howto/read_zip.html",
  });
  const cut = await pick(page, 'cut.xlsx', (await workbook()).subarray(0, 300));
  expect(cut.outcome.message).toBe("Corrupted zip: can't find end of central directory");
  // The shared strings are read by a helper beside the sheet; their parser's text still comes through.
  const zip = await JSZip.loadAsync(await workbook());
  zip.file('xl/sharedStrings.xml', (await zip.file('xl/sharedStrings.xml')!.async('string')).replace('</sst>', ''));
  const broken = await pick(page, 'broken.xlsx', await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }));
  expect(broken.outcome.message).toMatch(/^\d+:\d+: unclosed tag: sst$/);
});

test('a CSV file with a byte-order mark is read as UTF-8 text', async () => {
  const page = await probe();
  const csv = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('商品名称,产品编号,零售价\n茶,A-1,"12,5"\n')]);
  const { outcome } = await pick(page, 'LIST.CSV', csv);
  expect(outcome).toMatchObject({ ok: true, count: 1 });
  // No quoting: the quoted "12,5" splits at its comma, and the price column keeps "12.
  expect(outcome.first[0]).toMatchObject({ name: '茶', sku: 'A-1', retail_price: 12, base_price: 12 });
});

test('rows dealt out to several mappers come back in row order', async () => {
  const page = await probe();
  const lines = Array.from({ length: 5000 }, (_, i) => `P${i},${i % 3 === 0 ? '' : 'x'}`);
  const { outcome } = await pick(page, 'many.csv', Buffer.from(['名称,描述', ...lines].join('\n')));
  expect(outcome).toMatchObject({ ok: true, count: 5000 });
  const names = await page.evaluate(() => window.probe_names);
  expect(names).toEqual(lines.map((line) => line.split(',')[0]));
});
