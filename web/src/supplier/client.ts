import { is_json_object, own_member, type JsonObject } from '../model/members';
import { storage_form, type ProductRecord } from '../model/product';
import type { SupplierSession } from '../model/session_store';
import { counts_as_true } from '../model/truth';
import { SUPPLIER_BASE_URL } from './base_url';
import { is_sendable, to_sync_item } from './payload';
import { nonempty_text, read_answer_body, sync_failure_text } from './response';
import { LOGIN_FAILED, no_answer_text, NOTHING_TO_SYNC, SESSION_WITHOUT_TOKEN, SYNC_FAILED } from './texts';

export { is_sendable, to_sync_item, type SyncPayloadItem } from './payload';
export { LOGIN_FAILED, no_answer_text, NOTHING_TO_SYNC, SESSION_WITHOUT_TOKEN, SYNC_FAILED } from './texts';

export const LOGIN_PATH = '/api/supplier/auth/login';
export const SYNC_PATH = '/api/supplier/products/sync';

/** How long the sign-in and the sync may take, each from sending its request to the last byte of the answer. */
export const LOGIN_TIME_LIMIT_MS = 30_000;
export const SYNC_TIME_LIMIT_MS = 120_000;

interface Answer {
  ok: boolean;
  body: JsonObject;
}

/**
 * Posts a JSON body without cookies or retry and reads the answer's body, all within `time_limit_ms`. A transport
 * failure (no connection, a refused cross-origin answer) rejects with the web view's own error, passed on unchanged.
 * A redirect is such a failure too: following one would hand the password or the token to another address, and take
 * its answer for ours. A service that keeps the request, or its answer's body, longer than the limit has the request
 * aborted, so that its connection closes, and fails with our text saying so.
 */
async function post_json(path: string, headers: [string, string][], body: unknown, time_limit_ms: number): Promise<Answer> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), time_limit_ms);
  try {
    const response = await fetch(SUPPLIER_BASE_URL + path, {
      method: 'POST',
      headers,
      body: storage_form(body),
      credentials: 'omit',
      redirect: 'error',
      signal: controller.signal,
    });
    const answer = await read_answer_body(response);
    // An aborted body reads as an empty one: the limit decides, not what was read before it.
    if (!controller.signal.aborted) return { ok: response.ok, body: answer };
  } catch (error) {
    if (!controller.signal.aborted) throw error;
  } finally {
    clearTimeout(timer);
  }
  throw new Error(no_answer_text(time_limit_ms));
}

/** Signs in; the result is the answer's `session`, whole. */
export async function supplier_login(
  email: string,
  password: string,
  time_limit_ms = LOGIN_TIME_LIMIT_MS,
): Promise<SupplierSession> {
  const { ok, body } = await post_json(LOGIN_PATH, [['Content-Type', 'application/json']], { email, password }, time_limit_ms);
  const session = own_member(body, 'session');
  if (ok && counts_as_true(own_member(body, 'ok')) && counts_as_true(session)) return session;
  throw new Error(nonempty_text(own_member(body, 'error')) ?? LOGIN_FAILED);
}

/** The session's bearer token; a session without one could only send "Bearer undefined", so it asks for a new sign-in. */
function bearer_token(session: SupplierSession): string {
  const token = is_json_object(session) ? own_member(session, 'access_token') : undefined;
  if (typeof token !== 'string' || token === '') throw new Error(SESSION_WITHOUT_TOKEN);
  return token;
}

/** Sends every sendable record of the library in one request; the result is the answer's whole body. */
export async function sync_products(
  session: SupplierSession,
  library: ProductRecord[],
  time_limit_ms = SYNC_TIME_LIMIT_MS,
): Promise<Record<string, unknown>> {
  const products = library.filter(is_sendable).map(to_sync_item);
  if (products.length === 0) throw new Error(NOTHING_TO_SYNC);
  const headers: [string, string][] = [
    ['Authorization', `Bearer ${bearer_token(session)}`],
    ['Content-Type', 'application/json'],
  ];
  const { ok, body } = await post_json(SYNC_PATH, headers, { products }, time_limit_ms);
  if (ok && counts_as_true(own_member(body, 'ok'))) return body;
  throw new Error(sync_failure_text(body) ?? SYNC_FAILED);
}
