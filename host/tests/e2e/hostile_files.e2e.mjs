// Hostile input through the real program (test build) in the desktop of scripts/desktop-session, driven through
// WebKitWebDriver: a workbook that inflates a thousand times, workbooks whose numbers ask for gigabytes, and supplier
// answers that redirect elsewhere.
//   node hostile_files.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { LOGIN_PATH, SYNC_PATH, stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';
import { hostile_workbooks, white_space_bomb } from '../../../testkit/deflated_zip.mjs';
import { free_port, until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch as launch_program, workbench_drawn } from '../../../testkit/program_run.mjs';

const program = process.argv[2];
const session_dir = process.env.QMD_SESSION_DIR;
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);
const ENDED_WELL = { status: 0, stdout: '', stderr: '' };

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(session_dir, 'run inside scripts/desktop-session');
});
after(end_open_runs);
const hooks = { before, after, before_each: beforeEach };
const stub = stub_supplier_for_tests(hooks, { port: stub_port });
const elsewhere = stub_supplier_for_tests(hooks, { port: 0 });

async function launch() {
  const run = await launch_program(program);
  await workbench_drawn(run.session);
  return run;
}

const status_text = (session) => session.text('.status-panel > p');

/** How many elements on the page match `css`. */
const count = (session, css) => session.execute('return document.querySelectorAll(arguments[0]).length', [css]);

/** Waits for the status message to change from what it was, and gives the new one. */
async function next_status(session, before_text) {
  return until(() => status_text(session), {
    is: (text) => text !== before_text,
    timeout_ms: 60000,
    what: 'a new status message',
  });
}

test('a workbook that inflates a thousand times is refused with our text, and the library stays as it was', async () => {
  // 2 MB that would inflate to 2 GiB.
  const bomb = path.join(session_dir, 'bomb.xlsx');
  await writeFile(bomb, white_space_bomb(2000));
  const run = await launch();
  const { session } = run;
  const before_text = await status_text(session);
  await session.type('.product-list input[type="file"]', bomb);
  const text = await next_status(session, before_text);
  assert.equal(text, '表格文件中的 xl/worksheets/sheet1.xml 解压后超过128 MiB，不像是正常的表格文件，已停止导入。');
  assert.equal((await session.find_all('.product-row')).length, 0);
  assert.deepEqual(await run.close(), ENDED_WELL);
});

test('workbooks whose numbers ask for gigabytes are refused with our texts, and the library stays as it was', async () => {
  const run = await launch();
  const { session } = run;
  await session.fill_labelled('商品名称', '原有商品');
  await session.click('.editor-actions button:not(.danger)');
  await until(() => count(session, '.product-row'), { is: (rows) => rows === 1, what: 'the saved product' });
  const stored = () => session.execute("return localStorage.getItem('quorvix:merchant:products')");
  const stored_before = await stored();
  const refusals = [
    ['a merge from A3 to XFD1048576, with a text in A3', '行数太多，没有导入：导入的文件不能超过 400000 行。'],
    [
      'a cell at column FXSHRXW',
      '表格文件中的单元格位置 FXSHRXW3 超出了工作表的范围（最多 XFD 列、1048576 行），不像是正常的表格文件，已停止导入。',
    ],
    ['a sheet and strings of 64 MiB each, just past the budget', '表格文件的各个部分解压后合计超过 128 MiB，不像是正常的表格文件，已停止导入。'],
  ];
  for (const [i, [name, refusal]] of refusals.entries()) {
    const file = path.join(session_dir, `hostile-${i}.xlsx`);
    await writeFile(file, hostile_workbooks[name]());
    const before_text = await status_text(session);
    await session.type('.product-list input[type="file"]', file);
    assert.equal(await next_status(session, before_text), refusal, name);
    assert.equal((await session.find_all('.product-row')).length, 1, name);
    assert.equal(await stored(), stored_before, name);
  }
  assert.deepEqual(await run.close(), ENDED_WELL);
});

test('a redirected sign-in or sync fails as a lost connection does, and nothing goes to the other address', async () => {
  const run = await launch();
  const { session } = run;
  // What the web view's own fetch fails with when nothing answers at all.
  const transport_text = await session.execute(
    'return fetch(arguments[0], { method: "POST" }).then(() => "", (error) => error.message)',
    [`http://127.0.0.1:${await free_port()}/`],
  );
  assert.notEqual(transport_text, '');

  stub.script(LOGIN_PATH, { status: 307, headers: { Location: elsewhere.origin + LOGIN_PATH } });
  await session.type('input[placeholder="供应商邮箱"]', 'supplier@example.test');
  await session.type('input[placeholder="密码"]', 'secret-pw');
  let before_text = await status_text(session);
  await session.click('.login-form button[type="submit"]');
  assert.equal(await next_status(session, before_text), transport_text);
  assert.equal((await session.find_all('.session-box')).length, 0, 'not signed in');

  // Signed in for real, with an imported product queued, the sync is answered with a redirect.
  await session.click('.login-form button[type="submit"]');
  await until(() => count(session, '.session-box'), { is: (boxes) => boxes > 0, what: 'the signed-in state' });
  const products = path.join(session_dir, 'products.csv');
  await writeFile(products, '商品名称,拼单基础价\n重定向测试商品,3.5\n');
  await session.type('.product-list input[type="file"]', products);
  await until(() => count(session, '.status-dot.queued'), { is: (queued) => queued === 1, what: 'the queued product' });
  stub.script(SYNC_PATH, { status: 302, headers: { Location: elsewhere.origin + SYNC_PATH } });
  before_text = await status_text(session);
  await session.click('.primary-action');
  assert.equal(await next_status(session, before_text), transport_text);
  await until(() => count(session, '.status-dot.error'), { is: (marked) => marked === 1, what: 'the product marked error' });
  assert.equal((await session.find_all('.status-dot.synced')).length, 0);

  assert.deepEqual(stub.requests.map((request) => request.path), [LOGIN_PATH, LOGIN_PATH, SYNC_PATH]);
  assert.deepEqual([elsewhere.requests, elsewhere.preflights], [[], []]);
  assert.deepEqual(await run.close(), ENDED_WELL);
});
