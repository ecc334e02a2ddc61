// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { LOGIN_PATH, SYNC_PATH, stub_supplier_for_tests, type StubAnswer } from '../../../testkit/stub_supplier.mjs';
import { normalize_product, type ProductRecord } from '../../src/model/product';
import {
  LOGIN_FAILED,
  LOGIN_TIME_LIMIT_MS,
  no_answer_text,
  NOTHING_TO_SYNC,
  SESSION_WITHOUT_TOKEN,
  SYNC_FAILED,
  supplier_login,
  sync_products,
} from '../../src/supplier/client';

// The client reads its base URL from a build-time constant; here it follows the stub, wherever that listens.
const target = vi.hoisted(() => ({ origin: '' }));
vi.mock('../../src/supplier/base_url', () => ({
  get SUPPLIER_BASE_URL() {
    return target.origin;
  },
}));

const stub = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach });
beforeEach(() => {
  target.origin = stub.origin;
});

const SESSION = { email: 'shop@example.com', access_token: 'tok-1', expires_at: '2027-01-01T00:00:00Z' };

function product(patch: Record<string, unknown>): ProductRecord {
  return normalize_product({ base_price: 1, ...patch });
}

async function failure_of(work: Promise<unknown>): Promise<string> {
  const error = await work.then(
    () => { throw new Error('expected a failure'); },
    (reason: unknown) => reason,
  );
  expect(error).toBeInstanceOf(Error);
  return (error as Error).message;
}

function header_pairs(index = 0): [string, string][] {
  return stub.requests[index].headers;
}

describe('supplier_login', () => {
  test('posts the e-mail and password as compact JSON with only a JSON content type', async () => {
    await supplier_login('店铺@example.com', 'p"w ');
    expect(stub.requests).toHaveLength(1);
    const [request] = stub.requests;
    expect([request.method, request.path]).toEqual(['POST', LOGIN_PATH]);
    expect(request.body_text).toBe('{"email":"店铺@example.com","password":"p\\"w "}');
    const names = header_pairs().map(([name]) => name.toLowerCase());
    expect(header_pairs().find(([name]) => name.toLowerCase() === 'content-type')?.[1]).toBe('application/json');
    expect(names).not.toContain('authorization');
    expect(names).not.toContain('cookie');
  });

  test('empty texts are sent as they stand', async () => {
    await supplier_login('', '');
    expect(stub.requests[0].body_text).toBe('{"email":"","password":""}');
  });

  test.each<[string, StubAnswer, unknown]>([
    ['an object session, whole', { body: { ok: true, session: { ...SESSION, role: 'supplier' }, other: 1 } }, { ...SESSION, role: 'supplier' }],
    ['a session that is not an object', { body: { ok: true, session: 'opaque' } }, 'opaque'],
    ['ok given as the text false', { body: { ok: 'false', session: SESSION } }, SESSION],
    ['any 2xx status', { status: 201, body: { ok: 1, session: SESSION } }, SESSION],
  ])('succeeds with %s', async (_name, answer, session) => {
    stub.script(LOGIN_PATH, answer);
    expect(await supplier_login('a@b.example', 'pw')).toEqual(session);
  });

  test.each<[string, StubAnswer, string]>([
    ['401 despite ok and a session', { status: 401, body: { ok: true, session: SESSION } }, LOGIN_FAILED],
    ['401 with an error text', { status: 401, body: { ok: true, session: SESSION, error: '密码错误' } }, '密码错误'],
    ['200 without a session', { body: { ok: true } }, LOGIN_FAILED],
    ['200 without a session, with an error', { body: { ok: true, error: '账号未激活' } }, '账号未激活'],
    ['a session that counts as false', { body: { ok: true, session: '' } }, LOGIN_FAILED],
    ['ok false', { body: { ok: false, session: SESSION, error: 'E' } }, 'E'],
    ['a body that is not JSON', { body: '<html>502</html>' }, LOGIN_FAILED],
    ['JSON null', { body: 'null' }, LOGIN_FAILED],
    ['a JSON list', { body: '[{"ok":true,"session":"s"}]' }, LOGIN_FAILED],
    ['an empty body', { status: 500 }, LOGIN_FAILED],
    ['only an errors list', { status: 400, body: { errors: [{ message: '不读' }] } }, LOGIN_FAILED],
    ['an error that is a number', { status: 400, body: { error: 42 } }, LOGIN_FAILED],
    ['an error that is an object', { status: 400, body: { error: { message: 'x' } } }, LOGIN_FAILED],
    ['an error of spaces', { status: 400, body: { error: ' ' } }, ' '],
    ['a body that cannot be decoded', { body: '{"ok":true,"session":"s"}', headers: { 'Content-Encoding': 'gzip' } }, LOGIN_FAILED],
  ])('fails on %s', async (_name, answer, text) => {
    stub.script(LOGIN_PATH, answer);
    expect(await failure_of(supplier_login('a@b.example', 'pw'))).toBe(text);
  });

  test('a transport failure passes the transport text on unchanged', async () => {
    await stub.while_stopped(async () => {
      let transport = '';
      await fetch(target.origin).catch((error: Error) => { transport = error.message; });
      expect(transport).not.toBe('');
      expect(await failure_of(supplier_login('a@b.example', 'pw'))).toBe(transport);
    });
  });
});

