// What the web view of the real program (the test build, under scripts/desktop-session) reports of a request body's
// progress: an XMLHttpRequest from quorvix://localhost posts a body to the stub supplier service on 127.0.0.1, which
// reads it at a fixed rate. Prints when the upload's progress events said how much was sent, and when the service
// had read it all. A measurement, not a test.
//   scripts/desktop-session node web/bench/desktop/upload_progress.mjs [test build] [body bytes] [bytes a second]
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, workbench_drawn } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { start_stub_supplier, SYNC_PATH } from '../../../testkit/stub_supplier.mjs';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const program = path.resolve(process.argv[2] ?? path.join(repo, 'build/host/quorvix_merchant_desktop_test'));
const bytes = Number(process.argv[3] ?? 3_000_000);
const rate = Number(process.argv[4] ?? 40_000);
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);

if (!existsSync(program)) throw new Error(`the test build is missing: ${program} (build it first)`);
if (!process.env.QMD_SESSION_DIR) throw new Error('run inside scripts/desktop-session');
const stub = await start_stub_supplier({ port: stub_port });
stub.script(SYNC_PATH, { read_rate: rate, body: { ok: true } });
const run = await launch(program);
await workbench_drawn(run.session);
try {
  // The page's clock and the service's differ in origin only: both are read here against the moment of sending.
  const sent = Date.now();
  await run.session.execute(
    `const [url, size] = arguments;
     const started = performance.now();
     const seen = (window.upload_seen = { events: [], done: false });
     const note = (kind) => (event) => seen.events.push([kind, performance.now() - started, event.loaded]);
     const request = new XMLHttpRequest();
     request.upload.onprogress = note('upload progress');
     request.upload.onload = note('upload done');
     request.onload = request.onerror = (event) => {
       note('answer ' + event.type)(event);
       seen.done = true;
     };
     request.open('POST', url);
     request.setRequestHeader('Content-Type', 'application/json');
     request.send(JSON.stringify({ products: 'x'.repeat(size) }));`,
    [stub.origin + SYNC_PATH, bytes],
  );
  const seen = await until(
    async () => {
      const found = await run.session.execute('return window.upload_seen');
      return found.done && found;
    },
    { timeout_ms: (bytes / rate) * 1000 + 60_000, what: 'the answer' },
  );
  const progress = seen.events.filter(([kind]) => kind === 'upload progress');
  const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(`program: ${program}`);
  console.log(`a body of ${bytes} bytes, read by the service at ${rate} bytes/s`);
  console.log(`  upload progress events: ${progress.length}, the first at ${seconds(progress[0]?.[1] ?? NaN)}`);
  for (const [kind, at, loaded] of seen.events.filter(([kind]) => kind !== 'upload progress'))
    console.log(`  ${kind} at ${seconds(at)}${loaded === undefined ? '' : `, ${loaded} bytes`}`);
  const [request] = stub.requests;
  console.log(`  the service had read the whole body at ${request ? seconds(request.received_at - sent) : '—'}`);
} finally {
  await run.close();
  await stub.close();
}
