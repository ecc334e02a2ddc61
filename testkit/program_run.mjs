// Runs of the desktop program (test build) under WebKitWebDriver, inside the desktop of scripts/desktop-session,
// each keeping what the program wrote and how it ended (through scripts/desktop-record).
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { free_port, new_session, start_driver, until } from './webdriver.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));

// Runs that a failed test left open, ended before the next run starts so that no old window is in the way.
export const open_runs = new Set();

/** Writes what a run that a test left open had written, and its driver's log, into the test's output. */
function report_left_open(program, { stdout, stderr, driver_log }) {
  const lines = (text) => (text === '' ? ' (nothing)' : `\n${text.replace(/^/gm, '#   ')}`);
  console.log(
    `# a run of ${program} was left open, and is ended now. Its standard output:${lines(stdout)}\n` +
      `# its standard error:${lines(stderr)}\n# WebKitWebDriver's log:${lines(driver_log.slice(-4000))}`,
  );
}

export async function end_open_runs() {
  for (const end of open_runs) await end();
  open_runs.clear();
}

/**
 * What the window shows: its address, how far its page has loaded, what is drawn (the workbench, how many product
 * rows), the status message and the start of its text.
 */
export const page_state = (session) =>
  session.execute(`return {
    url: location.href,
    ready: document.readyState,
    drawn: document.getElementById('root')?.childElementCount > 0,
    workbench: document.querySelector('.app-shell') !== null,
    rows: document.querySelectorAll('.product-row').length,
    message: document.querySelector('.status-panel > p')?.textContent ?? null,
    text: document.body?.innerText.slice(0, 200) ?? null,
  }`);

/** Waits until the window shows the workbench. */
export const workbench_drawn = (session, options = {}) =>
  until(() => page_state(session), { is: (page) => page.workbench, what: 'the workbench', ...options });

/**
 * Starts the program under the driver. With `painted_within_ms`, the page's first contentful paint (its root element
 * is empty before the screen is drawn) must come within that long of the start of its navigation, however long the
 * driver took to give a session; without it, gives the run back as soon as the driver holds the window.
 */
export async function launch(program, { env = {}, painted_within_ms } = {}) {
  await end_open_runs();
  const record_dir = await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'run-'));
  const driver = await start_driver({ ...process.env, ...env, QMD_PROGRAM: program, QMD_RECORD_DIR: record_dir });
  const recorded = (name) => readFile(path.join(record_dir, name), 'utf8').catch(() => '');
  const end = async () => {
    report_left_open(program, { stdout: await recorded('stdout'), stderr: await recorded('stderr'), driver_log: driver.log() });
    const pid = path.join(record_dir, 'pid');
    if (existsSync(pid)) {
      try {
        process.kill(Number(await readFile(pid, 'utf8')));
      } catch {
        // already gone
      }
    }
    await driver.stop();
  };
  open_runs.add(end);
  const session = await new_session(driver, path.join(repo, 'scripts', 'desktop-record'));
  if (painted_within_ms !== undefined) {
    const painted = await until(
      () => session.execute("return performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null"),
      { is: (at) => at !== null, what: 'the first contentful paint' },
    );
    if (painted > painted_within_ms)
      throw new Error(`the screen was first painted ${Math.round(painted)} ms after the page's navigation began`);
  }
  /** Waits for the program to end and gives how it ended. */
  const ended = async () => {
    const status_file = path.join(record_dir, 'status');
    await until(async () => ({ ended: existsSync(status_file), stderr: await recorded('stderr') }), {
      is: (seen) => seen.ended,
      what: 'the program to end',
    });
    await driver.stop();
    open_runs.delete(end);
    return { status: Number(await recorded('status')), stdout: await recorded('stdout'), stderr: await recorded('stderr') };
  };
  return {
    session,
    ended,
    /** Closes the window as a user would and gives how the program ended. */
    async close() {
      await session.close();
      return ended();
    },
  };
}

/**
 * Starts the program itself with its inspector server on, for a driver that attaches to it: unlike a session of
 * launch(), which the driver ends with its page, a new session then takes up the same window again.
 */
export async function launch_attached(program, env = {}) {
  await end_open_runs();
  const inspector = `127.0.0.1:${await free_port()}`;
  const child = spawn(program, ['--automation'], {
    env: { ...process.env, ...env, WEBKIT_INSPECTOR_SERVER: inspector },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  let exit;
  child.on('exit', (status, signal) => (exit = { status, signal }));
  const driver = await start_driver(process.env, { target: inspector });
  const end = async () => {
    report_left_open(program, { stdout, stderr, driver_log: driver.log() });
    child.kill();
    await driver.stop();
  };
  open_runs.add(end);
  return {
    pid: child.pid,
    stderr: () => stderr,
    /** A new session on the program's window, once the workbench is drawn in it. */
    async attach() {
      const session = await until(() => new_session(driver, program), { what: 'a session on the running program' });
      await workbench_drawn(session);
      return session;
    },
    /** How the program ended by itself. */
    async ended() {
      const { exit: { status, signal } } = await until(() => ({ exit, stderr }), {
        is: (seen) => seen.exit !== undefined,
        what: 'the program to end',
      });
      await driver.stop();
      open_runs.delete(end);
      return { status, signal, stdout, stderr };
    },
  };
}

/**
 * The pids of the children of process `pid` that run the program `name` (as ps shows it: cut to 15 characters) and
 * have not ended.
 */
export async function children_named(pid, name) {
  const { stdout } = await promisify(execFile)('ps', ['-o', 'pid=,stat=,comm=', '--ppid', String(pid)]).catch(
    (failure) => failure, // ps ends with 1 when there are none
  );
  const rows = stdout.split('\n').map((line) => line.trim().split(/\s+/));
  return rows.filter(([, state, shown]) => shown === name.slice(0, 15) && !state.startsWith('Z')).map(([found]) => Number(found));
}

/** Enters a new product with this name on the workbench and saves it; gives the status message the save ends with. */
export async function save_product(session, name) {
  const message = () => session.text('.status-panel > p');
  await session.click('.product-list .icon-button');
  await session.type('input[placeholder="家用钳子三件套"]', name);
  const before = await message();
  await session.click('.editor-actions button');
  return until(message, { is: (now) => now !== before, what: `the outcome of saving ${name}` });
}
