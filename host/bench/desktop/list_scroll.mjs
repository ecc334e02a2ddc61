// The product list's cost in the real program (test build, WebKitGTK), printed as figures, never a pass or fail:
// a keystroke in the editor to the end of the next frame with a large library against an empty one, the first
// drawing with a large stored library against one product, and the blank stretches seen while the list scrolls.
//   scripts/desktop-session node host/bench/desktop/list_scroll.mjs <build>/host/quorvix_merchant_desktop_test
// LIST_BENCH_PRODUCTS=n changes the large library's size (3500).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { promisify } from 'node:util';
import { launch, workbench_drawn } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';

const program = process.argv[2];
assert.ok(program && existsSync(program), `the program to measure is missing: ${program}`);
assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');

const run_command = promisify(execFile);
const LIBRARY_KEY = 'quorvix:merchant:products';
const LARGE = Number(process.env.LIST_BENCH_PRODUCTS || 3500);
const KEYSTROKES = 40;
const DRAWINGS = 15;
const SPEEDS = [1000, 3000, 6000];
const WHEEL_NOTCHES_PER_SECOND = [10, 25];

/** Products as a supplier keeps them: Chinese and Spanish names, a barcode, three price tiers. */
const products = (count) =>
  Array.from({ length: count }, (_, index) => ({
    id: `bench-${index}`,
    name: `不锈钢厨房收纳置物架 ${index}`,
    spanish_name: `Estantería de cocina de acero inoxidable ${index}`,
    barcode: `8430${String(index).padStart(9, '0')}`,
    product_number: `KIT-RACK-${index}`,
    sku: `KIT-RACK-${index}`,
    base_price: 10 + (index % 90) / 10,
    retail_price: 19.95,
    cost_price: 8.4,
    stock: index % 400,
    case_pack: '12件/箱',
    price_tiers: [
      { min_quantity: 1, unit_price: 12.5 },
      { min_quantity: 48, unit_price: 11.2 },
      { min_quantity: 240, unit_price: 9.9 },
    ],
    sync_status: ['draft', 'queued', 'synced'][index % 3],
  }));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

async function store_and_reload(session, library) {
  await session.execute('localStorage.setItem(arguments[0], arguments[1])', [LIBRARY_KEY, JSON.stringify(library)]);
  await session.navigate('quorvix://localhost/');
  await until(async () => (await session.find_all('.editor-panel')).length > 0, { what: 'the workbench' });
}

/**
 * The first contentful paint of a fresh load, which for this page is the first drawing of the whole screen. The load
 * starts from a blank page, as the program's start does: leaving a page that holds a large library costs the next
 * load's first drawing tens of milliseconds that no start pays.
 */
async function first_drawing(session) {
  await session.navigate('about:blank');
  await session.navigate('quorvix://localhost/');
  return session.execute(
    `return new Promise((done) => {
       const look = () => {
         const [paint] = performance.getEntriesByName('first-contentful-paint');
         if (paint) done(paint.startTime); else setTimeout(look, 20);
       };
       look();
     });`,
  );
}

/** Each keystroke typed into the name box, from its keydown to a task after the next frame. */
async function keystrokes(session) {
  await session.execute(
    `window.list_bench_keys = [];
     const box = document.querySelector('input[placeholder="家用钳子三件套"]');
     box.addEventListener('keydown', () => {
       const start = performance.now();
       requestAnimationFrame(() => setTimeout(() => window.list_bench_keys.push(performance.now() - start), 0));
     }, { capture: true });`,
  );
  for (let index = 0; index < KEYSTROKES; index += 1) await session.type('input[placeholder="家用钳子三件套"]', 'x');
  const times = await session.execute('return window.list_bench_keys');
  return times.slice(5); // the first ones warm up
}

/**
 * Watches the list from its top for at most 8 s or until its end, once a frame, as the web view paints it: how much
 * of the viewport no row covers. With a speed, each frame first moves the scroll position itself, after the frame's
 * scroll event, so that the rows catch up one frame late: the worst case. Without one, `scroll` moves it.
 */
