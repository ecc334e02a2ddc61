// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the desktop program's own window.
import { spawn } from 'node:child_process';
import net from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function free_port() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export async function until(check, { timeout_ms = 15000, what = 'the condition' } = {}) {
  const deadline = Date.now() + timeout_ms;
  let last_error;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last_error = error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}${last_error ? `: ${last_error.message}` : ''}`);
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
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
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
