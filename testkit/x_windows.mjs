// Windows on the session's X display, found and closed through xdotool as a user would.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * The ids of the mapped windows whose title is `name`. A window is named before it is mapped, and
 * until then takes neither the focus nor a key: one found that early would swallow what the test sends it.
 */
export async function windows_named(name) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]).catch(() => ({ stdout: '' }));
  return stdout.trim().split('\n').filter(Boolean);
}

/** The first mapped window whose title is `name`, or undefined. */
export async function window_named(name) {
  return (await windows_named(name))[0];
}

/**
 * Presses Escape on the window as a user would: the pointer on it (without a window manager the keyboard follows the
 * pointer) and a real key press, never an event sent to the window itself, since a window that closes on the press is
 * gone before the release, and an event sent to a window that is gone fails with BadWindow. The focus is left as it
 * was for the tests that follow.
 */
export async function press_escape_on(window) {
  await run('xdotool', ['mousemove', '--window', window, '--sync', '20', '20', 'key', 'Escape']);
}
