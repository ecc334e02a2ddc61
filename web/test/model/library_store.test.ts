import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  LIBRARY_KEY,
  LIBRARY_NOT_KEPT,
  SET_ASIDE_PREFIX,
  load_library,
  remove_product,
  save_library,
  store_library,
  unreadable_library_notice,
  upsert_product,
} from '../../src/model/library_store';
import { DataFolderGone, NO_ROOM } from '../../src/model/write_room';
import { normalize_product, type ProductRecord } from '../../src/model/product';
import type { RoomCheck } from '../../src/model/ports';

function set_aside_texts(): string[] {
  return Object.keys(localStorage)
    .filter((key) => key.startsWith(SET_ASIDE_PREFIX))
    .sort()
    .map((key) => localStorage.getItem(key) ?? '');
}

function record(patch: Partial<ProductRecord>): ProductRecord {
  return normalize_product({ name: 'p', ...patch });
}

/** jsdom's local storage quota, counted in code units of keys and values. */
const QUOTA = 5_000_000;

/** Fills local storage up to its quota, leaving `spare` code units free for later writes. */
function fill_storage(spare: number): void {
  let used = 0;
  for (const key of Object.keys(localStorage)) used += key.length + (localStorage.getItem(key) ?? '').length;
  const key = 'filler';
  localStorage.setItem(key, 'x'.repeat(QUOTA - used - key.length - spare));
}

/**
 * Makes local storage take writes without a word: `kept` says what it then holds for a written key and value
 * (null: nothing changes). Writes under other keys than `key` go through.
 */
function storage_that_loses(key: string, kept: (value: string) => string | null): void {
  // eslint-disable-next-line @typescript-eslint/unbound-method -- called with the storage as `this`
  const write = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, name, value) {
    if (!name.startsWith(key)) return write.call(this, name, value);
    const held = kept(value);
    if (held !== null) write.call(this, name, held);
  });
}

beforeEach(() => {
  localStorage.clear();
  load_library();
});
afterEach(() => vi.restoreAllMocks());

describe('load_library', () => {
  test.each<[string, string | null, number]>([
    ['nothing stored', null, 0],
    ['the empty text', '', 0],
    ['an empty list', '[]', 0],
    ['a number element reads as one blank record', '[5]', 1],
    ['two records', '[{"name":"a"},{"name":"b"}]', 2],
  ])('%s', (_name, stored, count) => {
    if (stored !== null) localStorage.setItem(LIBRARY_KEY, stored);
    const library = load_library();
    expect(library).toHaveLength(count);
    expect(unreadable_library_notice()).toBeNull();
  });

  test.each<[string, string]>([
    ['an object', '{"name":"a"}'],
    ['a bare number', '42'],
    ['JSON null', 'null'],
    ['text that is not JSON', '[{"name":'],
    ['a list whose second element is null', '[{"name":"a"},null]'],
    ['a record whose tiers are not a list', '[{"name":"a","price_tiers":{}}]'],
    ['a record with a null tier', '[{"name":"a","price_tiers":[null]}]'],
  ])('%s opens empty and keeps the stored text', (_name, stored) => {
    localStorage.setItem(LIBRARY_KEY, stored);
    expect(load_library()).toEqual([]);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(stored);
    expect(unreadable_library_notice()).toMatch(/无法读取/);
  });

  test('a stored record keeps its id and its extra members through a round trip', () => {
    localStorage.setItem(LIBRARY_KEY, '[{"id":"k1","name":"钳子","extra":{"a":1}}]');
    const [first] = load_library();
    expect(first).toMatchObject({ id: 'k1', name: '钳子', extra: { a: 1 } });
    save_library([first]);
    expect(localStorage.getItem(LIBRARY_KEY)).toContain('"synced_at":"","extra":{"a":1}}]');
  });
});

