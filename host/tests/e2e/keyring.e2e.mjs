// The desktop program and its keyring end to end: the real executable (test build) in the desktop of
// scripts/desktop-session, whose gnome-keyring has a real unlock prompt (gcr-prompter) on the session's display.
//   node keyring.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync } from 'node:fs';
import { SYNC_PATH, stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, page_state, workbench_drawn } from '../../../testkit/program_run.mjs';
import { press_escape_on, windows_named } from '../../../testkit/x_windows.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);

// The host's time limit for one keyring call, and what a test allows beyond it for a loaded machine.
const KEYRING_LIMIT_MS = 30_000;
const SLACK_MS = 5_000;
const PROMPT_TITLE = 'Unlock Login Keyring';
const KEYRING_TEXT = '无法从系统密钥环读取登录令牌，请重新登录后再同步。';
// The throw-away password of the keyring that scripts/desktop-session makes.
const KEYRING_PASSWORD = 'qmd-test-keyring';

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');
});
after(end_open_runs);
const stub = stub_supplier_for_tests({ before, after }, { port: stub_port });

let next_request_id = 1_000_000;

/**
 * Hands the bridge a request as the page does, with `detail` the request's JSON text (less its id), and gives an
 * object whose `reply()` waits for the bridge's answer.
 */
async function send_request(session, detail) {
  const id = next_request_id++;
  await session.execute(
    `const [id, detail] = arguments;
     window.qmd_test_replies ??= {};
     document.addEventListener('quorvix:bridge-reply', (event) => {
       const reply = JSON.parse(event.detail);
       if (reply.id === id) window.qmd_test_replies[id] = reply;
     });
     document.dispatchEvent(new CustomEvent('quorvix:bridge-request', { detail }));`,
    [id, `{"id":${id},${detail.slice(1)}`],
  );
  const sent = Date.now();
  return {
    async reply(timeout_ms = KEYRING_LIMIT_MS + SLACK_MS) {
      const reply = await until(() => session.execute('return window.qmd_test_replies?.[arguments[0]] ?? null', [id]), {
        timeout_ms,
        what: `the answer to ${detail.slice(0, 80)}`,
      });
      return { ...reply, after_ms: Date.now() - sent };
    },
  };
}

async function ask(session, command, payload = {}) {
  return (await send_request(session, JSON.stringify({ cmd: command, payload }))).reply();
}

/** The token that the unlocked keyring holds under the program's schema, or null. */
async function keyring_token() {
  const { stdout } = await run('secret-tool', [
    'lookup', 'xdg:schema', 'app.quorvix.merchant.SupplierToken', 'entry', 'supplier-session',
  ]).catch((failure) => failure);
  return stdout === '' ? null : stdout;
}

const prompt_windows = () => windows_named(PROMPT_TITLE);

async function lock_login_keyring() {
  await run('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
    '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']",
  ]);
}

/**
 * Answers every open unlock prompt with Escape, as a user who cancels it, until none is open. A prompt may close
 * between being found and the key press, so a press that fails is left to the next round.
 */
async function cancel_prompts() {
  await until(
    async () => {
      const open = await prompt_windows();
      for (const window of open) await press_escape_on(window).catch(() => {});
      return open;
    },
    { is: (open) => open.length === 0, what: 'the unlock prompts to close' },
  );
}

test('a bridge request the host does not carry out is refused, and the keyring keeps the older token', async () => {
  const older = 'qmd-e2e-older-token';
  const run_ = await launch(program);
  const { session } = run_;
  await workbench_drawn(session);
  const stored = await ask(session, 'store_token', { token: older });
  assert.equal(stored.ok, true, JSON.stringify(stored));
  const store = (payload) => JSON.stringify({ cmd: 'store_token', payload });
  for (const { what, detail, error } of [
    { what: 'arguments that are not an object', detail: store('qmd-e2e-newer'), error: /must be an object/ },
    // JSON.stringify would write a lone surrogate just so: the escape, which the bridge reads back as one.
    {
      what: 'a lone surrogate',
      detail: '{"cmd":"store_token","payload":{"token":"qmd-e2e-\\ud800"}}',
      error: /lone surrogate/,
    },
    { what: 'a token over the limit', detail: store({ token: 't'.repeat(20_000) }), error: /larger than 16384 bytes/ },
    {
      what: 'a message over the limit',
      detail: store({ token: 'qmd-e2e-newer', pad: ' '.repeat(70_000) }),
      error: /larger than 65536 bytes/,
    },
  ]) {
    const reply = await (await send_request(session, detail)).reply();
    assert.equal(reply.ok, false, `${what}: ${JSON.stringify(reply)}`);
    assert.match(reply.error, error, what);
  }
  assert.equal(await keyring_token(), older);
  assert.equal((await ask(session, 'read_token')).value, older);
  assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
});

