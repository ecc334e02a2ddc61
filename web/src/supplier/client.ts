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

/** How long the sign-in may take, from sending its request to the last byte of the answer. */
export const LOGIN_TIME_LIMIT_MS = 30_000;

/**
 * How long the sync may take, counted as the sign-in's is: the time the service has to answer, and `ms_per_10_kb`
 * more for every whole 10,000 bytes of the request's body, the time a slow line takes to carry it. The limit grows
 * with the body rather than waiting for the line to go quiet because the web view cannot see the line: it reports a
 * body as sent as soon as the system has taken it, long before a slow line has carried it.
 */
export interface SyncTimeLimit {
  answer_ms: number;
  ms_per_10_kb: number;
}

/** 120 s, and one second more for every 10 KB: a line of 10 KB/s has carried the body before the answer's time. */
export const SYNC_TIME_LIMIT: SyncTimeLimit = { answer_ms: 120_000, ms_per_10_kb: 1_000 };

export function sync_time_limit_ms(body_bytes: number, limit: SyncTimeLimit = SYNC_TIME_LIMIT): number {
  return limit.answer_ms + Math.floor(body_bytes / 10_000) * limit.ms_per_10_kb;
}

interface Answer {
  ok: boolean;
  body: JsonObject;
}

/** A request's body as the bytes sent: the compact JSON text in UTF-8. */
function json_bytes(value: unknown): Uint8Array<ArrayBuffer> {
  return new TextEncoder().encode(storage_form(value));
}

/**
 * Posts a JSON body without cookies or retry and reads the answer's body, all within `time_limit_ms`. A transport
 * failure (no connection, a refused cross-origin answer) rejects with the web view's own error, passed on unchanged.
 * A redirect is such a failure too: following one would hand the password or the token to another address, and take
 * its answer for ours. A service that keeps the request, or its answer's body, longer than the limit has the request
 * aborted, so that its connection closes, and fails with our text saying so.
 */
async function post_json(
  path: string,
  headers: [string, string][],
  body: Uint8Array<ArrayBuffer>,
  time_limit_ms: number,
): Promise<Answer> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), time_limit_ms);
  try {
    const response = await fetch(SUPPLIER_BASE_URL + path, {
      method: 'POST',
      headers,
      body,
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
  const request = json_bytes({ email, password });
  const { ok, body } = await post_json(LOGIN_PATH, [['Content-Type', 'application/json']], request, time_limit_ms);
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
  time_limit: SyncTimeLimit = SYNC_TIME_LIMIT,
): Promise<Record<string, unknown>> {
  const products = library.filter(is_sendable).map(to_sync_item);
  if (products.length === 0) throw new Error(NOTHING_TO_SYNC);
  const headers: [string, string][] = [
    ['Authorization', `Bearer ${bearer_token(session)}`],
    ['Content-Type', 'application/json'],
  ];
  const request = json_bytes({ products });
  const { ok, body } = await post_json(SYNC_PATH, headers, request, sync_time_limit_ms(request.length, time_limit));
  if (ok && counts_as_true(own_member(body, 'ok'))) return body;
  throw new Error(sync_failure_text(body) ?? SYNC_FAILED);
}
