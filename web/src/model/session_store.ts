import { write_and_check } from './checked_write';
import type { RoomCheck, SecretStore } from './ports';
import { ensure_room } from './write_room';
import { in_order } from './write_order';
import { is_json_object, own_member, set_member, with_members, type JsonObject } from './members';
import { storage_form } from './product';
import { counts_as_true } from './truth';

export const SESSION_KEY = 'quorvix:merchant:session';

/** What the sign-in returned under `session`, kept whole in memory; the page reads `email`, `access_token`, `expires_at`. */
export type SupplierSession = unknown;

export interface SessionSaveOutcome {
  /** False when the token could not go to the protected store, so the sign-in holds for the open window only. */
  persisted: boolean;
}

const TOKEN = 'access_token';

/** Shown when local storage takes the sign-in without a word but does not hold it afterwards. */
export const SESSION_NOT_KEPT = '本地存储没有保存登录信息：写入后读回的内容不一致，本次登录仅在当前窗口有效。';

function has_token(session: unknown): session is JsonObject {
  return is_json_object(session) && Object.prototype.hasOwnProperty.call(session, TOKEN);
}

function without_token(session: JsonObject): JsonObject {
  const copy: JsonObject = {};
  for (const key of Object.keys(session)) if (key !== TOKEN) set_member(copy, key, session[key]);
  return copy;
}

function token_text(token: unknown): string {
  return typeof token === 'string' ? token : storage_form(token);
}

/** Hands the token to the protected store; false when only the window can hold it. */
async function keep_token(store: SecretStore, token: unknown): Promise<boolean> {
  try {
    await store.write(token_text(token));
    return store.kind === 'protected';
  } catch {
    return false;
  }
}

function read_stored_text(): string | null {
  try {
    return globalThis.localStorage.getItem(SESSION_KEY);
  } catch {
    return null;
  }
}

/**
 * What `load_session` finds: the sign-in as local storage holds it, known at once so that the screen can be drawn
 * without waiting, and for a stored session whose text carries no token, the protected store's answer to come: the
 * token, or null when the store holds none or cannot be read (locked, refused, the unlock cancelled).
 */
export type StoredSession =
  | { session: SupplierSession | null; token: null }
  | { session: JsonObject; token: Promise<string | null> };

async function read_token(store: SecretStore): Promise<string | null> {
  try {
    return await store.read();
  } catch {
    return null;
  }
}

/**
 * The stored sign-in, read from local storage without waiting on the protected store, whose answer may take as long
 * as an unlock prompt stays open. A token an earlier run left in clear text moves to the protected store.
 */
export function load_session(store: SecretStore): StoredSession {
  const signed_out: StoredSession = { session: null, token: null };
  const text = read_stored_text();
  if (text === null || text === '') return signed_out;
  let session: unknown;
  try {
    session = JSON.parse(text);
  } catch {
    return signed_out;
  }
  if (!counts_as_true(session)) return signed_out;
  if (!is_json_object(session)) return { session, token: null };
  if (has_token(session)) {
    // The clear text goes at once, even before the protected store has the token (or when it refuses it: the token
    // then lives in this window only), so that no later answer can write it back over a sign-out.
    void keep_token(store, own_member(session, TOKEN));
    try {
      globalThis.localStorage.setItem(SESSION_KEY, storage_form(without_token(session)));
    } catch {
      // The stored text stays as it was; the session in memory is complete either way.
    }
    return { session, token: null };
  }
  return { session, token: read_token(store) };
}

/** A copy of the stored session with the token that the protected store gave it. */
export function with_token(session: JsonObject, token: string): JsonObject {
  return with_members(session, { [TOKEN]: token });
}

function write_session_text(text: string, room: RoomCheck | null): Promise<void> {
  const write = () => write_and_check(globalThis.localStorage, SESSION_KEY, text, SESSION_NOT_KEPT);
  if (room === null) {
    write();
    return Promise.resolve();
  }
  return in_order(async () => {
    await ensure_room(room, [text]);
    write();
  });
}

// What this window last wrote under the key: a text, null for removed, undefined for nothing yet.
let last_written: string | null | undefined;

/**
 * Writes again what this window last stored of the sign-in, for when the web view's storage process ended before
 * it reached the disk; local storage then holds what the disk has, which may be older.
 */
export async function store_session_again(room: RoomCheck | null): Promise<void> {
  if (last_written === undefined) return;
  if (last_written === null) globalThis.localStorage.removeItem(SESSION_KEY);
  else await write_session_text(last_written, room);
}

/**
 * Stores the session without its token, the token in the protected store. When the protected store cannot take the
 * token, nothing of the session is stored, so that a later start is plainly signed out rather than signed in without a
 * token. With a room check, the text is written only once the host has said that the disk has room for it.
 */
export async function save_session(
  session: SupplierSession,
  store: SecretStore,
  room: RoomCheck | null = null,
): Promise<SessionSaveOutcome> {
  let persisted = true;
  if (has_token(session)) {
    persisted = await keep_token(store, own_member(session, TOKEN));
  } else {
    await store.clear().catch(() => undefined);
  }
  if (!persisted) {
    globalThis.localStorage.removeItem(SESSION_KEY);
    last_written = null;
    return { persisted };
  }
  const text = is_json_object(session) ? storage_form(without_token(session)) : storage_form(session);
  await write_session_text(text, room);
  last_written = text;
  return { persisted };
}

/** Signs out locally: the stored text and the protected token both go. */
export async function clear_session(store: SecretStore): Promise<void> {
  last_written = null;
  try {
    globalThis.localStorage.removeItem(SESSION_KEY);
  } catch {
    // Nothing stored can be reached, so nothing is left to read at the next start either.
  }
  await store.clear().catch(() => undefined);
}
