import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { LOGIN_PATH, SYNC_PATH, stub_supplier_for_tests, type StubRequest } from '../../testkit/stub_supplier.mjs';
import { normalize_product, storage_form, type ProductRecord } from '../src/model/product';
import type { SyncTimeLimit } from '../src/supplier/client';
import { to_sync_item } from '../src/supplier/payload';
import { LOGIN_FAILED, no_answer_text, SYNC_FAILED } from '../src/supplier/texts';
import { launch_browser } from './support/browser';
import { STUB_ORIGIN, STUB_PORT } from './support/page_build';
import { build_supplier_client_page } from './support/supplier_client_page';
import { serve_folder, type StaticServer } from './support/static_server';

const SESSION = { email: 'shop@example.com', access_token: 'tok-e2e', expires_at: '2027-01-01T00:00:00Z' };

let browser: Browser;
let context: BrowserContext;
let page: Page;
let site: StaticServer;

const stub = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach }, { port: STUB_PORT });
beforeAll(async () => {
  const folder = await build_supplier_client_page(STUB_ORIGIN);
  [browser, site] = await Promise.all([launch_browser(), serve_folder(folder)]);
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});
beforeEach(async () => {
  await context?.close();
  context = await browser.newContext();
  page = await context.newPage();
  await page.goto(site.origin + '/');
  await page.waitForFunction(() => 'supplier_client' in window);
});

function login(email = 'shop@example.com', password = 'pw', time_limit_ms?: number) {
  return page.evaluate(([e, p, t]) => window.supplier_client.login(e, p, t), [email, password, time_limit_ms] as const);
}

function sync(library: ProductRecord[], session: unknown = SESSION, time_limit?: SyncTimeLimit) {
  return page.evaluate(([s, l, t]) => window.supplier_client.sync(s, l, t), [session, library, time_limit] as const);
}

/** What this page's own fetch fails with when it reaches a URL the same way. */
function browser_transport_text(url: string) {
  return page.evaluate((u) => fetch(u, { method: 'POST' }).then(() => '', (error: Error) => error.message), url);
}

function header(request: StubRequest, name: string): string | undefined {
  return request.headers.find(([key]) => key.toLowerCase() === name)?.[1];
}

const library = [
  normalize_product({ id: 'a', name: '苹果汁 Zumo', base_price: 2.5, retail_price: -1, sku: '', product_number: 'N-1',
    image_data_url: 'data:image/png;base64,AAAA', image_file_name: 'a.png', price_tiers: [{ min_quantity: 10, unit_price: 0 }, { min_quantity: 20, unit_price: 2 }] }),
  normalize_product({ id: 'b', name: '', base_price: 3 }),
];

