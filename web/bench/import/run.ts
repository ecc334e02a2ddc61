import ExcelJS from 'exceljs';
import { rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser } from 'playwright-core';
import { launch_browser } from '../../e2e/support/browser';
import { build_import_probe } from '../../e2e/support/import_probe';
import { serve_folder } from '../../e2e/support/static_server';
import { sample_heap } from './heap_sampler';
import type { ProbeOutcome } from './page/main';
import { sample_files, type SampleFile } from './sample_files';

const SIZES = (process.env.IMPORT_BENCH_ROWS ?? '10000,100000').split(',').map(Number);
const FILES_DIR = path.join(tmpdir(), 'quorvix-import-bench');
const MB = 1024 * 1024;

interface Figures {
  ms: number;
  count: number;
  page_mb: number;
  worker_mb: number;
  longest_task_ms: number;
  merge_ms: number;
  failure: string;
}

/** Picks the file in one of the probe's choosers in a fresh page and measures until the records arrive. */
async function measure(browser: Browser, origin: string, file: SampleFile, chooser: '#ours' | '#exceljs'): Promise<Figures> {
  const page = await browser.newPage();
  try {
    await page.goto(origin + '/');
    const cdp = await page.context().newCDPSession(page);
    const sampler = await sample_heap(cdp);
    // Only tasks during the import count, not the page's own start.
    await page.evaluate(() => {
      window.probe_longest_task = 0;
    });
    await page.setInputFiles(chooser, file.path);
    await page.waitForFunction(() => window.probe_outcomes.length > 0, null, { timeout: 600_000, polling: 50 });
    // Long-task entries are delivered after the task that they describe.
    await page.waitForTimeout(250);
    const peaks = await sampler.stop();
    const [outcome, longest] = await page.evaluate(
      () => [window.probe_outcomes[0], window.probe_longest_task] as [ProbeOutcome, number],
    );
    const merge_ms = chooser === '#ours' ? await page.evaluate(() => window.probe_merge_again()) : 0;
    return {
      ms: outcome.ms,
      count: outcome.count,
      page_mb: peaks.page_bytes / MB,
      worker_mb: peaks.worker_bytes / MB,
      longest_task_ms: longest,
      merge_ms,
      failure: outcome.ok ? '' : outcome.message,
    };
  } finally {
    await page.close();
  }
}

/** ExcelJS reads CSV only through Node streams, so its CSV reference runs in Node. */
async function exceljs_csv_ms(file: SampleFile): Promise<number> {
  const start = performance.now();
  await new ExcelJS.Workbook().csv.readFile(file.path);
  return performance.now() - start;
}

function line(cells: (string | number)[]): string {
  return cells.map((cell, i) => String(typeof cell === 'number' ? cell.toFixed(0) : cell).padEnd(i === 0 ? 24 : 14)).join('');
}

function task_text(ms: number): string {
  return ms === 0 ? 'none > 50' : ms.toFixed(0);
}

export async function main(): Promise<void> {
  console.log(`writing sample files into ${FILES_DIR} (kept for later runs)`);
  const files = await sample_files(FILES_DIR, SIZES);
  const folder = await build_import_probe();
  const server = await serve_folder(folder);
  const browser = await launch_browser();
  try {
    console.log(line(['file', 'reader', 'records', 'ms', 'page heap MB', 'worker heap MB*', 'longest task ms']));
    for (const file of files) {
      const ours = await measure(browser, server.origin, file, '#ours');
      if (ours.failure) throw new Error(`${file.name}: ${ours.failure}`);
      console.log(line([file.name, 'import_file', ours.count, ours.ms, ours.page_mb.toFixed(1), ours.worker_mb.toFixed(1), task_text(ours.longest_task_ms)]));
      let reference_ms: number;
      if (file.name.endsWith('.xlsx')) {
        const excel = await measure(browser, server.origin, file, '#exceljs');
        reference_ms = excel.ms;
        console.log(line([file.name, 'ExcelJS', excel.count, excel.ms, excel.page_mb.toFixed(1), '-', task_text(excel.longest_task_ms)]));
      } else {
        reference_ms = await exceljs_csv_ms(file);
        console.log(line([file.name, 'ExcelJS (Node)', file.rows, reference_ms, '-', '-', '-']));
      }
      console.log(`${''.padEnd(24)}speed-up over ExcelJS: ${(reference_ms / ours.ms).toFixed(1)}x`);
      console.log(`${''.padEnd(24)}merging the records into a library that holds them all: ${ours.merge_ms.toFixed(0)} ms`);
    }
    console.log('* the largest peak of any one worker (one reads, the others map)');
  } finally {
    await browser.close();
    await server.close();
    await rm(folder, { recursive: true, force: true });
  }
}
