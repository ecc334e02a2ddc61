// A sync over a slow line in the real program: the test build against the stub supplier service, which reads the
// request at a fixed rate, so that sending the body alone takes longer than the service's time to answer.
//   node slow_sync.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import path from 'node:path';
import { SYNC_PATH, stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, page_state, workbench_drawn } from '../../../testkit/program_run.mjs';

const program = process.argv[2];
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);
const LIBRARY_KEY = 'quorvix:merchant:products';
const EMAIL = 'supplier@example.test';

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');
});
after(end_open_runs);
const stub = stub_supplier_for_tests({ before, after }, { port: stub_port });

// 1,000 products of about 750 bytes each as sent: read at 5,000 bytes a second, the body takes about 150 s, past
// the 120 s that the service has to answer, and within the sync's limit for it (120 s and 1 s for every 10 KB).
const COUNT = 1_000;
const READ_RATE = 5_000;
const ANSWER_MS = 120_000;

const products = () =>
  Array.from({ length: COUNT }, (_, index) => ({
    id: `slow-${index}`,
    name: `慢线同步商品 ${String(index).padStart(4, '0')}`,
    description: '适合家庭和工作室日常使用的手动工具'.repeat(7),
    barcode: `8430${String(index).padStart(9, '0')}`,
    base_price: 2.5,
    sync_status: 'queued',
  }));

test('a sync whose body a slow line carries for longer than the answer may take completes, every product synced', async () => {
  const run = await launch(program, {
    env: { XDG_DATA_HOME: await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'slow-sync-')) },
  });
  const { session } = run;
  await workbench_drawn(session);
  await session.execute('localStorage.setItem(arguments[0], arguments[1])', [LIBRARY_KEY, JSON.stringify(products())]);
  await session.navigate('quorvix://localhost/');
  await until(() => page_state(session), { is: (page) => page.rows > 0, what: 'the product rows' });
  await session.type('input[placeholder="供应商邮箱"]', EMAIL);
  await session.type('input[placeholder="密码"]', 'correct horse');
  await session.click('.login-form button[type="submit"]');
  await until(() => session.find_all('.session-box'), { is: (boxes) => boxes.length > 0, what: 'the sign-in' });

  stub.script(SYNC_PATH, { read_rate: READ_RATE, body: { ok: true, created: COUNT, updated: 0 } });
  const clicked = Date.now();
  await session.click('.primary-action');
  const message = await until(() => session.text('.status-panel > p'), {
    is: (shown) => /^(同步完成|供应商服务在)/.test(shown),
    timeout_ms: 240_000,
    what: 'the outcome of the sync',
  });
  assert.equal(message, `同步完成：新增 ${COUNT} 个，更新 0 个。`, `after ${Date.now() - clicked} ms`);
  const carried_ms = stub.requests.find((seen) => seen.path === SYNC_PATH).received_at - clicked;
  assert.ok(carried_ms > ANSWER_MS, `the service had the whole body ${carried_ms} ms after the click`);
  const statuses = await session.execute(
    'return [...new Set(JSON.parse(localStorage.getItem(arguments[0])).map((record) => record.sync_status))]',
    [LIBRARY_KEY],
  );
  assert.deepEqual(statuses, ['synced']);
  assert.equal((await run.close()).status, 0);
});