describe('sync_products', () => {
  const library = [
    product({ id: 'a', name: '一', sync_status: 'draft' }),
    product({ id: 'b', name: '', sync_status: 'queued' }),
    product({ id: 'c', name: '三', base_price: 0, sync_status: 'queued' }),
    product({ id: 'd', name: '四', sync_status: 'synced' }),
    product({ id: 'e', name: ' ', sync_status: 'error' }),
  ];

  test('sends every sendable record in one request, in library order, with the bearer token before the content type', async () => {
    await sync_products(SESSION, library);
    expect(stub.requests).toHaveLength(1);
    const [request] = stub.requests;
    expect([request.method, request.path]).toEqual(['POST', SYNC_PATH]);
    const ours = header_pairs().filter(([name]) => ['authorization', 'content-type'].includes(name.toLowerCase()));
    expect(ours).toEqual([
      ['Authorization', 'Bearer tok-1'],
      ['Content-Type', 'application/json'],
    ]);
    const body = request.body as { products: { client_product_id: string }[] };
    expect(Object.keys(body)).toEqual(['products']);
    expect(body.products.map((item) => item.client_product_id)).toEqual(['a', 'd', 'e']);
    expect(request.body_text).toContain('"name":"一"');
  });

  test('nothing sendable fails before any request', async () => {
    const unsendable = [product({ name: '' }), product({ name: 'x', base_price: 0, retail_price: 9 }), product({ name: 'y', base_price: -1 })];
    for (const list of [[], unsendable]) {
      expect(await failure_of(sync_products(SESSION, list))).toBe(NOTHING_TO_SYNC);
    }
    expect(stub.requests).toEqual([]);
  });

  test.each<[string, unknown]>([
    ['an object without a token', { email: 'a@b.example' }],
    ['a null token', { ...SESSION, access_token: null }],
    ['an empty token', { ...SESSION, access_token: '' }],
    ['a token that is not a text', { ...SESSION, access_token: 7 }],
    ['a session that is not an object', 'opaque'],
  ])('a session with %s fails before any request', async (_name, session) => {
    expect(await failure_of(sync_products(session, library))).toBe(SESSION_WITHOUT_TOKEN);
    expect(stub.requests).toEqual([]);
  });

  test.each<[string, StubAnswer, Record<string, unknown>]>([
    ['ok with counts', { body: { ok: true, created: 2, updated: 1, extra: [1] } }, { ok: true, created: 2, updated: 1, extra: [1] }],
    ['ok without counts', { body: { ok: true } }, { ok: true }],
    ['any 2xx with ok as a text', { status: 202, body: { ok: 'yes', created: null } }, { ok: 'yes', created: null }],
  ])('succeeds with %s, giving the whole answer', async (_name, answer, result) => {
    stub.script(SYNC_PATH, answer);
    expect(await sync_products(SESSION, library)).toEqual(result);
  });

  test.each<[string, StubAnswer, string]>([
    ['the first message before the error', { status: 422, body: { errors: [{ message: '条码重复' }, { message: '第二条' }], error: 'E' } }, '条码重复'],
    ['an empty errors list, then the error', { status: 422, body: { errors: [], error: '价格无效' } }, '价格无效'],
    ['an empty message and an empty error', { status: 422, body: { errors: [{ message: '' }], error: '' } }, SYNC_FAILED],
    ['a first element that is not an object', { status: 422, body: { errors: ['文本', { message: 'later' }], error: 'E' } }, 'E'],
    ['a first element without a message', { status: 422, body: { errors: [{}, { message: 'later' }] } }, SYNC_FAILED],
    ['errors that are not a list', { status: 422, body: { errors: { message: 'not a list' }, error: 'E' } }, 'E'],
    ['a message that is a number', { status: 422, body: { errors: [{ message: 42 }], error: 'E' } }, 'E'],
    ['a message and an error that are objects', { status: 422, body: { errors: [{ message: { a: 1 } }], error: ['x'] } }, SYNC_FAILED],
    ['a non-2xx status with ok true', { status: 500, body: { ok: true, created: 1 } }, SYNC_FAILED],
    ['a 3xx status with ok true', { status: 304 }, SYNC_FAILED],
    ['200 with ok false', { body: { ok: false, error: '令牌过期' } }, '令牌过期'],
    ['200 with ok absent', { body: { created: 1 } }, SYNC_FAILED],
    ['200 with a body that is not JSON', { body: 'OK' }, SYNC_FAILED],
    ['200 with a JSON text', { body: '"ok"' }, SYNC_FAILED],
    ['200 with an empty body', {}, SYNC_FAILED],
  ])('fails on %s', async (_name, answer, text) => {
    stub.script(SYNC_PATH, answer);
    expect(await failure_of(sync_products(SESSION, library))).toBe(text);
  });

  test('a transport failure passes the transport text on unchanged', async () => {
    stub.script(SYNC_PATH, { hang_up: true });
    const text = await failure_of(sync_products(SESSION, library));
    expect(text).not.toBe(SYNC_FAILED);
    expect(text).not.toBe('');
  });
});

