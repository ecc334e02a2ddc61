import { is_json_object, own_member } from '../model/members';
import { storage_form, type ProductRecord } from '../model/product';
import type { SupplierSession } from '../model/session_store';
import { counts_as_true } from '../model/truth';
import { SUPPLIER_BASE_URL } from './base_url';
import { is_sendable, to_sync_item } from './payload';
import { nonempty_text, read_answer_body, sync_failure_text } from './response';
import { LOGIN_FAILED, NOTHING_TO_SYNC, SESSION_WITHOUT_TOKEN, SYNC_FAILED } from './texts';

export { is_sendable, to_sync_item, type SyncPayloadItem } from './payload';
export { LOGIN_FAILED, NOTHING_TO_SYNC, SESSION_WITHOUT_TOKEN, SYNC_FAILED } from './texts';

export const LOGIN_PATH = '/api/supplier/auth/login';
export const SYNC_PATH = '/api/supplier/products/sync';

/**
 * Posts a JSON body without cookies, time-out or retry. A transport failure (no connection, a refused
 * cross-origin answer) rejects with the web view's own error, passed on unchanged. A redirect is such a failure
 * too: following one would hand the password or the token to another address, and take its answer for ours.
 */
function post_json(path: string, headers: [string, string][], body: unknown): Promise<Response> {
  return fetch(SUPPLIER_BASE_URL + path, {
    method: 'POST',
    headers,
    body: storage_form(body),
    credentials: 'omit',
    redirect: 'error',
  });
}

/** Signs in; the result is the answer's `session`, whole. */
export async function supplier_login(email: string, password: string): Promise<SupplierSession> {
  const response = await post_json(LOGIN_PATH, [['Content-Type', 'application/json']], { email, password });
  const body = await read_answer_body(response);
  const session = own_member(body, 'session');
  if (response.ok && counts_as_true(own_member(body, 'ok')) && counts_as_true(session)) return session;
  throw new Error(nonempty_text(own_member(body, 'error')) ?? LOGIN_FAILED);
}

/** The session's bearer token; a session without one could only send "Bearer undefined", so it asks for a new sign-in. */
function bearer_token(session: SupplierSession): string {
  const token = is_json_object(session) ? own_member(session, 'access_token') : undefined;
  if (typeof token !== 'string' || token === '') throw new Error(SESSION_WITHOUT_TOKEN);
  return token;
}

/** Sends every sendable record of the library in one request; the result is the answer's whole body. */
export async function sync_products(session: SupplierSession, library: ProductRecord[]): Promise<Record<string, unknown>> {
  const products = library.filter(is_sendable).map(to_sync_item);
  if (products.length === 0) throw new Error(NOTHING_TO_SYNC);
  const headers: [string, string][] = [
    ['Authorization', `Bearer ${bearer_token(session)}`],
    ['Content-Type', 'application/json'],
  ];
  const response = await post_json(SYNC_PATH, headers, { products });
  const body = await read_answer_body(response);
  if (response.ok && counts_as_true(own_member(body, 'ok'))) return body;
  throw new Error(sync_failure_text(body) ?? SYNC_FAILED);
}
