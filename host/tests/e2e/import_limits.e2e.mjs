// The import's file size limit in the real program (test build), driven through WebKitWebDriver inside the desktop of
// scripts/desktop-session: a file over the limit is refused before it is read, and the library stays as it was.
//   node import_limits.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, workbench_drawn } from '../../../testkit/program_run.mjs';

const program = process.argv[2];
const session_dir = process.env.QMD_SESSION_DIR;
const CHOOSER = 'input[type=file][accept=".xlsx,.csv"]';
const LIMIT_BYTES = 16 * 1024 * 1024;
const TOO_LARGE = '文件太大，没有导入：导入的文件不能超过 16 MB。';

after(end_open_runs);

/** A CSV file of one named product, padded with empty lines (which make no rows) up to `size` bytes. */
async function csv_file(name, size) {
  const file = path.join(session_dir, name);
  const bytes = Buffer.alloc(size, '\n');
  bytes.write('商品名称,条码\n新茶,6900000000001\n');
  await writeFile(file, bytes);
  return file;
}

const state = (session) =>
  session.execute(`return {
    message: document.querySelector('.status-panel > p').textContent,
    rows: [...document.querySelectorAll('.product-row strong')].map((name) => name.textContent),
    stored: localStorage.getItem('quorvix:merchant:products'),
    chooser: document.querySelector(${JSON.stringify(CHOOSER)}).value,
  }`);

test('a file over the size limit is refused with the limit named, and the library is kept', async () => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(session_dir, 'run inside scripts/desktop-session');
  const run = await launch(program);
  const { session } = run;
  await workbench_drawn(session);
  await session.fill_labelled('商品名称', '原有商品');
  await session.click('.editor-actions button:not(.danger)');
  await until(() => state(session), { is: (now) => now.rows.includes('原有商品'), what: 'the saved product' });
  const before = await state(session);

  await session.type(CHOOSER, await csv_file('too-large.csv', LIMIT_BYTES + 1));
  const refused = await until(() => state(session), { is: (now) => now.message !== before.message, what: 'the refusal' });
  assert.equal(refused.message, TOO_LARGE);
  assert.deepEqual(refused.rows, ['原有商品']);
  assert.equal(refused.stored, before.stored);
  assert.equal(refused.chooser, '', 'the chooser is cleared, so that the same file can be chosen again');

  // A file of the limit itself is read: the refusal above was the limit's.
  await session.type(CHOOSER, await csv_file('at-limit.csv', LIMIT_BYTES));
  const read = await until(() => state(session), {
    is: (now) => now.message !== TOO_LARGE,
    what: 'the import of a file at the limit',
    timeout_ms: 120_000,
  });
  assert.equal(read.message, '已从 at-limit.csv 导入 1 个商品。');
  assert.deepEqual(read.rows, ['新茶', '原有商品']);
  assert.deepEqual(await run.close(), { status: 0, stdout: '', stderr: '' });
});
