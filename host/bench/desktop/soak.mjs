// A working session in the real program, as a clerk has one: products added, edited and saved by hand, 500-row CSV
// files imported, the library synced with the supplier service (the stub, on the loopback port the test build's page
// calls) and products deleted, with the library going from about 900 to 2,600 products and back. It counts the
// times the page's web process ended (the line the program writes on standard error each time, and the program's
// ends), and at each start after a close checks that the library is exactly the one stored before it. A benchmark:
// figures only, it never fails on them.
//   scripts/desktop-session node host/bench/desktop/soak.mjs <test build of quorvix_merchant_desktop> [minutes]
// QMD_GPU_PAINTING and the like reach the program from the environment. Run it in a network namespace of its own
// (`unshare -n`) when anything else may use the stub's port.
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { start_stub_supplier } from '../../../testkit/stub_supplier.mjs';
import { launch } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';

const program = process.argv[2];
const minutes = Number(process.argv[3] ?? 25);
const LIBRARY_KEY = 'quorvix:merchant:products';
const CHOOSER = 'input[type=file][accept=".xlsx,.csv"]';
const NAME_BOX = 'input[placeholder="家用钳子三件套"]';
const ENDED_LINE = "the page's web process ended";
const LOW = 900;
const HIGH = 2600;
const IMPORT_ROWS = 500;
// Products added by hand, edited and deleted in each round.
const HAND_WORK = 8;
const STEP_MS = 120_000;

if (!program || !process.env.QMD_SESSION_DIR) throw new Error('usage: scripts/desktop-session node soak.mjs <test build> [minutes]');
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);
const stub = await start_stub_supplier({ port: stub_port });
const data_home = await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'soak-'));
const files_dir = path.join(data_home, 'files');
await mkdir(files_dir);

const began = Date.now();
const elapsed = () => `${((Date.now() - began) / 60000).toFixed(1)} min`;
const log = (text) => console.error(`[soak ${elapsed()}] ${text}`);
const figures = { runs: 0, ended_lines: 0, program_ends: 0, failed_steps: 0, imports: 0, saves: 0, deletes: 0, syncs: 0 };
const ends_at = [];
const checks = [];

// Counts the library's writes to local storage, so that a step can wait for the write it caused.
const WRITE_COUNTER = `
  if (!window.__soak) {
    const library_key = arguments[0];
    window.__soak = { writes: 0 };
    const set_item = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      const result = set_item.call(this, key, value);
      if (key === library_key) window.__soak.writes += 1;
      return result;
    };
  }`;

async function csv_file(round) {
  const name = `soak-${round}.csv`;
  const file = path.join(files_dir, name);
  const lines = ['条码,商品名称,西语名称,基础价,库存'];
  for (let i = 0; i < IMPORT_ROWS; i += 1) {
    const code = 6_900_000_000_000 + round * 1000 + i;
    lines.push(`${code},导入商品 ${round}-${i} 号,Producto ${round}-${i},${(i % 90) / 10 + 1},${i % 300}`);
  }
  await writeFile(file, lines.join('\n') + '\n');
  return { file, name };
}

let run = null;
let session = null;
let round = 0;

const stored_text = () => session.execute('return localStorage.getItem(arguments[0])', [LIBRARY_KEY]);
const stored_count = async () => JSON.parse((await stored_text()) ?? '[]').length;
const message = () => session.text('.status-panel > p');
const message_is = (text) => until(async () => (await message()) === text, { timeout_ms: STEP_MS, what: `the message ${text}` });

async function open_program() {
  run = await launch(program, { env: { XDG_DATA_HOME: data_home } });
  session = run.session;
  figures.runs += 1;
  await until(async () => (await session.find_all('.app-shell')).length > 0, { what: 'the workbench', timeout_ms: STEP_MS });
  await session.execute(WRITE_COUNTER, [LIBRARY_KEY]);
}

/** Closes the program and counts what its standard error says of its web process. */
async function close_program() {
  const ended = await run.close().catch((error) => ({ status: null, stderr: `(close failed: ${error.message})` }));
  note_ends(ended);
  run = null;
}

function note_ends(ended) {
  const lines = ended.stderr.split('\n').filter((line) => line.includes(ENDED_LINE));
  figures.ended_lines += lines.length;
  for (const line of lines) ends_at.push(`${elapsed()}: ${line}`);
  if (ended.status !== 0) {
    figures.program_ends += 1;
    ends_at.push(`${elapsed()}: the program ended with ${ended.status}: ${ended.stderr.trim().split('\n').at(-1)}`);
  }
}

/** Runs one step; a step that fails (a reloaded page, a program that ended) is counted and the session taken up again. */
async function step(what, work) {
  try {
    await work();
  } catch (error) {
    figures.failed_steps += 1;
    log(`${what} failed: ${error.message}`);
    try {
      await until(async () => (await session.find_all('.app-shell')).length > 0, { what: 'the workbench', timeout_ms: 30_000 });
      await session.execute(WRITE_COUNTER, [LIBRARY_KEY]);
    } catch {
      log('the program is gone: starting it again');
      if (run) {
        const ended = await run.ended().catch(() => ({ status: null, stderr: '' }));
        note_ends(ended);
      }
      await open_program();
    }
  }
}

