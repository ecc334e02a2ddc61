import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { import_file } from '../import/import_file';
import { merge_imported } from '../import/merge';
import { remove_product, save_library, upsert_product, type ProductLibrary } from '../model/library_store';
import { with_members } from '../model/members';
import { now_text } from '../model/clock';
import { blank_product, storage_form, type PriceTier, type ProductRecord } from '../model/product';
import { clear_session, save_session, with_token, type StoredSession, type SupplierSession } from '../model/session_store';
import type { SecretStore } from '../native/secret_store';
import { is_sendable, supplier_login, sync_products } from '../supplier/client';
import { add_tier, edit_tier, remove_tier, type FieldPatch, type TierMember } from './editor_fields';
import { failure_text } from './failure_text';
import { mark_failed, mark_synced, queued_ids } from './library_marks';
import { library_metrics, type Metrics } from './metrics';
import { read_data_url } from './read_image';
import { is_signed_in, session_email } from './session_view';
import { text_of } from './text_forms';

export const READY_MESSAGE = '本地商品库已准备好。';
export const WINDOW_ONLY_NOTE = '（未能保存到系统密钥库，本次登录仅在当前窗口有效。）';
export const TOKEN_UNREADABLE = '无法从系统密钥环读取登录令牌，请重新登录后再同步。';

/** The stored library and sign-in; a stored sign-in's token may still be on its way from the secret store. */
export type WorkbenchStart = StoredSession & {
  library: ProductLibrary;
  store: SecretStore;
  /** Shown instead of the ready message, such as the notice that the stored library could not be read. */
  notice: string | null;
};

export interface WorkbenchActions {
  select_product(id: string): void;
  new_product(): void;
  import_products(file: (Blob & { name: string }) | undefined): Promise<void>;
  save(): void;
  remove(): void;
  edit_field(patch: FieldPatch): void;
  add_tier(): void;
  edit_tier(position: number, member: TierMember, text: string): void;
  remove_tier(position: number): void;
  choose_image(file: (Blob & { name: string }) | undefined): Promise<void>;
  type_email(text: string): void;
  type_password(text: string): void;
  sign_in(): Promise<void>;
  sign_out(): void;
  sync_all(): Promise<void>;
}

export interface WorkbenchState {
  library: ProductLibrary;
  selected_id: string;
  working_copy: ProductRecord;
  supplier_session: SupplierSession | null;
  email_input: string;
  password_input: string;
  status_message: string;
  signing_in: boolean;
  syncing: boolean;
  metrics: Metrics;
  actions: WorkbenchActions;
}

type Cell<T> = readonly [T, MutableRefObject<T>, (next: T) => void];

/** A state cell whose latest value is also readable at once, so that work ending after a wait sees the present. */
function useCell<T>(initial: () => T): Cell<T> {
  const [value, set_value] = useState(initial);
  const ref = useRef(value);
  const set = useCallback((next: T) => {
    ref.current = next;
    set_value(() => next);
  }, []);
  return [value, ref, set];
}

function edited(record: ProductRecord, patch: FieldPatch): ProductRecord {
  return with_members(record, {
    ...patch,
    sync_status: record.sync_status === 'synced' ? 'queued' : record.sync_status,
    updated_at: now_text(),
  });
}

/** A count from the service as it sent it; absent or null reads 0. */
function count_text(value: unknown): string {
  if (value === undefined || value === null) return '0';
  return typeof value === 'object' ? storage_form(value) : String(value);
}

