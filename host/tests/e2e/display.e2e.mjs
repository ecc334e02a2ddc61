// The program when its display goes away: the X server it draws on ends while it runs, right after a Save. It must
// end with the fatal report and status 101, never silently.
//   node display.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { end_open_runs, launch, workbench_drawn } from '../../../testkit/program_run.mjs';

const program = process.argv[2];

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');
});

after(end_open_runs);

/** An X server of the test's own, which the test may end; its display name once it is ready. */
async function start_x_server() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let written = '';
    server.stdio[3].on('data', (chunk) => {
      written += chunk;
      if (written.includes('\n')) resolve(`:${written.trim()}`);
    });
    server.once('exit', () => reject(new Error('Xvfb ended before it was ready')));
  });
  return {
    display,
    end: () =>
      new Promise((resolve) => {
        if (server.exitCode !== null || server.signalCode !== null) return resolve();
        server.once('exit', resolve);
        server.kill('SIGKILL');
      }),
  };
}

// Within the second after a Save, while the page is still writing it to local storage.
const AFTER_SAVE_MS = 250;

test('the display ending right after a Save ends the program with the fatal report and 101', async () => {
  const server = await start_x_server();
  try {
    const run = await launch(program, { env: { DISPLAY: server.display } });
    await workbench_drawn(run.session);
    await run.session.type('input[placeholder="家用钳子三件套"]', '显示器消失前的商品');
    await run.session.fill_labelled('拼单基础价', '3');
    await run.session.click('.editor-actions button');
    await new Promise((resolve) => setTimeout(resolve, AFTER_SAVE_MS));
    await server.end();

    const ended = await run.ended();
    assert.equal(ended.status, 101, `status ${ended.status}, standard error: ${JSON.stringify(ended.stderr)}`);
    assert.match(
      ended.stderr,
      new RegExp(
        `^\\nthread '[^']+' \\(\\d+\\) panicked at src/shell/gtk/display_watch\\.cpp:\\d+:\\d+:\\n` +
          `the connection to the display ${server.display} was lost\\n`,
      ),
    );
    assert.equal(ended.stdout, '');
  } finally {
    await server.end();
  }
});