describe('supplier client in the browser', () => {
  test('sign-in crosses origins with a preflight and sends only a JSON content type, no cookie', async () => {
    await context.addCookies([{ name: 'tracker', value: '1', url: STUB_ORIGIN }]);
    const outcome = await login('店铺@example.com', 'pw');
    expect(outcome).toMatchObject({ ok: true, value: { email: '店铺@example.com' } });

    expect(stub.preflights.map((p) => [p.path, header(p, 'access-control-request-headers')])).toEqual([[LOGIN_PATH, 'content-type']]);
    const [request] = stub.requests;
    expect(request.body_text).toBe('{"email":"店铺@example.com","password":"pw"}');
    expect(header(request, 'content-type')).toBe('application/json');
    expect(header(request, 'origin')).toBe(site.origin);
    expect(header(request, 'cookie')).toBeUndefined();
    expect(header(request, 'authorization')).toBeUndefined();
  });

  test('sync sends the bearer token, then the content type, and the compact UTF-8 payload', async () => {
    await context.addCookies([{ name: 'tracker', value: '1', url: STUB_ORIGIN }]);
    const outcome = await sync(library);
    expect(outcome).toEqual({ ok: true, value: { ok: true, created: 1, updated: 0 } });

    expect(header(stub.preflights[0], 'access-control-request-headers')).toBe('authorization,content-type');
    const [request] = stub.requests;
    const names = request.headers.map(([name]) => name.toLowerCase());
    expect(names.indexOf('authorization')).toBeLessThan(names.indexOf('content-type'));
    expect([header(request, 'authorization'), header(request, 'content-type')]).toEqual(['Bearer tok-e2e', 'application/json']);
    expect(header(request, 'cookie')).toBeUndefined();
    expect(request.body_text).toBe(storage_form({ products: [to_sync_item(library[0])] }));
    expect(request.body_text).toContain('"sku":"N-1"');
    expect(request.body_text).not.toContain('image_data_url');
  });

  test.each([
    ['a hang-up', { hang_up: true }],
    ['an answer without CORS headers', { cors: false, body: { ok: true, session: SESSION } }],
  ])('sign-in after %s fails with the browser\'s own transport text', async (_name, answer) => {
    stub.script(LOGIN_PATH, answer);
    const outcome = await login();
    stub.script(LOGIN_PATH, answer);
    expect(outcome).toEqual({ ok: false, message: await browser_transport_text(STUB_ORIGIN + LOGIN_PATH) });
    expect(outcome.message).not.toBe(LOGIN_FAILED);
  });

  test('sync against a service that is not listening fails with the browser\'s own transport text', async () => {
    await stub.while_stopped(async () => {
      const outcome = await sync(library);
      const own = await browser_transport_text(STUB_ORIGIN + SYNC_PATH);
      expect(own).not.toBe('');
      expect(outcome).toEqual({ ok: false, message: own });
    });
  });

  test.each([
    ['a body that is not JSON', { status: 200, body: '<html>OK</html>' }],
    ['a body that cannot be decoded', { status: 200, body: '{"ok":true}', headers: { 'Content-Encoding': 'gzip' } }],
  ])('sync answered with %s reads it as empty and fails with the fallback', async (_name, answer) => {
    stub.script(SYNC_PATH, answer);
    expect(await sync(library)).toEqual({ ok: false, message: SYNC_FAILED });
  });

  test.each([
    ['sign-in', true, LOGIN_PATH],
    ['sign-in', 'body', LOGIN_PATH],
    ['sync', true, SYNC_PATH],
    ['sync', 'body', SYNC_PATH],
  ] as const)('%s held (%s) past its limit is aborted: our text, and the connection closes', async (name, hold, path) => {
    const limit_ms = 500;
    stub.script(path, { hold });
    const outcome =
      name === 'sign-in'
        ? await login('shop@example.com', 'pw', limit_ms)
        : await sync(library, SESSION, { answer_ms: limit_ms, ms_per_10_kb: 0 });
    expect(outcome).toEqual({ ok: false, message: no_answer_text(limit_ms) });
    await vi.waitFor(() => expect(stub.requests.map((request) => request.closed_by_client)).toEqual([true]), { timeout: 10_000 });
  });
});

describe('a sync over a slow line', () => {
  // A service that reads at 60 KB/s, a body of about 150 KB (2.5 s to read), 1 s for the answer: the limit grows by
  // 0.25 s for every 10 KB (a line of 40 KB/s), to 4.75 s; without the growth it stays 1 s.
  const READ_RATE = 60_000;
  const slow_library = [normalize_product({ id: 'slow', name: '慢'.repeat(50_000), base_price: 2 })];
  const GROWING = { answer_ms: 1_000, ms_per_10_kb: 250 };
  const growing_ms = 1_000 + 15 * 250;

  test.each([
    ['grows with the body: the answer comes', GROWING, { ok: true, value: { ok: true, created: 1, updated: 0 } }],
    ['kept at the answer\'s time: given up while the service reads', { ...GROWING, ms_per_10_kb: 0 }, { ok: false, message: no_answer_text(1_000) }],
  ] as const)('whose limit %s', async (_name, time_limit, outcome) => {
    stub.script(SYNC_PATH, { read_rate: READ_RATE, body: { ok: true, created: 1, updated: 0 } });
    const started = Date.now();
    expect(await sync(slow_library, SESSION, time_limit)).toEqual(outcome);
    if (outcome.ok) expect(stub.requests[0].received_at - started).toBeGreaterThan(2_000);
  });

  test('to a service that reads it all and never answers fails at the grown limit, and the connection closes', async () => {
    stub.script(SYNC_PATH, { read_rate: READ_RATE, hold: true });
    const started = Date.now();
    expect(await sync(slow_library, SESSION, GROWING)).toEqual({ ok: false, message: no_answer_text(growing_ms) });
    expect(Date.now() - started).toBeGreaterThanOrEqual(growing_ms);
    const [request] = stub.requests;
    expect(request.received_at - started).toBeGreaterThan(2_000);
    await vi.waitFor(() => expect(request.closed_by_client).toBe(true), { timeout: 10_000 });
  });
});