describe('with a stored sign-in and the login keyring locked at start', () => {
  const EMAIL = 'locked-supplier@example.test';
  const LOCKED_TOKEN = 'qmd-e2e-locked-token';

  before(async () => {
    const run_ = await launch(program);
    await workbench_drawn(run_.session);
    // A session as the page stores it (its token in the keyring) and one product that a sync would send.
    const session = { email: EMAIL, expires_at: '2030-01-01T00:00:00.000Z' };
    const products = [{ id: 'qmd-e2e-locked', name: '锁定密钥环测试商品', base_price: 9.5 }];
    await run_.session.execute(
      `localStorage.setItem('quorvix:merchant:session', arguments[0]);
       localStorage.setItem('quorvix:merchant:products', arguments[1]);`,
      [JSON.stringify(session), JSON.stringify(products)],
    );
    assert.equal((await ask(run_.session, 'store_token', { token: LOCKED_TOKEN })).ok, true);
    assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
  });

  test('the screen is drawn at once, and a sync says why it cannot go before sending anything', async () => {
    await lock_login_keyring();
    stub.reset();
    // Painted within the keyring's time limit of the page's start: a screen that waited on the unlock prompt could be
    // painted only after the refusal, which comes that long after the page asked for the token, at the earliest.
    const run_ = await launch(program, { painted_within_ms: KEYRING_LIMIT_MS });
    try {
      const { session } = run_;
      assert.match(await session.text('.session-box'), new RegExp(EMAIL.replaceAll('.', '\\.')));
      await session.click('.primary-action');
      // The token read waits on the unlock prompt, if the keyring shows one; the user cancels it.
      await until(
        async () => {
          await cancel_prompts();
          return session.text('.status-panel');
        },
        {
          is: (status) => status.includes(KEYRING_TEXT),
          timeout_ms: KEYRING_LIMIT_MS + SLACK_MS,
          what: 'the sync to say why it cannot go',
        },
      );
      const sync_requests = [...stub.requests, ...stub.preflights].filter((request) => request.path === SYNC_PATH);
      assert.deepEqual(sync_requests, []);
      assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
    } finally {
      await end_open_runs();
      await cancel_prompts();
    }
  });

  test('a token read waiting on the unlock prompt is refused in time, and the prompt still counts', async () => {
    await lock_login_keyring();
    const run_ = await launch(program);
    try {
      const { session } = run_;
      await until(() => page_state(session), { is: (page) => page.ready === 'complete', what: 'the page to load' });
      const waiting = await send_request(session, '{"cmd":"read_token","payload":{}}');
      const [prompt] = await until(prompt_windows, { is: (open) => open.length > 0, what: 'the unlock prompt' });
      const refused = await waiting.reply(KEYRING_LIMIT_MS + SLACK_MS);
      assert.equal(refused.ok, false, JSON.stringify(refused));
      assert.match(refused.error, /did not answer in time/);
      assert.ok(refused.after_ms <= KEYRING_LIMIT_MS + SLACK_MS, `answered after ${refused.after_ms} ms`);

      // The prompt stays for the user; once it is answered, the calls that follow read the token.
      assert.deepEqual(await prompt_windows(), [prompt]);
      await run('xdotool', ['windowfocus', '--sync', prompt]);
      await run('xdotool', ['type', '--delay', '20', KEYRING_PASSWORD]);
      await run('xdotool', ['key', 'Return']);
      const read = await ask(session, 'read_token');
      assert.equal(read.ok, true, JSON.stringify(read));
      assert.equal(read.value, LOCKED_TOKEN);

      // A prompt the user cancels leaves the keyring locked: a refusal, never "no token".
      await lock_login_keyring();
      const cancelled = await send_request(session, '{"cmd":"read_token","payload":{}}');
      await until(prompt_windows, { is: (open) => open.length > 0, what: 'the second unlock prompt' });
      await cancel_prompts();
      const reply = await cancelled.reply();
      assert.equal(reply.ok, false, JSON.stringify(reply));
      assert.match(reply.error, /locked/);
      assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
    } finally {
      await end_open_runs();
      await cancel_prompts();
    }
  });
});
