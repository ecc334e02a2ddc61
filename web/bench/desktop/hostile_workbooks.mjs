// Workbooks that ask for far more than they hold, imported in the real program (the test build, in WebKitGTK) inside
// the desktop of scripts/desktop-session: for each, the time from the file chosen to its status message, the web
// process's peak memory and the message. Figures only, never a pass or fail.
//   scripts/desktop-session node web/bench/desktop/hostile_workbooks.mjs [test build of quorvix_merchant_desktop]
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { hostile_workbooks } from '../../../testkit/deflated_zip.mjs';
import { import_run } from './page_runs.mjs';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const program = path.resolve(process.argv[2] ?? path.join(repo, 'build/host/quorvix_merchant_desktop_test'));
const FILES_DIR = path.join(tmpdir(), 'quorvix-hostile-workbooks');
// A run that has not ended by then is reported as such: the goal is 60 s.
const WAIT_MS = 90_000;

async function main() {
  if (!existsSync(program)) throw new Error(`the test build is missing: ${program} (build it first)`);
  if (!process.env.QMD_SESSION_DIR) throw new Error('run inside scripts/desktop-session');
  await mkdir(FILES_DIR, { recursive: true });
  console.log(`program: ${program}`);
  console.log(`${'workbook'.padEnd(58)}${'size'.padEnd(10)}${'to its message'.padEnd(16)}${'peak'.padEnd(10)}message`);
  for (const [name, make] of Object.entries(hostile_workbooks)) {
    const bytes = make();
    const file = { path: path.join(FILES_DIR, `${name.replace(/[^\w]+/g, '_')}.xlsx`) };
    await writeFile(file.path, bytes);
    // A fresh program for each, so that what one leaves behind does not weigh on the next.
    const run = await launch(program);
    try {
      await until(async () => (await run.session.find_all('.app-shell')).length > 0, { what: 'the workbench' });
      const outcome = await import_run(run.session, file, { wait_ms: WAIT_MS });
      const time = outcome.message === undefined ? `none in ${(outcome.waited_ms / 1000).toFixed(0)} s` : `${(outcome.message_ms / 1000).toFixed(1)} s`;
      const size = `${(bytes.length / 1024).toFixed(0)} KB`;
      console.log(`${name.padEnd(58)}${size.padEnd(10)}${time.padEnd(16)}${`${outcome.peak_mb.toFixed(0)} MiB`.padEnd(10)}${outcome.message ?? ''}`);
    } finally {
      await run.close().catch(() => undefined);
    }
  }
}

await main();
