// Runs of the page in the program under the driver, for the desktop benchmark: a fresh start from a given library,
// and one import followed from the file chosen to the frame after its message.
import { until } from '../../../testkit/webdriver.mjs';
import { CHOOSER, IMPORT_PROBE } from './probes.mjs';
import { web_memory } from './web_memory.mjs';

const LIBRARY_KEY = 'quorvix:merchant:products';
// A run that takes longer than this is reported as such rather than waited for.
const IMPORT_WAIT_MS = 240_000;

/** Replaces the stored library and loads the page again, so that it starts from that library. */
export async function restart_with(session, library_text) {
  await session.execute(
    'localStorage.clear(); if (arguments[1] !== null) localStorage.setItem(arguments[0], arguments[1]);',
    [LIBRARY_KEY, library_text],
  );
  await session.navigate('quorvix://localhost/');
  await until(async () => (await session.find_all('.app-shell')).length > 0, { what: 'the workbench', timeout_ms: 120_000 });
}

/**
 * Chooses a file in the import chooser and follows the import: the end of the reading (the last records reaching
 * the page), the status message, the frame drawn after it, the longest gap of a 10 ms timer, the web process's memory.
 */
export async function import_run(session, file, { wait_ms = IMPORT_WAIT_MS } = {}) {
  await restart_with(session, null);
  await session.execute(IMPORT_PROBE);
  const memory = await web_memory();
  await session.type(CHOOSER, file.path);
  const began = Date.now();
  let run = null;
  while (Date.now() - began < wait_ms) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    try {
      run = await session.execute('return window.__import ?? null');
    } catch {
      // the page did not answer in time: still busy
    }
    if (run) break;
  }
  const peak_mb = await memory.stop();
  if (!run) return { waited_ms: Date.now() - began, peak_mb };
  return { ...run, peak_mb };
}

