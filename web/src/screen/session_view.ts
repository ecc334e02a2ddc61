import { is_json_object, own_member } from '../model/members';
import type { SupplierSession } from '../model/session_store';
import { counts_as_true } from '../model/truth';
import { shown_text } from './text_forms';

export function is_signed_in(session: SupplierSession | null): boolean {
  return counts_as_true(session);
}

function member(session: SupplierSession | null, key: string): unknown {
  return is_json_object(session) ? own_member(session, key) : undefined;
}

export function session_email(session: SupplierSession | null): string {
  return shown_text(member(session, 'email'));
}

/** The token's expiry exactly as the service sent it, or 未返回 when it sent none. */
export function session_expiry(session: SupplierSession | null): string {
  const text = shown_text(member(session, 'expires_at'));
  return text === '' ? '未返回' : text;
}
