// A sync of a large library over a slow line, in the real program (the test build, under scripts/desktop-session):
// the stub supplier service reads the request at a fixed rate and then answers. Prints the body's size, the rate,
// the outcome on the screen and when it came, and when the service had the whole request. A measurement, not a test.
//   scripts/desktop-session node web/bench/desktop/slow_sync.mjs [test build of quorvix_merchant_desktop]
// SLOW_SYNC_PRODUCTS=n (typical products; 3,973, the most that local storage holds) and SLOW_SYNC_RATE=bytes a
// second (10,000) change the library and the line.
import { existsSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';
import { launch, workbench_drawn } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { start_stub_supplier, SYNC_PATH } from '../../../testkit/stub_supplier.mjs';
import { restart_with } from './page_runs.mjs';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const program = path.resolve(process.argv[2] ?? path.join(repo, 'build/host/quorvix_merchant_desktop_test'));
const count = Number(process.env.SLOW_SYNC_PRODUCTS ?? 3_973);
const rate = Number(process.env.SLOW_SYNC_RATE ?? 10_000);
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);

const load_module = async (file) =>
  (await runnerImport(path.join(repo, 'web', file), { configFile: false, logLevel: 'warn' })).module;
const seconds = (ms) => (ms === undefined ? '—' : `${(ms / 1000).toFixed(1)} s`);

if (!existsSync(program)) throw new Error(`the test build is missing: ${program} (build it first)`);
if (!process.env.QMD_SESSION_DIR) throw new Error('run inside scripts/desktop-session');
const { typical_library } = await load_module('bench/screen/library.ts');
const { is_sendable, to_sync_item } = await load_module('src/supplier/payload.ts');
const { storage_form } = await load_module('src/model/product.ts');
const library = typical_library(count);
const body_bytes = Buffer.byteLength(storage_form({ products: library.filter(is_sendable).map(to_sync_item) }));

const stub = await start_stub_supplier({ port: stub_port });
const data_home = await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'slow-sync-'));
const run = await launch(program, { env: { XDG_DATA_HOME: data_home } });
const { session } = run;
await workbench_drawn(session);
try {
  await restart_with(session, JSON.stringify(library));
  await session.type('input[placeholder="供应商邮箱"]', 'bench@example.test');
  await session.type('input[placeholder="密码"]', 'bench');
  await session.click('.login-form button[type="submit"]');
  await until(async () => (await session.find_all('.session-box')).length > 0, { what: 'the sign-in' });

  stub.script(SYNC_PATH, { read_rate: rate, body: { ok: true, created: count, updated: 0 } });
  const clicked = Date.now();
  await session.click('.primary-action');
  const reading_ms = (body_bytes / rate) * 1000;
  // The button is busy until the outcome is on the screen.
  await until(async () => (await session.text('.primary-action')) === '同步中', { what: 'the busy sync button' });
  await until(async () => (await session.text('.primary-action')) !== '同步中', {
    timeout_ms: reading_ms + 300_000,
    what: 'the outcome of the sync',
  });
  const outcome_ms = Date.now() - clicked;
  const message = await session.text('.status-panel > p');
  // A request given up on may still reach the service: what the system had taken of it goes on down the line.
  const whole = () => stub.requests.find((request) => request.path === SYNC_PATH);
  await until(whole, { timeout_ms: Math.max(reading_ms - outcome_ms, 0) + 30_000 }).catch(() => undefined);
  const received_ms = whole() && whole().received_at - clicked;
  console.log(`program: ${program}`);
  console.log(`${count} typical products, a request body of ${body_bytes} bytes, read by the service at ${rate} bytes/s`);
  console.log(`  outcome on the screen after ${seconds(outcome_ms)}: ${message}`);
  console.log(`  the service had the whole request after ${whole() ? seconds(received_ms) : '— (never, within the wait)'}`);
} finally {
  await run.close();
  await stub.close();
}