async function sign_in() {
  await session.type('input[placeholder="供应商邮箱"]', 'soak@example.test');
  await session.type('input[placeholder="密码"]', 'correct horse');
  await session.click('.login-form button[type="submit"]');
  await message_is('已登录供应商账号：soak@example.test');
}

/** Imports the file of round `of`: new products for a new round, the same products again for an earlier one. */
async function import_file(of) {
  const { file, name } = await csv_file(of);
  await session.type(CHOOSER, file);
  await message_is(`已从 ${name} 导入 ${IMPORT_ROWS} 个商品。`);
  figures.imports += 1;
}

/** A new product typed in by hand, with its price, and saved. */
async function add_product(label) {
  await session.click('.product-list .icon-button');
  await session.type(NAME_BOX, label);
  await session.fill_labelled('拼单基础价', '19.9');
  await session.click('.editor-actions button');
  await message_is(`已保存本地商品：${label}`);
  figures.saves += 1;
}

/** The product in the list's row `row` opened, renamed and saved. */
async function edit_product(row, label) {
  const rows = await session.find_all('.product-row');
  if (rows.length <= row) return;
  await session.execute('document.querySelectorAll(".product-row")[arguments[0]].click()', [row]);
  await session.fill_labelled('商品名称', label);
  await session.click('.editor-actions button');
  await message_is(`已保存本地商品：${label}`);
  figures.saves += 1;
}

// Clicks Delete up to `arguments[0]` times in the page, each click once the one before it is stored, for at most 20 s
// (WebDriver gives a script 30), and gives how many it stored.
const DELETES = `
  return (async () => {
    const began = performance.now();
    let done = 0;
    while (done < arguments[0] && performance.now() - began < 20000) {
      const before = window.__soak.writes;
      document.querySelector('.editor-actions .danger').click();
      while (window.__soak.writes === before) {
        if (performance.now() - began > 25000) throw new Error("a delete was not stored within the script's 25 s");
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      done += 1;
    }
    return done;
  })();`;

/** Deletes the selected product `count` times over, each once the one before it is stored. */
async function delete_products(count) {
  for (let done = 0; done < count; ) {
    const stored = await session.execute(DELETES, [count - done]);
    done += stored;
    figures.deletes += stored;
  }
}

async function sync_all() {
  await session.click('.primary-action');
  await until(async () => (await message()).startsWith('同步完成'), { timeout_ms: STEP_MS, what: 'the sync to finish' });
  figures.syncs += 1;
}

/** Closes the program after its last write and starts it again: the library must be the one stored before. */
async function restart_check() {
  const before = await stored_text();
  await close_program();
  await open_program();
  const after = await stored_text();
  const count = JSON.parse(after ?? '[]').length;
  const same = before === after;
  checks.push({ at: elapsed(), products: count, same });
  log(`restart check: ${count} products, ${same ? 'exactly as stored' : 'NOT as stored'}`);
}

await open_program();
await step('sign-in', sign_in);
const deadline = began + minutes * 60_000;
let edits = 0;
while (Date.now() < deadline) {
  const count = await stored_count().catch(() => 0);
  if (count + IMPORT_ROWS <= HIGH) {
    round += 1;
    await step('import', () => import_file(round));
    for (let i = 0; i < HAND_WORK; i += 1) await step('add', () => add_product(`手工商品 ${round}-${i}`));
    if (round > 1) await step('import again', () => import_file(round - 1));
    for (let i = 0; i < HAND_WORK; i += 1) await step('edit', () => edit_product(i * 3, `改过的商品 ${round}-${(edits += 1)}`));
    await step('delete', () => delete_products(HAND_WORK));
    await step('sync', sync_all);
    log(`round ${round}: ${await stored_count().catch(() => '?')} products stored`);
  } else {
    await step('restart check', restart_check);
    await step('delete down', async () => delete_products(Math.max(0, (await stored_count()) - LOW)));
    await step('sync', sync_all);
    log(`deleted down to ${await stored_count().catch(() => '?')} products`);
  }
}
await step('restart check', restart_check);
await close_program();
await stub.close();

console.log(`soak of ${elapsed()} with QMD_GPU_PAINTING=${process.env.QMD_GPU_PAINTING ?? '(unset)'}: ${JSON.stringify(figures)}`);
console.log(`web process ends seen on standard error: ${figures.ended_lines}; program ends other than a close: ${figures.program_ends}`);
for (const line of ends_at) console.log(`  ${line}`);
console.log(`restart checks: ${checks.filter((check) => check.same).length} of ${checks.length} exactly as stored`);
for (const check of checks) console.log(`  ${check.at}: ${check.products} products, ${check.same ? 'as stored' : 'NOT as stored'}`);
