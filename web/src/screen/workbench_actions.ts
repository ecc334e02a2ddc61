import { import_file } from '../import/import_file';
import { merging } from '../import/merge';
import { run_in_short_tasks } from '../tasks/short_tasks';
import { LIBRARY_KEY, save_library, store_library, type ProductLibrary } from '../model/library_store';
import type { ProductRecord } from '../model/product';
import { beyond_quota, QUOTA_EXCEEDED_TEXT, records_bytes_at_least } from '../model/stored_size';
import { now_text } from '../model/clock';
import { clear_session, save_session, store_session_again, with_token, type SupplierSession } from '../model/session_store';
import { is_sendable, supplier_login, sync_products } from '../supplier/client';
import type { FieldPatch, TierMember } from './editor_fields';
import { queued_ids } from './library_marks';
import * as library from './library_transitions';
import { read_data_url } from './read_image';
import { is_signed_in } from './session_view';
import * as supplier from './supplier_transitions';
import type { WorkbenchModel, WorkbenchStart } from './workbench_state';

export const TOKEN_UNREADABLE = '无法从系统密钥环读取登录令牌，请重新登录后再同步。';

/** Closures over the runner's state cell: they are handed to the screen's elements unbound. */
export interface WorkbenchActions {
  select_product: (id: string) => void;
  new_product: () => void;
  import_products: (file: (Blob & { name: string }) | undefined) => Promise<void>;
  save: () => void;
  remove: () => void;
  edit_field: (patch: FieldPatch) => void;
  add_tier: () => void;
  edit_tier: (position: number, member: TierMember, text: string) => void;
  remove_tier: (position: number) => void;
  choose_image: (file: (Blob & { name: string }) | undefined) => Promise<void>;
  type_email: (text: string) => void;
  type_password: (text: string) => void;
  sign_in: () => Promise<void>;
  sign_out: () => void;
  sync_all: () => Promise<void>;
}

/** The state of the moment, readable at once so that work ending after a wait sees the present, and its setter. */
export interface StateCell {
  now(): WorkbenchModel;
  set(next: WorkbenchModel): void;
}

export interface WorkbenchRunner {
  actions: WorkbenchActions;
  /** Lets the stored sign-in take its token when the secret store answers. */
  await_stored_token(): void;
  /** Stores the library and sign-in again, after the web view's storage process ended before they reached the disk. */
  store_again(): void;
}

type Transition<A extends unknown[]> = (state: WorkbenchModel, ...input: A) => WorkbenchModel;

/**
 * The screen's actions: each applies its transitions to the state of the moment and runs its waits (file readings,
 * requests, the secret store) in between. Storage and requests happen here, never inside a transition.
 */
