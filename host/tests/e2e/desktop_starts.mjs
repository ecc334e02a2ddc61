// Starts of the desktop program (test build) without a driver, as a desktop launcher makes them, and later starts on
// its folder, inside the desktop of scripts/desktop-session: its windows, a window over them, and whether a window
// came to the front. The program is the test file's first argument.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, workbench_drawn } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const program = process.argv[2];
assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);

const TITLE = '^Zarvelle 商家本地商品库$';
export const FOLDER_NAME = 'app.quorvix.merchant';

const ended_at_last = [];

/** Ends every run and window that a test left, once the file's tests are done. */
export async function end_all() {
  await end_open_runs();
  for (const end of ended_at_last) end();
}

/** Has end() called once the file's tests are done. */
export const end_at_last = (end) => ended_at_last.push(end);

const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();

/** The program's windows on the screen (the test build's hidden leader window is not one). */
export async function program_windows() {
  try {
    return (await xdotool('search', '--onlyvisible', '--name', TITLE)).split('\n');
  } catch {
    return [];  // xdotool ends with 1 when it finds none
  }
}

/** The environment to start the program with: a variable given as undefined is left out. */
function without_unset(env) {
  const all = { ...process.env, ...env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete all[name];
  return all;
}

/** Starts the program without a driver, as a desktop launcher does, and waits for its window. */
export async function start(env) {
  const child = spawn(program, [], { env: without_unset(env), stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = once(child, 'exit');
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  ended_at_last.push(() => child.kill());
  const window = await until(
    () => {
      if (child.exitCode !== null) throw new Error(`the program ended with ${child.exitCode}: ${stderr}`);
      return xdotool('search', '--all', '--onlyvisible', '--pid', String(child.pid), '--name', TITLE).catch(() => '');
    },
    { what: `the window of program ${child.pid}` },
  );
  const end = async () => {
    assert.equal(child.exitCode, null, 'the program still runs');
    child.kill();
    await exited;
  };
  return { window, end };
}

/** Runs a command to its end; gives its status and what it wrote. */
export async function run_to_end(command, args, options) {
  try {
    const { stdout, stderr } = await run(command, args, options);
    return { status: 0, stdout, stderr };
  } catch (failure) {
    return { status: failure.code, stdout: failure.stdout, stderr: failure.stderr };
  }
}

/** A later start to its end, with the start-up notification id a launcher would give it. */
export function later_start(env, startup_id) {
  const options = { env: without_unset({ ...env, DESKTOP_STARTUP_ID: startup_id }), timeout: 30000 };
  return run_to_end(program, [], options);
}

/** Another program's window over the whole screen, holding the keyboard: what the running window must come past. */
let covers = 0;
export async function cover() {
  const name = `qmd-cover-${++covers}`;
  const child = spawn('xmessage', ['-name', name, '-geometry', '1600x1000+0+0', 'cover'], { stdio: 'ignore' });
  const exited = once(child, 'exit');
  ended_at_last.push(() => child.kill());
  // Xt programs do not say their pid to the X server; the instance name picks the window out instead.
  const find = () => xdotool('search', '--onlyvisible', '--classname', `^${name}$`).catch(() => '');
  const window = await until(find, { what: 'the covering window' });
  await xdotool('windowfocus', '--sync', window);
  // Gone from the screen before anything searches the windows again: a window that goes in the midst of a search
  // fails it.
  const end = async () => {
    child.kill();
    await exited;
    await until(find, { is: (found) => found === '', what: 'the covering window to go' });
  };
  return { window, end };
}

/** The top-level windows from the top of the stack down. */
async function stacking() {
  const { stdout } = await run('xwininfo', ['-root', '-children']);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map(([, id]) => Number(id));
}

/** Asserts that the program's window is in front of covering: it holds the keyboard and lies above it. */
export async function assert_in_front(window, covering, startup_id) {
  await until(() => xdotool('getwindowfocus'), {
    is: (focused) => focused === window,
    what: `the window ${window} to take the keyboard`,
  });
  const order = await stacking();
  assert.ok(order.indexOf(Number(window)) < order.indexOf(Number(covering)), 'the window lies above the cover');
  // The id went to the window, which ended the launcher's start-up notification with it.
  const { stdout } = await run('xprop', ['-id', window, '_NET_STARTUP_ID']);
  assert.equal(stdout.trim(), `_NET_STARTUP_ID(UTF8_STRING) = "${startup_id}"`);
}

/** Starts the program under the driver and waits for the workbench. */
export async function launch_workbench(env) {
  const started = await launch(program, { env });
  await workbench_drawn(started.session);
  return started;
}

/** Asserts that the next start on the folder lists every one of these saved products. */
export async function assert_listed_at_next_start(env, names) {
  const again = await launch_workbench(env);
  const listed = await again.session.text('.product-list');
  for (const name of names) assert.match(listed, new RegExp(name));
  assert.deepEqual(await again.close(), { status: 0, stdout: '', stderr: '' });
}
