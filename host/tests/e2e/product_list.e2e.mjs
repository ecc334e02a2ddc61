// The product list of a large library in the real program: what scrolling shows, what a click selects, and where
// the selection stands after an import and a save.
//   node product_list.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, page_state, workbench_drawn } from '../../../testkit/program_run.mjs';

const program = process.argv[2];
const LIBRARY_KEY = 'quorvix:merchant:products';

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');
});
after(end_open_runs);

const products = (count) =>
  Array.from({ length: count }, (_, index) => ({
    id: `list-${index}`,
    name: `商品 ${String(index).padStart(5, '0')}`,
    barcode: `8430${String(index).padStart(9, '0')}`,
    base_price: index / 10,
    sync_status: 'synced',
  }));

/** Starts the program with `library` stored, drawn. */
async function start_with(library) {
  const run = await launch(program);
  await workbench_drawn(run.session);
  await run.session.execute('localStorage.setItem(arguments[0], arguments[1])', [LIBRARY_KEY, JSON.stringify(library)]);
  await run.session.navigate('quorvix://localhost/');
  await until(() => page_state(run.session), { is: (page) => page.rows > 0, what: 'the product rows' });
  return run;
}

/** Scrolls the list to `where` ('end', 'top', 'middle') and waits until two frames have been drawn. */
const scroll_list = (session, where) =>
  session.execute(
    `const list = document.querySelector('.product-scroll');
     list.scrollTop = { top: 0, middle: list.scrollHeight / 2, end: list.scrollHeight }[arguments[0]];
     return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(list.scrollTop))));`,
    [where],
  );

/**
 * What the list shows: the names of the rows inside its viewport, the active row's name, and whether the drawn rows
 * are the stored library's records at their places, in order (name, status and barcode as stored).
 */
const list_view = (session) =>
  session.execute(
    `const list = document.querySelector('.product-scroll');
     const frame = list.getBoundingClientRect();
     const rows = [...list.querySelectorAll('.product-row')];
     const name = (row) => row.querySelector('strong').textContent;
     const records = JSON.parse(localStorage.getItem(arguments[0]));
     const stored = records.map((record) => record.name);
     const first = stored.indexOf(name(rows[0]));
     const shows = (row, record) =>
       record !== undefined && name(row) === record.name && row.querySelector('.status-dot').classList.contains(record.sync_status) &&
       row.querySelector('small').textContent.includes(record.barcode);
     return {
       visible: rows.filter((row) => { const box = row.getBoundingClientRect(); return box.bottom > frame.top && box.top < frame.bottom; }).map(name),
       active: [...list.querySelectorAll('.product-row.active')].map(name),
       in_place: first >= 0 && rows.every((row, index) => shows(row, records[first + index])),
       drawn: rows.length,
       stored_first: stored[0],
       scroll_top: list.scrollTop,
     };`,
    [LIBRARY_KEY],
  );

test('scrolling to the end shows the last product, and a click on it selects it', async () => {
  const library = products(3500);
  const run = await start_with(library);
  const { session } = run;
  const last = library.at(-1).name;
  await scroll_list(session, 'end');
  const view = await list_view(session);
  assert.equal(view.visible.at(-1), last);
  assert.ok(view.in_place, 'the drawn rows are the library records at their places');
  assert.ok(view.drawn < 100, `${view.drawn} rows drawn for a list that shows about ten`);

  await session.click('.product-scroll > button:last-of-type');
  await until(() => list_view(session), { is: (view) => view.active[0] === last, what: 'the last row marked active' });
  assert.equal(await session.text('.editor-panel h2'), last);
  assert.deepEqual(await run.close(), { status: 0, stdout: '', stderr: '' });
});

test('after an import of many rows, the top of the list shows the first record selected', async () => {
  const run = await start_with(products(300));
  const { session } = run;
  await scroll_list(session, 'end');
  const rows = Array.from({ length: 2000 }, (_, index) => `8440${String(index).padStart(9, '0')},导入商品 ${index},${index % 50}.5`);
  const file = path.join(process.env.QMD_SESSION_DIR, 'many-products.csv');
  await writeFile(file, ['条码,商品名称,拼单基础价', ...rows].join('\n'));
  await session.type('input[accept=".xlsx,.csv"]', file);
  await until(() => session.text('.status-panel > p'), {
    is: (said) => said.includes('导入 2000 个商品'),
    timeout_ms: 120_000,
    what: 'the import message',
  });

  await scroll_list(session, 'top');
  const view = await list_view(session);
  assert.equal(view.visible[0], view.stored_first);
  assert.deepEqual(view.active, [view.stored_first]);
  assert.ok(view.in_place, 'the drawn rows are the library records at their places');
  assert.deepEqual(await run.close(), { status: 0, stdout: '', stderr: '' });
});

test('after a save the saved row is active, among its neighbours, and the list stays where it was', async () => {
  const run = await start_with(products(3500));
  const { session } = run;
  await scroll_list(session, 'middle');
  const chosen = (await list_view(session)).visible[3];
  await session.execute(
    `[...document.querySelectorAll('.product-row')].find((row) => row.querySelector('strong').textContent === arguments[0]).click()`,
    [chosen],
  );
  const before_save = await list_view(session);
  assert.deepEqual(before_save.active, [chosen]);

  const renamed = `${chosen} 已改名`;
  await session.fill_labelled('商品名称', renamed);
  await session.click('.editor-actions button');
  await until(() => list_view(session), {
    is: (view) => view.active[0] === renamed,
    what: 'the saved row marked active',
  });
  const after_save = await list_view(session);
  assert.ok(after_save.in_place, 'the drawn rows are the library records at their places');
  assert.equal(after_save.scroll_top, before_save.scroll_top);
  assert.deepEqual(after_save.visible, before_save.visible.map((name) => (name === chosen ? renamed : name)));
  assert.deepEqual(await run.close(), { status: 0, stdout: '', stderr: '' });
});
