// @vitest-environment node
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { LOGIN_PATH, SYNC_PATH, stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';

const stub = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach });

function post(path: string, body: string, headers: Record<string, string> = {}, signal?: AbortSignal) {
  return fetch(stub.origin + path, { method: 'POST', body, headers, signal });
}

describe('stub supplier service', () => {
  test('records method, path, raw headers in order and the parsed body', async () => {
    await post(LOGIN_PATH, '{"email":"a@b.example","password":"pw"}', { 'X-First': '1', 'Content-Type': 'application/json' });
    await post(SYNC_PATH, 'not json', { Authorization: 'Bearer t' });
    const [login, sync] = stub.requests;
    expect(login).toMatchObject({ method: 'POST', path: LOGIN_PATH, body: { email: 'a@b.example', password: 'pw' } });
    const names = login.headers.map(([name]) => name.toLowerCase());
    expect(names.indexOf('x-first')).toBeLessThan(names.indexOf('content-type'));
    expect(sync).toMatchObject({ body_text: 'not json', body: undefined });
  });

  test('default answers: a session for the e-mail, the product count, a refusal without a token', async () => {
    const login = await (await post(LOGIN_PATH, '{"email":"a@b.example","password":"pw"}')).json();
    expect(login).toMatchObject({ ok: true, session: { email: 'a@b.example' } });
    expect(login.session.access_token).toMatch(/^stub-token-/);
    expect(Number.isNaN(Date.parse(login.session.expires_at))).toBe(false);

    const synced = await post(SYNC_PATH, '{"products":[{},{}]}', { Authorization: `Bearer ${login.session.access_token}` });
    expect([synced.status, await synced.json()]).toEqual([200, { ok: true, created: 2, updated: 0 }]);
    for (const authorization of [undefined, 'Bearer ', 'Basic abc']) {
      const refused = await post(SYNC_PATH, '{"products":[]}', authorization ? { Authorization: authorization } : {});
      expect(refused.status).toBe(401);
    }
    expect((await post('/elsewhere', '')).status).toBe(404);
  });

  test('scripted answers are used in order per path, then the default returns', async () => {
    stub.script(LOGIN_PATH, { status: 500, body: 'plain failure' });
    stub.script(LOGIN_PATH, { status: 201, body: { ok: true, session: 's' }, headers: { 'X-Extra': 'yes' } });
    stub.script(SYNC_PATH, { body: undefined });

    const first = await post(LOGIN_PATH, '{}');
    expect([first.status, await first.text()]).toEqual([500, 'plain failure']);
    const second = await post(LOGIN_PATH, '{}');
    expect([second.status, second.headers.get('x-extra'), await second.json()]).toEqual([201, 'yes', { ok: true, session: 's' }]);
    const third = await (await post(LOGIN_PATH, '{"email":"e"}')).json();
    expect(third.session.email).toBe('e');
    const empty = await post(SYNC_PATH, '{}');
    expect([empty.status, await empty.text()]).toEqual([200, '']);
  });

  test('a delayed answer waits; a hang-up fails the transport', async () => {
    stub.script(SYNC_PATH, { delay_ms: 150, body: { ok: true } });
    const started = Date.now();
    await post(SYNC_PATH, '{}');
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);

    stub.script(SYNC_PATH, { hang_up: true });
    await expect(post(SYNC_PATH, '{}')).rejects.toThrow();
  });

  test('a paced request is read whole at its rate, and only that request', async () => {
    stub.script(SYNC_PATH, { read_rate: 100_000, body: { ok: true } });
    const body = `{"products":"${'a'.repeat(200_000)}"}`;
    const sent = Date.now();
    const answer = await post(SYNC_PATH, body);
    expect(await answer.json()).toEqual({ ok: true });
    await post(SYNC_PATH, body);
    const [paced, plain] = stub.requests;
    expect(paced.body_text).toBe(body);
    expect(paced.received_at - sent).toBeGreaterThanOrEqual(1_950);
    expect(plain.received_at - plain.started_at).toBeLessThan(1_950);
  });

  test('a held request gets no answer, or only its head, and the record tells when the client gave up', async () => {
    stub.script(LOGIN_PATH, { hold: true });
    stub.script(SYNC_PATH, { hold: 'body', status: 202 });
    const login = new AbortController();
    const outcome = post(LOGIN_PATH, '{}', {}, login.signal).then(() => 'answered', () => 'aborted');
    const sync = new AbortController();
    const head = await post(SYNC_PATH, '{}', {}, sync.signal);
    expect(head.status).toBe(202);
    const body = head.text().then(() => 'read', () => 'aborted');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(stub.requests.map((request) => request.closed_by_client)).toEqual([undefined, undefined]);

    login.abort();
    sync.abort();
    expect([await outcome, await body]).toEqual(['aborted', 'aborted']);
    await vi.waitFor(() => expect(stub.requests.map((request) => request.closed_by_client)).toEqual([true, true]), { timeout: 10_000 });
  });

  test('CORS: the Origin is echoed, preflights are answered 204 and kept apart', async () => {
    const preflight = await fetch(stub.origin + SYNC_PATH, {
      method: 'OPTIONS',
      headers: { Origin: 'http://page.example', 'Access-Control-Request-Method': 'POST' },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe('http://page.example');
    expect(preflight.headers.get('access-control-allow-methods')).toBe('POST, OPTIONS');
    expect(preflight.headers.get('access-control-allow-headers')).toBe('Authorization, Content-Type');
    expect(stub.preflights.map((r) => r.method)).toEqual(['OPTIONS']);
    expect(stub.requests).toEqual([]);

    const answer = await post(SYNC_PATH, '{}', { Origin: 'http://page.example', Authorization: 'Bearer t' });
    expect(answer.headers.get('access-control-allow-origin')).toBe('http://page.example');

    stub.script(SYNC_PATH, { cors: false, body: { ok: true } });
    const bare = await post(SYNC_PATH, '{}', { Origin: 'http://page.example' });
    expect(bare.headers.get('access-control-allow-origin')).toBeNull();
  });

  test('reset forgets requests and queued answers', async () => {
    stub.script(LOGIN_PATH, { status: 418 });
    await post(SYNC_PATH, '{}');
    stub.reset();
    expect([stub.requests, stub.preflights]).toEqual([[], []]);
    expect((await post(LOGIN_PATH, '{}')).status).toBe(200);
  });
});

describe('stub supplier service as a program', () => {
  test('announces its origin, logs each answer, and never a password or token', async () => {
    const script = fileURLToPath(new URL('../../../testkit/stub_supplier.mjs', import.meta.url));
    const child = spawn(process.execPath, [script, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.setEncoding('utf8').on('data', (chunk: string) => { output += chunk; });
    try {
      while (!/listening on (\S+)/.test(output)) await once(child.stdout, 'data');
      const origin = /listening on (\S+)/.exec(output)![1];
      const login = await fetch(origin + LOGIN_PATH, { method: 'POST', body: '{"email":"a@b.example","password":"secret-pw"}' });
      const { session } = await login.json();
      await fetch(origin + SYNC_PATH, { method: 'POST', body: '{"products":[]}', headers: { Authorization: `Bearer ${session.access_token}` } });
      while (!output.includes(`POST ${SYNC_PATH} -> 200`)) await once(child.stdout, 'data');
      expect(output).toContain(`POST ${LOGIN_PATH} -> 200`);
      expect(output).not.toContain('secret-pw');
      expect(output).not.toContain(session.access_token);
    } finally {
      child.kill('SIGTERM');
    }
    const [code] = await once(child, 'exit');
    expect(code).toBe(0);
  });
});
