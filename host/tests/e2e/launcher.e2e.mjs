// The program as a desktop's launcher meets it, end to end: the real executable (test build) in the desktop of
// scripts/desktop-session. Its window's class ties it to the desktop entry, and a later start with any start-up
// notification id ends at once.
//   node launcher.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';
import { end_running, later_start, start } from './launcher_runs.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const session_dir = process.env.QMD_SESSION_DIR;
assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
assert.ok(session_dir, 'run inside scripts/desktop-session');

// The application identifier: the desktop entry's name (app.quorvix.merchant.desktop) and its StartupWMClass.
const IDENTIFIER = 'app.quorvix.merchant';

after(end_running);

const xprop = async (window, property) => (await run('xprop', ['-id', window, property])).stdout.trim();

test('the window carries the application identifier as its class, and a later start ends with 0 whatever the length of its start-up id', async () => {
  const env = { XDG_DATA_HOME: await mkdtemp(path.join(session_dir, 'launcher-')) };
  const first = await start(program, env);
  assert.equal(await xprop(first.window, 'WM_CLASS'), `WM_CLASS(STRING) = "${IDENTIFIER}", "${IDENTIFIER}"`);

  // Launchers' ids are short; the longest one handed on to the window is 1,023 characters, and a window brought to the
  // front without one has none.
  const id_of = (length) => `launcher-${'x'.repeat(length - '_TIME0'.length - 'launcher-'.length)}_TIME0`;
  const starts = [
    { id: id_of(1023), shown: `_NET_STARTUP_ID(UTF8_STRING) = "${id_of(1023)}"` },
    { id: id_of(1024), shown: '_NET_STARTUP_ID:  not found.' },
    { id: id_of(5000), shown: '_NET_STARTUP_ID:  not found.' },
  ];
  for (const { id, shown } of starts) {
    assert.deepEqual(await later_start(program, env, id), { status: 0, stdout: '', stderr: '' }, `an id of ${id.length}`);
    await until(() => xprop(first.window, '_NET_STARTUP_ID'), {
      is: (now) => now === shown,
      what: `the window's start-up id after a start with an id of ${id.length}`,
    });
  }
  await first.end();
});