describe('a redirected request', () => {
  const elsewhere = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach });

  const requests = {
    'sign-in': { path: LOGIN_PATH, send: () => supplier_login('a@b.example', 'secret-pw') },
    sync: { path: SYNC_PATH, send: () => sync_products(SESSION, [product({ id: 'a', name: '一' })]) },
  };

  test.each<[keyof typeof requests, number]>([
    ['sign-in', 307],
    ['sign-in', 302],
    ['sync', 302],
    ['sync', 307],
  ])('%s answered %i elsewhere fails as a transport failure and sends nothing there', async (name, status) => {
    const { path, send } = requests[name];
    stub.script(path, { status, headers: { Location: elsewhere.origin + path } });
    const text = await failure_of(send());
    expect(text).not.toBe('');
    expect([LOGIN_FAILED, SYNC_FAILED]).not.toContain(text);
    expect(stub.requests.map((request) => request.path)).toEqual([path]);
    expect([elsewhere.requests, elsewhere.preflights]).toEqual([[], []]);
  });
});

describe('a service that keeps the request', () => {
  const LIMIT_MS = 300;
  const requests = {
    'sign-in': { path: LOGIN_PATH, send: (limit?: number) => supplier_login('a@b.example', 'pw', limit) },
    sync: {
      path: SYNC_PATH,
      send: (limit?: number) =>
        sync_products(SESSION, [product({ id: 'a', name: '一' })], limit === undefined ? undefined : { answer_ms: limit, ms_per_10_kb: 0 }),
    },
  };
  const held_closed = () => vi.waitFor(() => expect(stub.requests[0].closed_by_client).toBe(true), { timeout: 10_000 });
  /** Waits for the stub to hold the request, on the event loop: vi.waitFor would move fake clocks on. */
  const request_arrived = async () => {
    while (stub.requests.length === 0) await new Promise((resolve) => setImmediate(resolve));
  };

  afterEach(() => {
    vi.useRealTimers();
  });

  test.each<[keyof typeof requests, true | 'body']>([
    ['sign-in', true],
    ['sign-in', 'body'],
    ['sync', true],
    ['sync', 'body'],
  ])('%s held (%s) past the limit is aborted and fails with our text', async (name, hold) => {
    const { path, send } = requests[name];
    stub.script(path, { hold });
    const started = Date.now();
    const text = await failure_of(send(LIMIT_MS));
    expect(text).toBe(no_answer_text(LIMIT_MS));
    expect(Date.now() - started).toBeGreaterThanOrEqual(LIMIT_MS - 5);
    await held_closed();
  });

  test.each<[keyof typeof requests, unknown]>([
    ['sign-in', SESSION],
    ['sync', { ok: true, session: SESSION }],
  ])('%s answered within the limit succeeds', async (name, result) => {
    const { path, send } = requests[name];
    stub.script(path, { delay_ms: LIMIT_MS / 3, body: { ok: true, session: SESSION } });
    await expect(send(LIMIT_MS)).resolves.toEqual(result);
  });

  /** The failure of a request that the stub holds, which must come after `most_ms` on the fake clock and not before. */
  async function held_until_failure(send: () => Promise<unknown>, path: string, most_ms: number) {
    stub.script(path, { hold: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let outcome: string | undefined;
    void failure_of(send()).then((message) => (outcome = message));
    await request_arrived();
    await vi.advanceTimersByTimeAsync(most_ms - 1);
    expect(outcome).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(outcome).toBeDefined());
    await held_closed();
    return outcome;
  }

  test('sign-in waits 30 s by default, and no longer', async () => {
    const { path, send } = requests['sign-in'];
    expect(await held_until_failure(send, path, LOGIN_TIME_LIMIT_MS)).toBe('供应商服务在 30 秒内没有响应，请检查网络后重试。');
  });

  // By default the sync waits 120 s and one second more for every whole 10,000 bytes of its body as sent (UTF-8: a
  // Chinese character is three bytes), and says how long it waited.
  test.each<[string, string, number]>([
    ['a small body', '一', 120],
    ['5,000 Chinese characters: 15,000 bytes', '茶'.repeat(5_000), 121],
    ['a body of the largest library that local storage holds', 'a'.repeat(2_300_000), 350],
  ])('sync of %s waits its grown limit, and no longer', async (_, name, seconds) => {
    const send = () => sync_products(SESSION, [product({ id: 'a', name })]);
    const text = await held_until_failure(send, SYNC_PATH, seconds * 1000);
    expect(text).toBe(`供应商服务在 ${seconds} 秒内没有响应，请检查网络后重试。`);
  });
});