export function useWorkbench(start: WorkbenchStart): WorkbenchState {
  const [library, library_ref, set_library] = useCell<ProductLibrary>(() => start.library);
  const [selected_id, selected_ref, set_selected] = useCell<string>(() => '');
  const [working_copy, working_ref, set_working] = useCell<ProductRecord>(blank_product);
  const [supplier_session, session_ref, set_session] = useCell<SupplierSession | null>(() => start.session);
  const [email_input, email_ref, set_email] = useCell<string>(() => '');
  const [password_input, password_ref, set_password] = useCell<string>(() => '');
  const [status_message, , set_message] = useCell<string>(() => start.notice ?? READY_MESSAGE);
  const [signing_in, signing_ref, set_signing] = useCell<boolean>(() => false);
  const [syncing, syncing_ref, set_syncing] = useCell<boolean>(() => false);
  const started = useRef(false);
  const store = useRef(start.store);
  const token_wait = useRef(start.token === null ? null : { session: start.session, token: start.token });

  // The stored sign-in takes its token when the secret store answers, unless a sign-out or another sign-in came first.
  useEffect(() => {
    const wait = token_wait.current;
    if (wait === null) return;
    void wait.token.then((token) => {
      if (token !== null && session_ref.current === wait.session) set_session(with_token(wait.session, token));
    });
  }, [session_ref, set_session]);

  // Selection check, then the editor load with the selection from before the check; a selection the check makes is
  // loaded by the pass that follows.
  useLayoutEffect(() => {
    const before = selected_id;
    let next = before;
    if (!started.current) {
      started.current = true;
      if (before === '' && library.length > 0) next = library[0].id;
    }
    if (before !== '' && !library.some((record) => record.id === before)) next = library[0]?.id ?? '';
    const loaded = before === '' ? undefined : library.find((record) => record.id === before);
    if (loaded) set_working(loaded);
    if (next !== before) set_selected(next);
  }, [library, selected_id, set_selected, set_working]);

  const metrics = useMemo(() => library_metrics(library), [library]);

  const actions = useMemo<WorkbenchActions>(() => {
    /** Replaces the library and stores exactly that list; throws the web view's error when the store refuses it. */
    const set_and_save = (next: ProductLibrary) => {
      set_library(next);
      save_library(next);
    };

    /** Runs a set-and-save; on a refused store the message shows the web view's text and the action ends (false). */
    const stored = (next: ProductLibrary): boolean => {
      try {
        set_and_save(next);
        return true;
      } catch (error) {
        set_message(failure_text(error, '本地保存失败。'));
        return false;
      }
    };

    /** Syncs with the session of the click; a stored sign-in whose token has not come yet waits for it first. */
    const send = (session: SupplierSession, library: ProductLibrary): Promise<Record<string, unknown>> => {
      const wait = token_wait.current;
      if (wait === null || session !== wait.session) return sync_products(session, library);
      return wait.token.then((token) => {
        if (token === null) throw new Error(TOKEN_UNREADABLE);
        return sync_products(with_token(wait.session, token), library);
      });
    };

    const edit_field = (patch: FieldPatch) => set_working(edited(working_ref.current, patch));
    const edit_tiers = (change: (tiers: PriceTier[]) => PriceTier[]) =>
      edit_field({ price_tiers: change(working_ref.current.price_tiers ?? []) });

    return {
      select_product(id) {
        set_selected(id);
      },

      new_product() {
        set_selected('');
        set_working(blank_product());
        set_message('正在编辑一个新的本地商品。');
      },

      async import_products(file) {
        if (!file) return;
        let records: ProductRecord[];
        let merged: ProductLibrary;
        try {
          records = await import_file(file);
          if (records.length === 0) {
            set_message('没有在表格中找到可导入的商品。');
            return;
          }
          merged = merge_imported(library_ref.current, records);
        } catch (error) {
          set_message(failure_text(error, '导入失败。'));
          return;
        }
        if (!stored(merged)) return;
        set_selected(merged[0]?.id ?? '');
        set_message(`已从 ${file.name} 导入 ${records.length} 个商品。`);
      },

      save() {
        const copy = working_ref.current;
        // What the name box shows is what is saved, also for a stored name that was not a text.
        const name = text_of(copy.name);
        if (name.trim() === '') {
          set_message('请先填写商品名称。');
          return;
        }
        const record = typeof copy.name === 'string' ? copy : with_members(copy, { name });
        if (!stored(upsert_product(library_ref.current, record))) return;
        set_selected(copy.id);
        set_message(`已保存本地商品：${name}`);
      },

      remove() {
        const id = selected_ref.current;
        if (id === '') return;
        const next = remove_product(library_ref.current, id);
        if (!stored(next)) return;
        set_selected(next[0]?.id ?? '');
        set_working(next[0] ?? blank_product());
        set_message('已删除本地商品。');
      },

      edit_field,
      add_tier: () => edit_tiers(add_tier),
      edit_tier: (position, member, text) => edit_tiers((tiers) => edit_tier(tiers, position, member, text)),
      remove_tier: (position) => edit_tiers((tiers) => remove_tier(tiers, position)),

      async choose_image(file) {
        if (!file) return;
        const chosen_for = working_ref.current.id;
        let data_url: string;
        try {
          data_url = await read_data_url(file);
        } catch {
          return;
        }
        // The editor moved to another product meanwhile: the image belongs to none of what it shows now.
        if (working_ref.current.id !== chosen_for) return;
        edit_field({ image_data_url: data_url, image_file_name: file.name });
        set_message(`已选择商品图片：${file.name}`);
      },

      type_email: set_email,
      type_password: set_password,

      async sign_in() {
        if (signing_ref.current) return;
        set_signing(true);
        try {
          let session: SupplierSession;
          try {
            session = await supplier_login(email_ref.current, password_ref.current);
          } catch (error) {
            set_message(failure_text(error, '供应商登录失败。'));
            return;
          }
          set_session(session);
          let persisted: boolean;
          try {
            ({ persisted } = await save_session(session, store.current));
          } catch (error) {
            set_message(failure_text(error, '供应商登录信息保存失败。'));
            return;
          }
          set_password('');
          set_message(`已登录供应商账号：${session_email(session)}${persisted ? '' : WINDOW_ONLY_NOTE}`);
        } finally {
          set_signing(false);
        }
      },

      sign_out() {
        set_session(null);
        void clear_session(store.current);
        set_message('已退出供应商账号。');
      },

      async sync_all() {
        const session = session_ref.current;
        if (!is_signed_in(session)) {
          set_message('请先登录供应商账号。');
          return;
        }
        if (syncing_ref.current) return;
        set_syncing(true);
        const at_click = library_ref.current;
        const sent = at_click.filter(is_sendable);
        const queued_at_click = queued_ids(at_click);
        try {
          let answer: Record<string, unknown>;
          try {
            answer = await send(session, at_click);
          } catch (error) {
            const message = failure_text(error, '同步失败。');
            set_message(message);
            stored(mark_failed(library_ref.current, queued_at_click, message));
            return;
          }
          if (!stored(mark_synced(library_ref.current, sent, now_text()))) return;
          set_message(`同步完成：新增 ${count_text(answer.created)} 个，更新 ${count_text(answer.updated)} 个。`);
        } finally {
          set_syncing(false);
        }
      },
    };
  }, [
    library_ref, selected_ref, working_ref, session_ref, email_ref, password_ref, signing_ref, syncing_ref,
    set_library, set_selected, set_working, set_session, set_email, set_password, set_message, set_signing, set_syncing,
  ]);

  return {
    library,
    selected_id,
    working_copy,
    supplier_session,
    email_input,
    password_input,
    status_message,
    signing_in,
    syncing,
    metrics,
    actions,
  };
}
