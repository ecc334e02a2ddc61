import { afterEach, describe, expect, it } from 'vitest';
import { call_host, host_bridge_present } from '../../src/native/host_bridge';
import { host_secret_store } from '../../src/native/secret_store';
import { host_room_check } from '../../src/native/storage_room';
import { DataFolderGone } from '../../src/model/write_room';

interface Request {
  id: number;
  cmd: string;
  payload: Record<string, unknown>;
}

/**
 * Plays the host's bridge script as the desktop host injects it: it cancels the probe and answers each request
 * event with a reply event, both carrying JSON texts.
 */
function install_bridge(answer: (request: Request) => { ok: boolean; value?: unknown; error?: string }) {
  const seen: Request[] = [];
  const probe = (event: Event) => event.preventDefault();
  const relay = (event: Event) => {
    const request = JSON.parse(String((event as CustomEvent).detail)) as Request;
    seen.push(request);
    const reply = { id: request.id, ...answer(request) };
    queueMicrotask(() =>
      document.dispatchEvent(new CustomEvent('quorvix:bridge-reply', { detail: JSON.stringify(reply) })),
    );
  };
  document.addEventListener('quorvix:bridge', probe);
  document.addEventListener('quorvix:bridge-request', relay);
  removers.push(() => {
    document.removeEventListener('quorvix:bridge', probe);
    document.removeEventListener('quorvix:bridge-request', relay);
  });
  return seen;
}

const removers: (() => void)[] = [];
afterEach(() => removers.splice(0).forEach((remove) => remove()));

describe('the host bridge', () => {
  it('is found only when the host script answers the probe', () => {
    expect(host_bridge_present()).toBe(false);
    install_bridge(() => ({ ok: true }));
    expect(host_bridge_present()).toBe(true);
  });

  it('reads, writes and clears the token through the three application commands', async () => {
    let kept: unknown = null;
    const seen = install_bridge(({ cmd, payload }) => {
      if (cmd === 'store_token') kept = payload.token;
      if (cmd === 'clear_token') kept = null;
      return { ok: true, value: cmd === 'read_token' ? kept : null };
    });
    const store = host_secret_store();
    expect(store.kind).toBe('protected');
    expect(await store.read()).toBeNull();
    await store.write('token-1');
    expect(await store.read()).toBe('token-1');
    await store.clear();
    expect(await store.read()).toBeNull();
    expect(seen.map(({ cmd, payload }) => [cmd, payload])).toEqual([
      ['read_token', {}],
      ['store_token', { token: 'token-1' }],
      ['read_token', {}],
      ['clear_token', {}],
      ['read_token', {}],
    ]);
  });

  it("rejects with the host's own text when it refuses", async () => {
    install_bridge(() => ({ ok: false, error: 'The name org.freedesktop.secrets was not provided by any .service files' }));
    await expect(host_secret_store().write('token')).rejects.toThrow(
      'The name org.freedesktop.secrets was not provided by any .service files',
    );
  });

  it('tells the three answers of the room check apart: room, no room, and a data folder that is gone', async () => {
    const answers: Record<number, { ok: boolean; value?: unknown; error?: string }> = {
      1: { ok: true, value: null },
      2: { ok: false, error: 'No space left on device: /data' },
      3: { ok: true, value: { folder_gone: '/home/u/.local/share/app.quorvix.merchant' } },
    };
    const seen = install_bridge(({ payload }) => answers[Number(payload.bytes)]);
    const room = host_room_check();
    await expect(room(1)).resolves.toBeUndefined();
    await expect(room(2)).rejects.toThrow('No space left on device: /data');
    const gone = room(3);
    await expect(gone).rejects.toBeInstanceOf(DataFolderGone);
    await expect(gone).rejects.toThrow(
      '数据文件夹 /home/u/.local/share/app.quorvix.merchant 已被删除或替换，本地存储无法保存这次的更改，更改只保留在当前窗口中',
    );
    expect(seen.map(({ cmd, payload }) => [cmd, payload])).toEqual([1, 2, 3].map((bytes) => ['check_storage_room', { bytes }]));
  });

  it('matches each reply to its own request, in whatever order they come', async () => {
    const pending: Request[] = [];
    const relay = (event: Event) => pending.push(JSON.parse(String((event as CustomEvent).detail)) as Request);
    document.addEventListener('quorvix:bridge-request', relay);
    removers.push(() => document.removeEventListener('quorvix:bridge-request', relay));
    const first = call_host('read_token');
    const second = call_host('read_token');
    const reply = (request: Request, value: string) =>
      document.dispatchEvent(
        new CustomEvent('quorvix:bridge-reply', { detail: JSON.stringify({ id: request.id, ok: true, value }) }),
      );
    document.dispatchEvent(new CustomEvent('quorvix:bridge-reply', { detail: 'not json' }));
    reply(pending[1], 'second');
    reply(pending[0], 'first');
    expect(await Promise.all([first, second])).toEqual(['first', 'second']);
  });
});
