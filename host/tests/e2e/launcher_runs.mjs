// Starts of the desktop program (test build) as a desktop's launcher makes them, without a driver, inside the
// desktop of scripts/desktop-session.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import assert from 'node:assert/strict';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';

const run = promisify(execFile);

// Programs still running, ended when the test file is done.
const running = new Set();

export function end_running() {
  for (const child of running) child.kill();
  running.clear();
}

/** Starts the program and waits for its window, a shown one whose title matches `title`. */
export async function start(program, env, title = '.') {
  const child = spawn(program, [], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const exited = once(child, 'exit');
  running.add(child);
  const find = () =>
    run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(child.pid), '--name', title])
      .then(({ stdout }) => stdout.trim())
      .catch(() => '');  // xdotool ends with 1 when it finds none
  const window = await until(find, { what: `the window of program ${child.pid}` });
  const end = async () => {
    assert.equal(child.exitCode, null, 'the program still runs');
    child.kill();
    await exited;
    running.delete(child);
  };
  return { window, end };
}

/** A later start to its end, with the start-up notification id a launcher would give it. */
export async function later_start(program, env, startup_id) {
  const options = { env: { ...process.env, ...env, DESKTOP_STARTUP_ID: startup_id }, timeout: 30000 };
  try {
    const { stdout, stderr } = await run(program, [], options);
    return { status: 0, stdout, stderr };
  } catch (failure) {
    return { status: failure.code, stdout: failure.stdout, stderr: failure.stderr };
  }
}