describe('an unreadable library is never lost', () => {
  test('the first save sets the text aside, later saves leave it alone', () => {
    localStorage.setItem(LIBRARY_KEY, '{"broken":true}');
    load_library();
    save_library([record({ name: 'new' })]);
    save_library([record({ name: 'newer' })]);
    expect(set_aside_texts()).toEqual(['{"broken":true}']);
    expect(JSON.parse(localStorage.getItem(LIBRARY_KEY) ?? '')[0].name).toBe('newer');
    expect(unreadable_library_notice()).toBeNull();
  });

  test('a second unreadable text never overwrites the first one set aside', () => {
    localStorage.setItem(LIBRARY_KEY, 'first broken');
    load_library();
    save_library([]);
    localStorage.setItem(LIBRARY_KEY, 'second broken');
    load_library();
    save_library([]);
    expect(set_aside_texts().sort()).toEqual(['first broken', 'second broken']);
  });

  test('when the text cannot be set aside, the save is refused and the stored text stays', () => {
    const broken = `{"broken":"${'x'.repeat(800_000)}"}`;
    localStorage.setItem(LIBRARY_KEY, broken);
    load_library();
    fill_storage(1_000);
    expect(() => save_library([record({ name: 'a' })])).toThrow(/无法另存读取失败的本地商品库/);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(broken);
    expect(unreadable_library_notice()).not.toBeNull();
  });

  test('when local storage drops the set-aside copy without a word, the save is refused and the stored text stays', () => {
    localStorage.setItem(LIBRARY_KEY, 'broken');
    load_library();
    storage_that_loses(SET_ASIDE_PREFIX, () => null);
    expect(() => save_library([record({ name: 'a' })])).toThrow(/无法另存读取失败的本地商品库/);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe('broken');
  });
});

describe('save_library', () => {
  test('writes the compact storage form of the whole list', () => {
    const library = [record({ id: 'a', name: '钳子' }), record({ id: 'b' })];
    save_library(library);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(JSON.stringify(library));
    expect(localStorage.getItem(LIBRARY_KEY)).toContain('"name":"钳子"');
  });

  test('a list saved again after changes is stored as the changed list, records reused or not', () => {
    const a = record({ id: 'a' });
    const first = [a, record({ id: 'b' })];
    save_library(first);
    const second = upsert_product(remove_product(first, 'b'), { ...a, name: 'changed' });
    save_library([...second, a]);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(JSON.stringify([...second, a]));
    save_library([]);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe('[]');
  });

  test('a refused write keeps the earlier text and passes the web view text on; the next save stores everything', () => {
    save_library([record({ id: 'a' })]);
    const before = localStorage.getItem(LIBRARY_KEY);
    fill_storage(5_000);
    const big = [record({ id: 'a' }), record({ id: 'b', image_data_url: 'data:image/png;base64,' + 'A'.repeat(20_000) })];
    expect(() => save_library(big)).toThrow(/quota/i);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(before);
    localStorage.removeItem('filler');
    save_library(big);
    expect(JSON.parse(localStorage.getItem(LIBRARY_KEY) ?? '[]')).toHaveLength(2);
  });
});

describe('a write that local storage takes but does not keep', () => {
  test.each<[string, ProductRecord[] | null, (value: string) => string | null]>([
    ['still holds nothing', null, () => null],
    ['still holds the earlier text', [record({ id: 'a' })], () => null],
    ['holds a cut-off text', null, (value) => value.slice(0, -1)],
  ])('fails the save with a text of ours when it %s afterwards', (_name, earlier, kept) => {
    if (earlier) save_library(earlier);
    storage_that_loses(LIBRARY_KEY, kept);
    expect(() => save_library([record({ id: 'a' }), record({ id: 'b' })])).toThrow(LIBRARY_NOT_KEPT);
  });
});

