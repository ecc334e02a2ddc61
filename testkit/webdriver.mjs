// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the desktop program's own window.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { inspect } from 'node:util';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function free_port() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/** What a read gave, as a line of text. */
function shown(outcome) {
  if (outcome === undefined) return 'nothing';
  if ('error' in outcome) return `the error "${outcome.error?.message ?? outcome.error}"`;
  return inspect(outcome.value, { depth: 6, breakLength: Infinity, maxArrayLength: 40, maxStringLength: 2000 });
}

// How long a wait for something that must come gives it unless told: on a machine with every core busy, the program
// has been seen to take 20 s to draw its first screen and 40 s to paint its first frame.
const WAIT_MS = 60_000;

/**
 * Reads `read` every 100 ms until `is` takes what it gave (by default: anything truthy), and gives that. A read begun
 * before the time is out counts when it answers, which a busy machine can make take long; one that has not answered
 * once the time has passed again is given up on. A wait that fails says what it waited for and what it last saw: a
 * value, the error of a read, or a read that never answered.
 */
export async function until(read, { timeout_ms = WAIT_MS, what = 'the condition', is = Boolean } = {}) {
  const started = Date.now();
  const deadline = started + timeout_ms;
  let last;
  while (Date.now() < deadline) {
    const begun = Date.now();
    let timer;
    const given_up = new Promise((resolve) => (timer = setTimeout(resolve, deadline + timeout_ms - begun)));
    const reading = Promise.resolve()
      .then(read)
      .then(
        (value) => ({ value, taken: is(value) }),
        (error) => ({ error }),
      )
      .catch((error) => ({ error }));
    const outcome = await Promise.race([reading, given_up]);
    clearTimeout(timer);
    if (outcome === undefined) {
      throw new Error(
        `timed out after ${Date.now() - started} ms waiting for ${what}; its last read, begun after ` +
          `${begun - started} ms, never answered (the read before it saw ${shown(last)})`,
      );
    }
    last = outcome;
    if (outcome.taken) return outcome.value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out after ${Date.now() - started} ms waiting for ${what}; last saw ${shown(last)}`);
}

/**
 * Starts WebKitWebDriver with the given environment (which the program it starts inherits). With a target (the
 * address of a running program's inspector server) its sessions drive that program instead of starting one.
 */
export async function start_driver(env, { target } = {}) {
  const port = await free_port();
  const args = [`--port=${port}`, ...(target ? [`--target=${target}`] : [])];
  const child = spawn('WebKitWebDriver', args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  const origin = `http://127.0.0.1:${port}`;
  await until(async () => (await fetch(`${origin}/status`)).ok, { what: 'WebKitWebDriver' });
  return {
    origin,
    log: () => log,
    stop: async () => {
      if (child.exitCode !== null) return;
      child.kill();
      await new Promise((resolve) => child.once('exit', resolve));
    },
  };
}

async function command(origin, method, path, body) {
  const response = await fetch(`${origin}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
  return answer.value;
}

/** A session whose browser is the given program, started with --automation. */
export async function new_session(driver, binary) {
  const value = await command(driver.origin, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        // A script that waits for frames of a busy machine's web view: far beyond the 30 s that WebDriver allows it.
        timeouts: { script: 4 * WAIT_MS },
      },
    },
  });
  const base = `/session/${value.sessionId}`;
  const call = (method, path, body) => command(driver.origin, method, `${base}${path}`, body);
  const find = async (css) => (await call('POST', '/element', { using: 'css selector', value: css }))[ELEMENT];
  const session = {
    url: () => call('GET', '/url'),
    /** Navigates the window as WebDriver does: it returns once the load has ended, or failed. */
    navigate: (url) => call('POST', '/url', { url }),
    execute: (script, args = []) => call('POST', '/execute/sync', { script, args }),
    screenshot: async () => Buffer.from(await call('GET', '/screenshot'), 'base64'),
    find,
    find_all: async (css) =>
      (await call('POST', '/elements', { using: 'css selector', value: css })).map((element) => element[ELEMENT]),
    click: async (css) => call('POST', `/element/${await find(css)}/click`, {}),
    type: async (css, text) => call('POST', `/element/${await find(css)}/value`, { text }),
    /** Replaces what the input inside the label with this caption holds. */
    fill_labelled: async (caption, text) => {
      const element = await call('POST', '/execute/sync', {
        script: "return [...document.querySelectorAll('label')].find((l) => l.textContent.includes(arguments[0])).querySelector('input')",
        args: [caption],
      });
      await call('POST', `/element/${element[ELEMENT]}/clear`, {});
      await call('POST', `/element/${element[ELEMENT]}/value`, { text });
    },
    text: async (css) => call('GET', `/element/${await find(css)}/text`),
    /** Presses and releases each key in turn, as a keyboard does (WebDriver's key values: '\uE028' is the keypad's decimal key). */
    press_keys: (keys) => {
      const strokes = keys.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
      return call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: strokes }] });
    },
    close: () => command(driver.origin, 'DELETE', base),
  };
  return session;
}