async function watch_scrolling(session, speed, scroll = async () => {}) {
  await session.execute(
    `const list = document.querySelector('.product-scroll');
     list.scrollTop = 0;
     const speed = arguments[0];
     window.list_bench_scroll = null;
     let frames = 0, blank_frames = 0, worst = 0, last = 0;
     const begun = performance.now();
     const step = (now) => {
       if (speed > 0) list.scrollTop += Math.max(1, Math.round((speed * (now - last)) / 1000));
       last = now;
       const frame = list.getBoundingClientRect();
       const top = frame.top + list.clientTop;
       const bottom = top + list.clientHeight;
       let covered = top;
       let blank = 0;
       for (const row of list.querySelectorAll('.product-row')) {
         const box = row.getBoundingClientRect();
         if (box.bottom <= covered || box.top >= bottom) continue;
         // The 8 px gap below each row is part of the drawing, not a blank stretch.
         if (box.top > covered + 8) blank += box.top - covered;
         covered = Math.max(covered, box.bottom);
       }
       // Below the last row stand its gap and the list's 14 px padding.
       if (covered + 22 < bottom) blank += bottom - covered;
       frames += 1;
       if (blank > 0) blank_frames += 1;
       worst = Math.max(worst, blank);
       const at_end = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
       const seconds = (now - begun) / 1000;
       if (at_end || seconds > 8) window.list_bench_scroll = { frames, blank_frames, worst, at_end, seconds, speed: list.scrollTop / seconds };
       else requestAnimationFrame(step);
     };
     requestAnimationFrame((now) => { last = now; requestAnimationFrame(step); });`,
    [speed],
  );
  await scroll();
  return until(() => session.execute('return window.list_bench_scroll'), { timeout_ms: 60_000, what: 'the scroll run' });
}

/** Real wheel notches over the list, `per_second` of them, through the X server. */
async function wheel(session, per_second) {
  const { stdout } = await run_command('xdotool', ['search', '--name', '^Zarvelle 商家本地商品库$']);
  const window_id = stdout.trim().split('\n')[0];
  const [x, y] = await session.execute(
    `const box = document.querySelector('.product-scroll').getBoundingClientRect();
     return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`,
  );
  const notches = per_second * 8;
  await run_command('xdotool', ['mousemove', '--window', window_id, String(x), String(y), 'click', '--repeat', String(notches), '--delay', String(Math.round(1000 / per_second)), '5']);
}

const run = await launch(program);
const { session } = run;
await workbench_drawn(session);
const large = products(LARGE);
const one = products(1);

const drawings = { one: [], large: [] };
for (let index = 0; index < DRAWINGS; index += 1) {
  await store_and_reload(session, one);
  drawings.one.push(await first_drawing(session));
  await store_and_reload(session, large);
  drawings.large.push(await first_drawing(session));
}

// Two rounds each, taken in turns, so that a busy moment of the machine weighs on both.
const typed_empty = [];
const typed_large = [];
for (let round = 0; round < 2; round += 1) {
  await store_and_reload(session, []);
  typed_empty.push(...(await keystrokes(session)));
  await store_and_reload(session, large);
  typed_large.push(...(await keystrokes(session)));
}

await store_and_reload(session, large);
const scrolls = [];
for (const speed of SPEEDS) scrolls.push({ how: `stepped at ${speed} px/s`, ...(await watch_scrolling(session, speed)) });
for (const notches of WHEEL_NOTCHES_PER_SECOND)
  scrolls.push({ how: `${notches} wheel notches/s`, ...(await watch_scrolling(session, 0, () => wheel(session, notches))) });
await run.close();

const first_one = median(drawings.one);
const first_large = median(drawings.large);
const key_empty = median(typed_empty);
const key_large = median(typed_large);
console.log(`first drawing, 1 stored product:        ${ms(first_one)} (median of ${DRAWINGS})`);
console.log(`first drawing, ${LARGE} stored products: ${ms(first_large)}  ratio ${(first_large / first_one).toFixed(2)}`);
console.log(`keystroke to next frame, empty library:  ${ms(key_empty)} (median of ${typed_empty.length})`);
console.log(`keystroke to next frame, ${LARGE} products: ${ms(key_large)}  ratio ${(key_large / key_empty).toFixed(2)}`);
for (const { how, frames, blank_frames, worst, at_end, seconds, speed } of scrolls)
  console.log(
    `scrolling ${how}: ${speed.toFixed(0)} px/s, ${frames} frames in ${seconds.toFixed(1)} s${at_end ? ' to the end' : ''}, ` +
      `${blank_frames} with a blank stretch, the largest ${worst.toFixed(0)} px`,
  );
