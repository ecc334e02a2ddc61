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

export async function end_open_runs() {
  for (const end of open_runs) await end();
  open_runs.clear();
}

/**
 * Starts the program under the driver. With `drawn_within_ms`, waits that long for the page's root element to hold
 * something drawn; without it, gives the run back as soon as the driver holds the window.
 */
export async function launch(program, { env = {}, drawn_within_ms } = {}) {
  await end_open_runs();
  const record_dir = await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'run-'));
  const driver = await start_driver({ ...process.env, ...env, QMD_PROGRAM: program, QMD_RECORD_DIR: record_dir });
  const end = async () => {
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
  if (drawn_within_ms !== undefined) {
    await until(async () => session.execute("return document.getElementById('root')?.childElementCount > 0"), {
      timeout_ms: drawn_within_ms,
      what: `the screen to be drawn within ${drawn_within_ms} ms`,
    });
  }
  /** Waits for the program to end and gives how it ended. */
  const ended = async () => {
    const status_file = path.join(record_dir, 'status');
    await until(() => existsSync(status_file), { what: 'the program to end' });
    await driver.stop();
    open_runs.delete(end);
    const read = (name) => readFile(path.join(record_dir, name), 'utf8');
    return { status: Number(await read('status')), stdout: await read('stdout'), stderr: await read('stderr') };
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
      await until(async () => (await session.find_all('.app-shell')).length > 0, { what: 'the workbench' });
      return session;
    },
    /** How the program ended by itself. */
    async ended() {
      const { status, signal } = await until(() => exit, { what: 'the program to end' });
      await driver.stop();
      open_runs.delete(end);
      return { status, signal, stdout, stderr };
    },
  };
}

/** The pid of the child of process `pid` that runs the program `name` (as ps shows it: cut to 15 characters). */
export async function child_named(pid, name) {
  const { stdout } = await promisify(execFile)('ps', ['-o', 'pid=,comm=', '--ppid', String(pid)]);
  const rows = stdout.split('\n').map((line) => line.trim().split(/\s+/));
  const found = rows.find(([, shown]) => shown === name.slice(0, 15));
  return found && Number(found[0]);
}

/** Enters a new product with this name on the workbench and saves it; gives the status message the save ends with. */
export async function save_product(session, name) {
  const message = () => session.text('.status-panel > p');
  await session.click('.product-list .icon-button');
  await session.type('input[placeholder="家用钳子三件套"]', name);
  const before = await message();
  await session.click('.editor-actions button');
  return until(
    async () => {
      const now = await message();
      return now !== before && now;
    },
    { what: `the outcome of saving ${name}` },
  );
}
