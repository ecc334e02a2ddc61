// Entry of `npm run bench:desktop`: the screen's goals measured in the real program (the test build, in WebKitGTK)
// inside the desktop of scripts/desktop-session, driven through WebKitWebDriver. Figures only, never a pass or fail.
//   scripts/desktop-session node web/bench/desktop/run.mjs [test build of quorvix_merchant_desktop]
import { existsSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';
import { launch } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { narrow_csv } from './narrow_csv.mjs';
import { import_run, restart_with } from './page_runs.mjs';
import { NEXT_FRAME_PROBE } from './probes.mjs';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const program = path.resolve(process.argv[2] ?? path.join(repo, 'build/host/quorvix_merchant_desktop_test'));
const FILES_DIR = path.join(tmpdir(), 'quorvix-import-bench');
const STARTS = 9;
const KEYSTROKES = 30;
// The 3,500-row import runs several times: the frame after its message varies by tens of ms from run to run.
const SMALL_IMPORTS = 5;

const load_module = async (file) =>
  (await runnerImport(path.join(repo, 'web', file), { configFile: false, logLevel: 'warn' })).module;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => (value === null ? '—' : `${value.toFixed(0)} ms`);
const progress = (what) => console.error(`[bench] ${what}`);
const load_text = () => `${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`;

/** The web view's first contentful paint after each of a few starts: the first frame that shows the screen. */
async function first_drawings(session, library_text) {
  const times = [];
  for (let i = 0; i < STARTS; i += 1) {
    await restart_with(session, library_text);
    const paint = await until(
      () => session.execute("return performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null"),
      { what: 'the first contentful paint' },
    );
    times.push(paint);
  }
  return median(times);
}

/** Keys typed into the name box, each from its event's time to the end of the frame that shows it. */
async function keystrokes(session) {
  await session.execute(NEXT_FRAME_PROBE);
  await session.execute(
    "[...document.querySelectorAll('label.field')].find((l) => l.textContent.includes('商品名称')).querySelector('input').dataset.bench = 'name'",
  );
  for (let i = 0; i < KEYSTROKES; i += 1) await session.type('[data-bench=name]', 'a');
  const frames = await until(
    async () => {
      const found = await session.execute('return window.__frames');
      return found.length >= KEYSTROKES && found;
    },
    { what: 'the frames after the keys' },
  );
  return median(frames);
}

/**
 * Of several runs of one import: the run whose frame after the message, counted from the end of the reading, is the
 * median, with the longest gap of all runs.
 */
function median_run(runs) {
  const after_read = (run) => (run.message === undefined || run.read_ms === null ? Infinity : run.frame_ms - run.read_ms);
  const middle = [...runs].sort((a, b) => after_read(a) - after_read(b))[Math.floor(runs.length / 2)];
  return { ...middle, longest_gap_ms: Math.max(...runs.map((run) => run.longest_gap_ms ?? Infinity)) };
}

function figure(what, value, goal, ok) {
  console.log(`  ${what.padEnd(64)}${value.padEnd(26)}${goal.padEnd(22)}${ok === null ? '' : ok ? 'met' : 'NOT met'}`);
}

function import_lines(label, run) {
  if (run.message === undefined) {
    console.log(`  ${label}: no message after ${(run.waited_ms / 1000).toFixed(0)} s; web process peak ${run.peak_mb.toFixed(0)} MiB`);
    return;
  }
  const store = run.store_began_ms === null ? 'no write' : `write ${ms(run.store_began_ms)} to ${ms(run.store_ended_ms)}`;
  console.log(
    `  ${label}: reading ${ms(run.read_ms)}, ${store}, message ${ms(run.message_ms)}, frame after it ` +
      `${ms(run.frame_ms)}, longest gap ${ms(run.longest_gap_ms)}, web process peak ${run.peak_mb.toFixed(0)} MiB`,
  );
  console.log(`    message: ${run.message}`);
}

async function main() {
  if (!existsSync(program)) throw new Error(`the test build is missing: ${program} (build it first)`);
  if (!process.env.QMD_SESSION_DIR) throw new Error('run inside scripts/desktop-session');
  console.log(`program: ${program}`);
  console.log(`machine load (1-minute average) at the start: ${load_text()}`);
  const { sample_files } = await load_module('bench/import/sample_files.ts');
  const { typical_library } = await load_module('bench/screen/library.ts');
  const [xlsx_3500] = await sample_files(FILES_DIR, [3500]);
  const csv_26k = await narrow_csv(FILES_DIR, 26_000);
  const csv_260k = await narrow_csv(FILES_DIR, 260_000);
  const stored = (count) => JSON.stringify(typical_library(count));

  const run_ = await launch(program);
  const { session } = run_;
  // Ended from outside, the run still closes the program it started.
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => void run_.close().finally(() => process.exit(130)));
  try {
    await until(async () => (await session.find_all('.app-shell')).length > 0, { what: 'the workbench' });
    progress('first drawings');
    const draw_one = await first_drawings(session, stored(1));
    const draw_many = await first_drawings(session, stored(3500));
    progress('keystrokes');
    await restart_with(session, null);
    const key_empty = await keystrokes(session);
    await restart_with(session, stored(3500));
    const key_many = await keystrokes(session);
    progress('imports');
    const smalls = [];
    for (let i = 0; i < SMALL_IMPORTS; i += 1) {
      smalls.push(await import_run(session, xlsx_3500));
      progress(`3,500 rows: ${JSON.stringify(smalls.at(-1))}`);
    }
    const small = median_run(smalls);
    const middle = await import_run(session, csv_26k);
    progress(`26,000 rows: ${JSON.stringify(middle)}`);
    const large = await import_run(session, csv_260k);

    console.log(`\nthe real program in WebKitGTK under scripts/desktop-session (Xvfb 1600x1000, software drawing)`);
    console.log(`  ${'goal'.padEnd(64)}${'figure'.padEnd(26)}${'target'.padEnd(22)}`);
    const key_ratio = key_many / key_empty;
    figure('keystroke to next frame, 3,500 products vs empty', `${ms(key_many)} / ${ms(key_empty)} = ${key_ratio.toFixed(2)}×`, '≤ 1.2×', key_ratio <= 1.2);
    const draw_ratio = draw_many / draw_one;
    figure('first drawing, 3,500 stored vs one', `${ms(draw_many)} / ${ms(draw_one)} = ${draw_ratio.toFixed(2)}×`, '≤ 1.3×', draw_ratio <= 1.3);
    if (small.message !== undefined) {
      figure('import 3,500 rows (.xlsx, 12 columns): longest gap of a 10 ms timer', ms(small.longest_gap_ms), '≤ 150 ms', small.longest_gap_ms <= 150);
      const after_read = small.read_ms === null ? null : small.frame_ms - small.read_ms;
      figure('  frame after the message, after the reading alone', ms(after_read), '≤ 150 ms', after_read === null ? null : after_read <= 150);
    }
    if (middle.message !== undefined) {
      figure('26,000-row CSV (1 MB): time to its message', ms(middle.message_ms), '≤ 5000 ms', middle.message_ms <= 5000);
      figure('  longest gap of a 10 ms timer', ms(middle.longest_gap_ms), '≤ 500 ms', middle.longest_gap_ms <= 500);
    }
    if (large.message !== undefined) figure('260,000-row CSV (10 MB): time to its message', ms(large.message_ms), '≤ 30000 ms', large.message_ms <= 30000);
    figure('  peak web-process memory (/proc VmHWM)', `${large.peak_mb.toFixed(0)} MiB`, '< 1536 MiB', large.peak_mb < 1536);

    console.log('\nimports, each into an empty library, times from the file chosen:');
    import_lines(`3,500-row .xlsx, the median of ${SMALL_IMPORTS} runs (longest gap: of all)`, small);
    import_lines('26,000-row CSV', middle);
    import_lines('260,000-row CSV', large);
    const growth_kib = ((large.peak_mb - middle.peak_mb) * 1024) / (csv_260k.rows - csv_26k.rows);
    console.log(`  web process growth per imported row, from 26,000 to 260,000 rows: ${growth_kib.toFixed(2)} KiB`);
    console.log('\nreading: until the last records reach the page; frame after it: the end of the first frame drawn after the');
    console.log(`status message; first drawing: the median first contentful paint of ${STARTS} starts; keystroke: the median of ${KEYSTROKES} keys`);
    console.log(`machine load (1-minute average) at the end: ${load_text()}`);
  } finally {
    // A figure taken across an end of the web process (the program loads the page again) is not the screen's own.
    const ended = await run_.close().catch(() => undefined);
    const ends = ended?.stderr.split('\n').filter((line) => line.includes("the page's web process ended")).length;
    if (ends !== undefined) console.log(`the page's web process ended ${ends} times during the run`);
  }
}

await main();
