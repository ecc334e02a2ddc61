import type { ProductRecord } from '../model/product';
import { with_token, type SupplierSession } from '../model/session_store';
import type { JsonObject } from '../model/members';
import { failure_message } from './failure_message';
import { mark_failed, mark_synced } from './library_marks';
import { session_email } from './session_view';
import { shown_text } from './text_forms';
import { step, type WorkbenchModel } from './workbench_state';

// The transitions of the sign-in and the sync: the state and the action's input in, the next state out.

const WINDOW_ONLY_NOTE = '（未能保存到系统密钥库，本次登录仅在当前窗口有效。）';

export function type_email(state: WorkbenchModel, text: string): WorkbenchModel {
  return step(state, { email_input: text });
}

export function type_password(state: WorkbenchModel, text: string): WorkbenchModel {
  return step(state, { password_input: text });
}

export function sign_in_started(state: WorkbenchModel): WorkbenchModel {
  return step(state, { signing_in: true });
}

export function sign_in_failed(state: WorkbenchModel, error: unknown): WorkbenchModel {
  return step(state, { status_message: failure_message(error, '供应商登录失败。') });
}

/** The service accepted the sign-in: the screen is signed in from now on, whether or not the session can be stored. */
export function signed_in(state: WorkbenchModel, session: SupplierSession): WorkbenchModel {
  return step(state, { supplier_session: session });
}

export function sign_in_stored(state: WorkbenchModel, session: SupplierSession, persisted: boolean): WorkbenchModel {
  return step(state, {
    password_input: '',
    status_message: `已登录供应商账号：${session_email(session)}${persisted ? '' : WINDOW_ONLY_NOTE}`,
  });
}

export function sign_in_not_stored(state: WorkbenchModel, error: unknown): WorkbenchModel {
  return step(state, { status_message: failure_message(error, '供应商登录信息保存失败。') });
}

export function sign_in_ended(state: WorkbenchModel): WorkbenchModel {
  return step(state, { signing_in: false });
}

export function sign_out(state: WorkbenchModel): WorkbenchModel {
  return step(state, { supplier_session: null, status_message: '已退出供应商账号。' });
}

/** The secret store gave the stored sign-in its token; a sign-out or another sign-in made meanwhile stays. */
export function stored_token_arrived(state: WorkbenchModel, stored: JsonObject, token: string): WorkbenchModel {
  if (state.supplier_session !== stored) return state;
  return step(state, { supplier_session: with_token(stored, token) });
}

export function sync_needs_sign_in(state: WorkbenchModel): WorkbenchModel {
  return step(state, { status_message: '请先登录供应商账号。' });
}

export function sync_started(state: WorkbenchModel): WorkbenchModel {
  return step(state, { syncing: true });
}

/** A count from the service as it sent it; absent or null reads 0. */
function count_text(value: unknown): string {
  return value === undefined || value === null ? '0' : shown_text(value);
}

/** The records sent are found again by id in the library of the moment the answer came, and marked with one stamp. */
export function synced(
  state: WorkbenchModel,
  sent: readonly ProductRecord[],
  stamp: string,
  answer: Record<string, unknown>,
): WorkbenchModel {
  return step(state, {
    library: mark_synced(state.library, sent, stamp),
    status_message: `同步完成：新增 ${count_text(answer.created)} 个，更新 ${count_text(answer.updated)} 个。`,
  });
}

/** The records queued at the click are found again by id and marked as failed with the failure's text. */
export function sync_failed(state: WorkbenchModel, queued_at_click: ReadonlySet<unknown>, error: unknown): WorkbenchModel {
  const message = failure_message(error, '同步失败。');
  return step(state, { library: mark_failed(state.library, queued_at_click, message), status_message: message });
}

export function sync_ended(state: WorkbenchModel): WorkbenchModel {
  return step(state, { syncing: false });
}