export function workbench_runner(cell: StateCell, start: WorkbenchStart): WorkbenchRunner {
  const { store } = start;
  const token_wait = start.token === null ? null : { session: start.session, token: start.token };

  const room = start.room ?? null;
  // The message that a save's outcome may replace: the one on the screen when the save was asked for, or the one an
  // earlier save of the chain put there. Another action's message in between stays.
  let replaceable_message = cell.now().status_message;

  /**
   * Applies a transition's outcome. A replaced library goes through the set-and-save step: memory takes it either
   * way, and when storing it fails the action ends there and the message shows why. With the host's room check the
   * store waits for its answer: the library changes at once and the message when the answer comes, in the order of
   * the saves, so that the last one has the last word.
   */
  const commit = (next: WorkbenchModel) => {
    const before = cell.now();
    if (next.library === before.library) return cell.set(next);
    if (room === null) {
      try {
        save_library(next.library);
      } catch (error) {
        cell.set(library.library_not_stored(before, next.library, error));
        return;
      }
      return cell.set(next);
    }
    replaceable_message = before.status_message;
    cell.set({ ...next, status_message: before.status_message });
    store_library(next.library, room).then(
      () => {
        const now = cell.now();
        if (now.status_message !== replaceable_message) return;
        replaceable_message = next.status_message;
        cell.set({ ...now, status_message: next.status_message });
      },
      (error: unknown) => {
        const failed = library.library_not_stored(cell.now(), cell.now().library, error);
        replaceable_message = failed.status_message;
        cell.set(failed);
      },
    );
  };

  const apply = <A extends unknown[]>(transition: Transition<A>, ...input: A) => commit(transition(cell.now(), ...input));

  /**
   * Syncs with the session of the click; a stored sign-in whose token has not come yet waits for it first, unless
   * there is nothing to send, which the client says at once without a token.
   */
  const send = (session: SupplierSession, at_click: ProductLibrary): Promise<Record<string, unknown>> => {
    if (token_wait === null || session !== token_wait.session || !at_click.some(is_sendable))
      return sync_products(session, at_click);
    return token_wait.token.then((token) => {
      if (token === null) throw new Error(TOKEN_UNREADABLE);
      return sync_products(with_token(token_wait.session, token), at_click);
    });
  };

  // The imports' merges, one at a time in the order their files were read, so that of two files read together the
  // later one has the last word however the machine spreads their short tasks.
  let merges: Promise<void> = Promise.resolve();

  /**
   * Merges imported records into the library of the moment and stores it, the merge in short tasks; when the library
   * changes meanwhile the merge starts again from the new one. The outcome is applied in the task that checked the
   * library, so that no other work ends in between. A library that local storage surely cannot hold is refused as
   * the store would refuse it, without first writing out its text.
   */
  const store_imported = (file_name: string, records: ProductRecord[]): Promise<void> => {
    const merged_in_turn = merges.then(() => merge_and_store(file_name, records));
    merges = merged_in_turn.catch(() => undefined);
    return merged_in_turn;
  };

  const merge_and_store = async (file_name: string, records: ProductRecord[]): Promise<void> => {
    for (;;) {
      const base = cell.now().library;
      // Awaiting a result given at once goes on in the same task.
      const merged = await run_in_short_tasks(merging(base, records));
      const bytes = await run_in_short_tasks(records_bytes_at_least(LIBRARY_KEY, merged));
      if (cell.now().library !== base) continue;
      if (beyond_quota(bytes)) {
        const refused = new DOMException(QUOTA_EXCEEDED_TEXT, 'QuotaExceededError');
        cell.set(library.library_not_stored(cell.now(), merged, refused));
      } else commit(library.imported(cell.now(), file_name, records.length, merged));
      return;
    }
  };

  const actions: WorkbenchActions = {
    select_product: (id) => apply(library.select_product, id),
    new_product: () => apply(library.new_product),
    save: () => apply(library.save),
    remove: () => apply(library.remove),
    edit_field: (patch) => apply(library.edit_field, patch),
    add_tier: () => apply(library.add_price_tier),
    edit_tier: (position, member, text) => apply(library.edit_price_tier, position, member, text),
    remove_tier: (position) => apply(library.remove_price_tier, position),
    type_email: (text) => apply(supplier.type_email, text),
    type_password: (text) => apply(supplier.type_password, text),

    async import_products(file) {
      if (!file) return;
      try {
        const records = await import_file(file);
        if (records.length === 0) apply(library.nothing_imported);
        else await store_imported(file.name, records);
      } catch (error) {
        apply(library.import_failed, error);
      }
    },

    async choose_image(file) {
      if (!file) return;
      const chosen_for = cell.now().working_copy.id;
      let data_url: string;
      try {
        data_url = await read_data_url(file);
      } catch {
        return;
      }
      apply(library.image_read, chosen_for, data_url, file.name);
    },

    async sign_in() {
      const state = cell.now();
      if (state.signing_in) return;
      apply(supplier.sign_in_started);
      try {
        let session: SupplierSession;
        try {
          session = await supplier_login(state.email_input, state.password_input);
        } catch (error) {
          apply(supplier.sign_in_failed, error);
          return;
        }
        apply(supplier.signed_in, session);
        let persisted: boolean;
        try {
          ({ persisted } = await save_session(session, store, room));
        } catch (error) {
          apply(supplier.sign_in_not_stored, error);
          return;
        }
        apply(supplier.sign_in_stored, session, persisted);
      } finally {
        apply(supplier.sign_in_ended);
      }
    },

    sign_out() {
      apply(supplier.sign_out);
      void clear_session(store);
    },

    async sync_all() {
      const state = cell.now();
      const session = state.supplier_session;
      if (!is_signed_in(session)) {
        apply(supplier.sync_needs_sign_in);
        return;
      }
      if (state.syncing) return;
      apply(supplier.sync_started);
      const at_click = state.library;
      const sent = at_click.filter(is_sendable);
      const queued_at_click = queued_ids(at_click);
      try {
        let answer: Record<string, unknown>;
        try {
          answer = await send(session, at_click);
        } catch (error) {
          apply(supplier.sync_failed, queued_at_click, error);
          return;
        }
        apply(supplier.synced, sent, now_text(), answer);
      } finally {
        apply(supplier.sync_ended);
      }
    },
  };

  return {
    actions,
    store_again() {
      // Only the host tells of it. Local storage then holds what the disk has, which may lack the last saves: the
      // library in memory goes again.
      if (room === null) return;
      Promise.all([store_library(cell.now().library, room), store_session_again(room)]).catch((error: unknown) =>
        cell.set(library.library_not_stored(cell.now(), cell.now().library, error)),
      );
    },
    await_stored_token() {
      if (token_wait === null) return;
      void token_wait.token.then((token) => {
        if (token !== null) apply(supplier.stored_token_arrived, token_wait.session, token);
      });
    },
  };
}
