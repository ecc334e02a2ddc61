// The workbench against a supplier service that takes each request and never answers: the real client and its own
// time limits, on a fake clock, against the stub on the loopback interface.
import { afterAll, afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent } from '@testing-library/react';
import { LOGIN_PATH, SYNC_PATH, stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';
import { LOGIN_TIME_LIMIT_MS, no_answer_text, SYNC_TIME_LIMIT } from '../../src/supplier/client';
import { draw, product, settle, stored_library, ui } from '../screen/harness';

const target = vi.hoisted(() => ({ origin: '' }));
vi.mock('../../src/supplier/base_url', () => ({
  get SUPPLIER_BASE_URL() {
    return target.origin;
  },
}));

const stub = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach });
beforeEach(() => {
  target.origin = stub.origin;
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const SESSION = { email: 'shop@example.com', access_token: 'tok-1', expires_at: '2030-01-01T00:00:00Z' };

/** Lets the real request reach the stub: the event loop turns while the fake clock stands still. */
async function requests_arrived(count: number) {
  while (stub.requests.length < count) await act(() => new Promise((resolve) => setImmediate(resolve)));
}

/** Moves the clock on to the limit and lets the client's failure reach the screen. */
async function limit_passes(limit_ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(limit_ms - 1));
  expect(ui.message()).not.toBe(no_answer_text(limit_ms));
  await act(() => vi.advanceTimersByTimeAsync(1));
  await settle();
  // The aborted request fails through the event loop, which a busy machine may turn more than once before.
  for (let turn = 0; turn < 100 && ui.message() !== no_answer_text(limit_ms); turn += 1)
    await act(() => new Promise((resolve) => setImmediate(resolve)));
}

const button = (selector: string) => document.querySelector<HTMLButtonElement>(selector)!;
const shown = (selector: string) => [button(selector).textContent, button(selector).disabled];

test('a sign-in that is never answered fails at its limit, signed out, and can be tried again', async () => {
  stub.script(LOGIN_PATH, { hold: true });
  draw();
  fireEvent.change(document.querySelector('input[type=email]')!, { target: { value: 'shop@example.com' } });
  fireEvent.change(document.querySelector('input[type=password]')!, { target: { value: 'secret' } });
  fireEvent.submit(document.querySelector('.login-form')!);
  await requests_arrived(1);
  expect(shown('.login-form button')).toEqual(['登录中', true]);

  await limit_passes(LOGIN_TIME_LIMIT_MS);
  expect(ui.message()).toBe('供应商服务在 30 秒内没有响应，请检查网络后重试。');
  expect(shown('.login-form button')).toEqual(['登录供应商账号', false]);
  expect(document.querySelector('.session-box')).toBeNull();
  expect(document.querySelector<HTMLInputElement>('input[type=password]')!.value).toBe('secret');

  fireEvent.submit(document.querySelector('.login-form')!);
  await requests_arrived(2);
  await vi.waitUntil(() => document.querySelector('.session-box') !== null, { timeout: 10_000 });
  expect(ui.message()).toMatch(/^已登录供应商账号：shop@example\.com/);
});

test('a sync that is never answered fails at its limit: queued records become error, none synced', async () => {
  stub.script(SYNC_PATH, { hold: true });
  const library = [
    product({ id: 'q', name: '待发', base_price: 3, sync_status: 'queued' }),
    product({ id: 'd', name: '草稿', base_price: 2, sync_status: 'draft' }),
    product({ id: 's', name: '已发', base_price: 4, sync_status: 'synced', synced_at: '2024-01-01T00:00:00.000Z' }),
  ];
  draw(library, SESSION);
  ui.sync();
  await requests_arrived(1);
  expect(shown('.primary-action')).toEqual(['同步中', true]);

  // A body under 10 KB: the sync's limit has not grown.
  await limit_passes(SYNC_TIME_LIMIT.answer_ms);
  const text = '供应商服务在 120 秒内没有响应，请检查网络后重试。';
  expect(ui.message()).toBe(text);
  expect(stored_library().map((record) => [record.id, record.sync_status, record.sync_message, record.synced_at])).toEqual([
    ['q', 'error', text, ''],
    ['d', 'draft', '', ''],
    ['s', 'synced', '', '2024-01-01T00:00:00.000Z'],
  ]);
  expect(shown('.primary-action')).toEqual(['同步全部', false]);
  expect(document.querySelector('.session-box')).not.toBeNull();
  await vi.waitUntil(() => stub.requests[0].closed_by_client, { timeout: 10_000 });

  ui.sync();
  await requests_arrived(2);
  await vi.waitUntil(() => ui.message()?.startsWith('同步完成'), { timeout: 10_000 });
  expect(stored_library().map((record) => record.sync_status)).toEqual(['synced', 'synced', 'synced']);
});
