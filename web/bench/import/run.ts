import { rm } from 'node:fs/promises';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { launch_browser } from '../../e2e/support/browser';
import { build_import_probe } from '../../e2e/support/import_probe';
import { serve_folder } from '../../e2e/support/static_server';
import { build_screen } from '../support/built_screen';
import { measure_reader } from './reader_alone';
import { sample_files } from './sample_files';
import { measure_screen_import } from './screen_import';

const SIZES = (process.env.IMPORT_BENCH_ROWS ?? '1000,3500,10000,100000').split(',').map(Number);
const FILES_DIR = path.join(tmpdir(), 'quorvix-import-bench');

const WIDTHS = [8, 8, 18, 17, 18, 14, 17];

function line(cells: (string | number)[]): string {
  return cells.map((cell, i) => String(typeof cell === 'number' ? cell.toFixed(0) : cell).padEnd(WIDTHS[i] ?? 0)).join('');
}

const mb = (value: number) => value.toFixed(1);
const long_text = (ms: number) => (ms === 0 ? 'none > 50' : ms.toFixed(0));
const format_of = (name: string) => path.extname(name).slice(1);
// Other work on the machine slows every figure; the load says how far to trust a run.
const load_text = () => `${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

export async function main(): Promise<void> {
  const began = performance.now();
  console.log(`machine load (1-minute average) at the start: ${load_text()}`);
  console.log(`writing sample files into ${FILES_DIR} (kept for later runs)`);
  const files = await sample_files(FILES_DIR, SIZES);
  const [screen_dir, probe_dir] = await Promise.all([build_screen(), build_import_probe()]);
  const [browser, screen, probe] = await Promise.all([launch_browser(), serve_folder(screen_dir), serve_folder(probe_dir)]);
  try {
    console.log(`\nimport through the workbench screen: headless Chromium ${browser.version()}, 1280x820, an empty library for every file`);
    console.log('time: from the file chosen in "导入 Excel / CSV" to the end of the first frame drawn after the status message');
    console.log(line(['format', 'rows', 'to next frame ms', 'longest task ms', 'longest frame ms', 'page heap MB', 'worker heap MB*', 'status message']));
    for (const file of files) {
      const run = await measure_screen_import(browser, screen.origin, file);
      const cells = [run.ms, long_text(run.longest_task_ms), long_text(run.longest_frame_ms), mb(run.page_mb), mb(run.worker_mb)];
      console.log(line([format_of(file.name), file.rows, ...cells, run.message]));
    }

    console.log('\nthe reader alone: import_file from the chooser to the records, on a page without the screen');
    console.log(line(['format', 'rows', 'to records ms', 'longest task ms', 'merge again ms', 'page heap MB', 'worker heap MB*']));
    for (const file of files) {
      const read = await measure_reader(browser, probe.origin, file);
      const cells = [read.ms, long_text(read.longest_task_ms), read.merge_again_ms, mb(read.page_mb), mb(read.worker_mb)];
      console.log(line([format_of(file.name), read.count, ...cells]));
    }

    console.log('\nlongest task: the longest entry of the page\'s \'longtask\' observer (script, or style, layout and paint);');
    console.log('longest frame: the longest \'long-animation-frame\' entry, the longest wait for a new frame;');
    console.log('merge again: merging the records into a library that already holds them all (the same file imported twice);');
    console.log('heap: peaks sampled every 20 ms between tasks; * the largest peak of any one worker (one reads, the others map)');
    console.log(`machine load (1-minute average) at the end: ${load_text()}`);
    console.log(`total run time: ${((performance.now() - began) / 1000).toFixed(0)} s`);
  } finally {
    await browser.close();
    await Promise.all([screen.close(), probe.close()]);
    await Promise.all([screen_dir, probe_dir].map((folder) => rm(folder, { recursive: true, force: true })));
  }
}
