import type { SecretStore } from '../native/secret_store';
import { is_json_object, own_member, set_member, type JsonObject } from './members';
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

/** The stored sign-in, or null when signed out. A token an earlier run left in clear text moves to the protected store. */
export async function load_session(store: SecretStore): Promise<SupplierSession | null> {
  const text = read_stored_text();
  if (text === null || text === '') return null;
  let session: unknown;
  try {
    session = JSON.parse(text);
  } catch {
    return null;
  }
  if (!counts_as_true(session)) return null;
  if (!is_json_object(session)) return session;
  if (has_token(session)) {
    await keep_token(store, own_member(session, TOKEN));
    try {
      // The clear-text token goes even when the protected store refused it: it then lives in this window only.
      globalThis.localStorage.setItem(SESSION_KEY, storage_form(without_token(session)));
    } catch {
      // The stored text stays as it was; the session in memory is complete either way.
    }
    return session;
  }
  let token: string | null = null;
  try {
    token = await store.read();
  } catch {
    token = null;
  }
  if (token !== null) set_member(session, TOKEN, token);
  return session;
}

/**
 * Stores the session without its token, the token in the protected store. When the protected store cannot take the
 * token, nothing of the session is stored, so that a later start is plainly signed out rather than signed in without a token.
 */
export async function save_session(session: SupplierSession, store: SecretStore): Promise<SessionSaveOutcome> {
  let persisted = true;
  if (has_token(session)) {
    persisted = await keep_token(store, own_member(session, TOKEN));
  } else {
    await store.clear().catch(() => undefined);
  }
  if (!persisted) {
    globalThis.localStorage.removeItem(SESSION_KEY);
    return { persisted };
  }
  const text = is_json_object(session) ? storage_form(without_token(session)) : storage_form(session);
  globalThis.localStorage.setItem(SESSION_KEY, text);
  return { persisted };
}

/** Signs out locally: the stored text and the protected token both go. */
export async function clear_session(store: SecretStore): Promise<void> {
  try {
    globalThis.localStorage.removeItem(SESSION_KEY);
  } catch {
    // Nothing stored can be reached, so nothing is left to read at the next start either.
  }
  await store.clear().catch(() => undefined);
}
