import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  SESSION_KEY,
  SESSION_NOT_KEPT,
  clear_session,
  load_session,
  save_session,
  store_session_again,
  with_token,
} from '../../src/model/session_store';
import type { SecretStore } from '../../src/model/ports';
import { NO_ROOM } from '../../src/model/write_room';
import { window_secret_store } from '../../src/native/secret_store';

/** A store standing in for the operating system's keyring: it outlives the window, unlike the window store. */
function keyring(refuse = false): SecretStore & { token: string | null } {
  const store = {
    kind: 'protected' as const,
    token: null as string | null,
    read: async () => store.token,
    write: async (token: string) => {
      if (refuse) throw new Error('keyring locked');
      store.token = token;
    },
    clear: async () => {
      store.token = null;
    },
  };
  return store;
}

/** The session as the screen holds it once the protected store has answered. */
async function loaded(store: SecretStore): Promise<unknown> {
  const stored = load_session(store);
  if (stored.token === null) return stored.session;
  const token = await stored.token;
  return token === null ? stored.session : with_token(stored.session, token);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('load_session', () => {
  test.each<[string, string | null]>([
    ['nothing stored', null],
    ['the empty text', ''],
    ['text that is not JSON', '{"email":'],
    ['JSON null', 'null'],
    ['false', 'false'],
    ['0', '0'],
    ['an empty JSON text', '""'],
  ])('%s is signed out', async (_name, stored) => {
    if (stored !== null) localStorage.setItem(SESSION_KEY, stored);
    expect(load_session(keyring())).toEqual({ session: null, token: null });
    expect(localStorage.getItem(SESSION_KEY)).toBe(stored);
  });

  test.each<[string, string, unknown]>([
    ['an object, expired or not', '{"email":"a@b.c","expires_at":"2000-01-01"}', { email: 'a@b.c', expires_at: '2000-01-01' }],
    ['a non-empty text', '"x"', 'x'],
    ['a list', '[]', []],
    ['a non-zero number', '3', 3],
  ])('%s is signed in', async (_name, stored, session) => {
    localStorage.setItem(SESSION_KEY, stored);
    expect(await loaded(keyring())).toEqual(session);
  });

  test.each<[string, SecretStore['read'], string | null]>([
    ['gives its token', async () => 'tok-1', 'tok-1'],
    ['holds no token', async () => null, null],
    ['refuses, or the unlock is cancelled', async () => Promise.reject(new Error('Cancelled')), null],
  ])('a stored sign-in is known at once; later the store %s', async (_name, read, token) => {
    localStorage.setItem(SESSION_KEY, '{"email":"a@b.c"}');
    let answer!: () => void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const store = { ...keyring(), read: () => answered.then(read) };
    const stored = load_session(store);
    expect(stored.session).toEqual({ email: 'a@b.c' });
    answer();
    expect(await stored.token).toBe(token);
  });

  test('a token left in clear text moves to the protected store, the other members keep their order', async () => {
    const store = keyring();
    localStorage.setItem(SESSION_KEY, '{"email":"a@b.c","access_token":"t1","expires_at":"later","role":"x"}');
    const { session, token } = load_session(store);
    expect(session).toEqual({ email: 'a@b.c', access_token: 't1', expires_at: 'later', role: 'x' });
    expect(token).toBeNull();
    await vi.waitFor(() => expect(store.token).toBe('t1'));
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"email":"a@b.c","expires_at":"later","role":"x"}');
  });

  test('a clear-text token leaves local storage even when the protected store refuses it', async () => {
    localStorage.setItem(SESSION_KEY, '{"email":"a@b.c","access_token":"t1"}');
    const { session } = load_session(keyring(true));
    expect(session).toMatchObject({ access_token: 't1' });
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"email":"a@b.c"}');
  });
});

describe('save_session and clear_session', () => {
  test('round trip: same members and values, token included, and no token in local storage', async () => {
    const store = keyring();
    const session = { email: 'a@b.c', access_token: 'secret-token', expires_at: '2030-01-01T00:00:00Z', extra: [1] };
    expect(await save_session(session, store)).toEqual({ persisted: true });
    expect(localStorage.getItem(SESSION_KEY)).not.toContain('secret-token');
    expect(await loaded(store)).toEqual(session);
  });

  test('a session without a token removes the one held before', async () => {
    const store = keyring();
    await save_session({ email: 'a', access_token: 'old' }, store);
    await save_session({ email: 'b' }, store);
    expect(store.token).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"email":"b"}');
  });

  test.each<[string, SecretStore]>([
    ['the window-only store', window_secret_store()],
    ['a protected store that refuses', keyring(true)],
  ])('with %s the sign-in holds for the window only and nothing is stored', async (_name, store) => {
    localStorage.setItem(SESSION_KEY, '{"email":"earlier"}');
    const outcome = await save_session({ email: 'a', access_token: 'tok' }, store);
    expect(outcome).toEqual({ persisted: false });
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  test('a refused local storage write fails with the web view text and leaves the stored text', async () => {
    localStorage.setItem(SESSION_KEY, '{"email":"earlier"}');
    const filler = 'x'.repeat(4_999_000 - localStorage.getItem(SESSION_KEY)!.length - SESSION_KEY.length);
    localStorage.setItem('filler', filler);
    await expect(save_session({ email: 'a'.repeat(10_000) }, keyring())).rejects.toThrow(/quota/i);
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"email":"earlier"}');
  });

  test('without room on the disk the sign-in text is not written and the failure is ours', async () => {
    localStorage.setItem(SESSION_KEY, '{"email":"earlier"}');
    const asked: number[] = [];
    const refuse = (bytes: number) => {
      asked.push(bytes);
      return Promise.reject(new Error('No space left on device: /data'));
    };
    const store = keyring();
    await expect(save_session({ email: 'b', access_token: 'tok' }, store, refuse)).rejects.toThrow(NO_ROOM);
    expect(asked).toEqual([2 * '{"email":"b"}'.length]);
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"email":"earlier"}');
  });

  test.each<[string, (key: string, value: string) => [string, string] | null]>([
    ['drops the write without a word', () => null],
    ['keeps something else', (key, value) => [key, value.slice(1)]],
  ])('a local storage that %s fails the save with a text of ours', async (_name, kept) => {
    // eslint-disable-next-line @typescript-eslint/unbound-method -- called with the storage as `this`
    const write = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key, value) {
      const pair = kept(key, value);
      if (pair) write.call(this, ...pair);
    });
    await expect(save_session({ email: 'a', access_token: 'tok' }, keyring())).rejects.toThrow(SESSION_NOT_KEPT);
  });

  test('store_session_again writes what this window stored last, over an older text that storage fell back to', async () => {
    const store = keyring();
    await save_session({ email: 'new', access_token: 'tok' }, store, async () => {});
    localStorage.setItem(SESSION_KEY, '{"email":"old"}');
    await store_session_again(async () => {});
    expect(localStorage.getItem(SESSION_KEY)).toBe('{"email":"new"}');
    await clear_session(store);
    localStorage.setItem(SESSION_KEY, '{"email":"new"}');
    await store_session_again(null);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  test('clear_session leaves neither the text nor the token', async () => {
    const store = keyring();
    await save_session({ email: 'a', access_token: 'tok' }, store);
    await clear_session(store);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(store.token).toBeNull();
    expect(load_session(store).session).toBeNull();
  });
});