/** A room check that answers when the test says so, keeping what each call asked for. */
function held_room() {
  const calls: { bytes: number; answer: (error?: Error) => void }[] = [];
  const room: RoomCheck = (bytes) =>
    new Promise<void>((resolve, reject) => {
      calls.push({ bytes, answer: (error) => (error ? reject(error) : resolve()) });
    });
  return { room, calls };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('store_library with the host\'s room check', () => {
  test('asks for room for the text as UTF-16, and for the set-aside copy of an unreadable library too', async () => {
    const { room, calls } = held_room();
    const library = [record({ id: 'a', name: '钳子' })];
    const stored = store_library(library, room);
    await tick();
    expect(calls[0].bytes).toBe(2 * JSON.stringify(library).length);
    calls[0].answer();
    await stored;
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(JSON.stringify(library));

    localStorage.setItem(LIBRARY_KEY, '{broken');
    load_library();
    const again = store_library(library, room);
    await tick();
    expect(calls[1].bytes).toBe(2 * (JSON.stringify(library).length + '{broken'.length));
    calls[1].answer();
    await again;
    expect(set_aside_texts()).toEqual(['{broken']);
  });

  test('without room nothing is written: the earlier text stays and the failure is ours, with the host\'s reason', async () => {
    save_library([record({ id: 'a' })]);
    const before = localStorage.getItem(LIBRARY_KEY);
    const refuse: RoomCheck = () => Promise.reject(new Error('No space left on device: /data'));
    await expect(store_library([record({ id: 'b' })], refuse)).rejects.toThrow(
      `${NO_ROOM}（No space left on device: /data）`,
    );
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(before);
  });

  test('a data folder that is gone refuses the store with its own text, never the disk-full one', async () => {
    save_library([record({ id: 'a' })]);
    const before = localStorage.getItem(LIBRARY_KEY);
    const gone: RoomCheck = () => Promise.reject(new DataFolderGone('/data'));
    const refused = store_library([record({ id: 'b' })], gone);
    await expect(refused).rejects.toThrow('数据文件夹 /data 已被删除或替换，本地存储无法保存这次的更改，更改只保留在当前窗口中');
    await expect(refused).rejects.not.toThrow(NO_ROOM);
    expect(localStorage.getItem(LIBRARY_KEY)).toBe(before);
  });

  test('stores land in the order they were asked for, whatever order the host answers in; the last one wins', async () => {
    const { room, calls } = held_room();
    const first = store_library([record({ id: 'first' })], room);
    const second = store_library([record({ id: 'second' })], room);
    await tick();
    expect(calls).toHaveLength(1);  // the second waits for the first
    calls[0].answer(new Error('full'));
    await expect(first).rejects.toThrow(NO_ROOM);
    await tick();
    calls[1].answer();
    await second;
    expect(JSON.parse(localStorage.getItem(LIBRARY_KEY) ?? '[]')).toMatchObject([{ id: 'second' }]);
  });
});

describe('upsert_product and remove_product', () => {
  const a = record({ id: 'a', name: 'A', updated_at: '2020-01-01T00:00:00.000Z' });
  const b = record({ id: 'b', name: 'B', sync_status: 'synced' });

  test('a record whose id is new goes first', () => {
    const result = upsert_product([a], record({ id: 'n' }));
    expect(result.map((r) => r.id)).toEqual(['n', 'a']);
  });

  test('a known id keeps its place, every record with it is replaced', () => {
    const result = upsert_product([a, b, a], { ...a, name: 'A2' });
    expect(result.map((r) => [r.id, r.name])).toEqual([['a', 'A2'], ['b', 'B'], ['a', 'A2']]);
  });

  test.each([['synced', 'queued'], ['draft', 'draft'], ['error', 'error'], ['queued', 'queued']])(
    'saving a %s record leaves it %s, stamped now',
    (from, to) => {
      const [saved] = upsert_product([], { ...a, sync_status: from });
      expect(saved.sync_status).toBe(to);
      expect(saved.updated_at).not.toBe(a.updated_at);
    },
  );

  test('the input list is not changed', () => {
    const library = [a, b];
    upsert_product(library, { ...b, name: 'x' });
    remove_product(library, 'a');
    expect(library).toEqual([a, b]);
  });

  test('remove_product drops every record with the id, and an unknown id changes nothing', () => {
    expect(remove_product([a, b, a], 'a').map((r) => r.id)).toEqual(['b']);
    expect(remove_product([a, b], 'zz')).toEqual([a, b]);
  });
});
