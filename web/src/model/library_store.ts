import { write_and_check } from './checked_write';
import { error_text } from './error_text';
import type { RoomCheck } from './ports';
import { ensure_room } from './write_room';
import { in_order } from './write_order';
import { now_text } from './clock';
import { edited_record, normalize_product, storage_form, stored_product, type ProductRecord } from './product';
import { record_text } from './record_text';

export const LIBRARY_KEY = 'quorvix:merchant:products';
/** Unreadable stored libraries are kept under this prefix followed by the time they were set aside. */
export const SET_ASIDE_PREFIX = 'quorvix:merchant:products:unreadable:';

export type ProductLibrary = ProductRecord[];

/** What the last load found: whether a stored text could not be read and still waits to be set aside. */
interface LoadState {
  unreadable_pending: boolean;
}

const load_state: LoadState = { unreadable_pending: false };

function storage(): Storage {
  return globalThis.localStorage;
}

/** Reads the stored library whole or not at all; an unreadable one opens empty and is set aside before the next save. */
export function load_library(): ProductLibrary {
  load_state.unreadable_pending = false;
  let text: string | null;
  try {
    text = storage().getItem(LIBRARY_KEY);
  } catch {
    return [];
  }
  if (text === null || text === '') return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) throw new Error('not a list');
    return value.map(stored_product);
  } catch {
    load_state.unreadable_pending = true;
    return [];
  }
}

/** Told to the user at start when the stored library could not be read. */
export function unreadable_library_notice(): string | null {
  return load_state.unreadable_pending
    ? '本地商品库无法读取，已按空库打开；原有内容会在下次保存前另行保存，不会丢失。'
    : null;
}

function free_set_aside_key(store: Storage): string {
  const base = SET_ASIDE_PREFIX + now_text();
  let key = base;
  for (let n = 2; store.getItem(key) !== null; n += 1) key = `${base}:${n}`;
  return key;
}

/** Shown when local storage takes a write of the library without a word but does not hold it afterwards. */
export const LIBRARY_NOT_KEPT = '本地存储没有保存商品库：写入后读回的内容不一致，这次的更改只保留在当前窗口中。';

function set_aside_unreadable(store: Storage): void {
  const text = store.getItem(LIBRARY_KEY);
  if (text !== null && text !== '') {
    try {
      write_and_check(store, free_set_aside_key(store), text, '本地存储没有保留另存的内容');
    } catch (error) {
      throw new Error(`无法另存读取失败的本地商品库，本次没有保存（${error_text(error)}）`, { cause: error });
    }
  }
  load_state.unreadable_pending = false;
}

/** The storage form of the whole list, equal to `storage_form(library)`. */
function library_text(library: ProductLibrary): string {
  return `[${library.map(record_text).join(',')}]`;
}

/**
 * Replaces the stored library whole; a refused write leaves the earlier text and fails with the web view's text, and
 * a write that local storage does not keep fails with a text of its own.
 */
export function save_library(library: ProductLibrary): void {
  write_library_text(library_text(library));
}

function write_library_text(text: string): void {
  const store = storage();
  if (load_state.unreadable_pending) set_aside_unreadable(store);
  write_and_check(store, LIBRARY_KEY, text, LIBRARY_NOT_KEPT);
}

/**
 * `save_library` after the host has said that the disk has room for it (and for the set-aside copy of an unreadable
 * library, when one is still to be made). Stores run in the order they were called; one without room fails with a
 * text of ours and writes nothing, so the earlier text stays whole.
 */
export function store_library(library: ProductLibrary, room: RoomCheck): Promise<void> {
  const text = library_text(library);
  return in_order(async () => {
    const set_aside = load_state.unreadable_pending ? (storage().getItem(LIBRARY_KEY) ?? '') : '';
    await ensure_room(room, [text, set_aside]);
    write_library_text(text);
  });
}

/** Ids are equal when they are the same JSON value. */
function same_id(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  return typeof a === 'object' && typeof b === 'object' && storage_form(a) === storage_form(b);
}

/** Saves a record into the list: in the place of every record with its id, or first when none has it. */
export function upsert_product(library: ProductLibrary, record: ProductRecord): ProductLibrary {
  const prepared = normalize_product(edited_record(record));
  if (!library.some((item) => same_id(item.id, prepared.id))) return [prepared, ...library];
  return library.map((item) => (same_id(item.id, prepared.id) ? prepared : item));
}

export function remove_product(library: ProductLibrary, id: unknown): ProductLibrary {
  return library.filter((item) => !same_id(item.id, id));
}
