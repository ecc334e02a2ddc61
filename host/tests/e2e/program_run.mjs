// Runs of the desktop program (test build) under WebKitWebDriver, inside the desktop of scripts/desktop-session,
// each keeping what the program wrote and how it ended (through scripts/desktop-record).
import { existsSync } from 'node:fs';
import { mkdtemp, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { new_session, start_driver, until } from './webdriver.mjs';

const repo = fileURLToPath(new URL('../../..', import.meta.url));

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
