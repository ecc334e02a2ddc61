import { afterAll, beforeAll, beforeEach, afterEach, describe, expect, test, vi } from 'vitest';
import { cleanup, fireEvent, waitFor } from '@testing-library/react';
import { SYNC_PATH, stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';
import type { SecretStore } from '../../src/model/ports';
import { TOKEN_UNREADABLE } from '../../src/screen/workbench_actions';
import { LIBRARY_KEY, deferred, draw_stored, product, settle, stored_library, ui } from './harness';

// The real client posts to the stub supplier service on 127.0.0.1, wherever it listens.
const target = vi.hoisted(() => ({ origin: '' }));
vi.mock('../../src/supplier/base_url', () => ({
  get SUPPLIER_BASE_URL() {
    return target.origin;
  },
}));
vi.mock('../../src/import/import_file', () => ({ import_file: vi.fn() }));

const stub = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach });
beforeEach(() => {
  target.origin = stub.origin;
  localStorage.clear();
  localStorage.setItem('quorvix:merchant:session', '{"email":"stored@example.com","expires_at":"2030-01-01"}');
  localStorage.setItem(
    LIBRARY_KEY,
    JSON.stringify([
      product({ id: 'q', name: '待发', base_price: 3, sync_status: 'queued' }),
      product({ id: 'd', name: '草稿', base_price: 2, sync_status: 'draft' }),
    ]),
  );
});
afterEach(cleanup);

/** A keyring that answers the token read only when the test says, as a locked one does after its unlock prompt. */
function keyring_answering_later() {
  const answer = deferred<string | null>();
  const written: string[] = [];
  const store: SecretStore = {
    kind: 'protected',
    read: () => answer.promise,
    write: async (token) => {
      written.push(token);
    },
    clear: async () => {},
  };
  return { store, answer, written };
}

const bearer = (index: number) =>
  stub.requests[index].headers.find(([name]) => name.toLowerCase() === 'authorization')?.[1];
const account = () => document.querySelector('.session-box strong')?.textContent ?? null;
const sync_button = () => document.querySelector<HTMLButtonElement>('.primary-action')!;

function sign_in(email: string) {
  fireEvent.change(document.querySelector('input[type=email]')!, { target: { value: email } });
  fireEvent.change(document.querySelector('input[type=password]')!, { target: { value: 'pw' } });
  fireEvent.submit(document.querySelector('.login-form')!);
}

describe('a stored sign-in whose token the keyring has not given yet', () => {
  test('is drawn signed in at once; a sync waits for the token, then sends it; later syncs have it', async () => {
    const keyring = keyring_answering_later();
    draw_stored(keyring.store);
    expect(account()).toBe('stored@example.com');
    expect(ui.row_names()).toEqual(['待发', '草稿']);

    ui.sync();
    await settle();
    expect([sync_button().textContent, sync_button().disabled]).toEqual(['同步中', true]);
    expect(stub.requests).toEqual([]);

    keyring.answer.resolve('tok-from-keyring');
    await waitFor(() => expect(ui.message()).toBe('同步完成：新增 2 个，更新 0 个。'));
    expect(bearer(0)).toBe('Bearer tok-from-keyring');
    ui.sync();
    await waitFor(() => expect(stub.requests).toHaveLength(2));
    expect(bearer(1)).toBe('Bearer tok-from-keyring');
  });

  test.each<[string, (answer: ReturnType<typeof keyring_answering_later>['answer']) => void]>([
    ['refuses the read, or its unlock is cancelled', (answer) => answer.reject(new Error('Prompt dismissed'))],
    ['holds no token', (answer) => answer.resolve(null)],
  ])('when the keyring %s, a sync fails before any request and marks the queued products', async (_name, give) => {
    const keyring = keyring_answering_later();
    draw_stored(keyring.store);
    ui.sync();
    give(keyring.answer);
    await waitFor(() => expect(ui.message()).toBe(TOKEN_UNREADABLE));
    expect(stub.requests).toEqual([]);
    expect(stored_library().map((record) => [record.id, record.sync_status, record.sync_message])).toEqual([
      ['q', 'error', TOKEN_UNREADABLE],
      ['d', 'draft', ''],
    ]);
    expect(sync_button().disabled).toBe(false);
    expect(account()).toBe('stored@example.com');
  });

  test('with nothing to send, a sync says so at once instead of waiting for the keyring', async () => {
    localStorage.setItem(LIBRARY_KEY, JSON.stringify([product({ id: 'n', name: '无价', base_price: 0, sync_status: 'queued' })]));
    draw_stored(keyring_answering_later().store);
    ui.sync();
    await waitFor(() => expect(ui.message()).toBe('没有可同步的商品，请至少填写商品名称和基础价格。'));
    expect(stub.requests).toEqual([]);
  });

  test('a sign-out made while the keyring is silent is not undone by its late answer', async () => {
    const keyring = keyring_answering_later();
    draw_stored(keyring.store);
    ui.click('退出');
    keyring.answer.resolve('tok-late');
    await settle();
    expect(document.querySelector('.login-form')).not.toBeNull();
    ui.sync();
    expect(ui.message()).toBe('请先登录供应商账号。');
  });

  test('a new sign-in made while the keyring is silent keeps its own token after the late answer', async () => {
    const keyring = keyring_answering_later();
    draw_stored(keyring.store);
    ui.click('退出');
    sign_in('new@example.com');
    await waitFor(() => expect(account()).toBe('new@example.com'));
    const issued = keyring.written[0];
    keyring.answer.resolve('tok-late');
    await settle();
    expect(account()).toBe('new@example.com');
    ui.sync();
    await waitFor(() => expect(stub.requests.filter((request) => request.path === SYNC_PATH)).toHaveLength(1));
    expect(bearer(1)).toBe(`Bearer ${issued}`);
  });
});
