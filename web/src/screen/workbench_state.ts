import type { ProductLibrary } from '../model/library_store';
import { blank_product, type ProductRecord } from '../model/product';
import type { StoredSession, SupplierSession } from '../model/session_store';
import type { RoomCheck, SecretStore } from '../model/ports';

const READY_MESSAGE = '本地商品库已准备好。';

/** The stored library and sign-in; a stored sign-in's token may still be on its way from the secret store. */
export type WorkbenchStart = StoredSession & {
  library: ProductLibrary;
  store: SecretStore;
  /** The host's check that the disk has room for a write; absent or null without a host, and writes go at once. */
  room?: RoomCheck | null;
  /** Shown instead of the ready message, such as the notice that the stored library could not be read. */
  notice: string | null;
};

/** The screen's nine cells. Every action is a transition from one value of this to the next. */
export interface WorkbenchModel {
  library: ProductLibrary;
  selected_id: string;
  working_copy: ProductRecord;
  supplier_session: SupplierSession | null;
  email_input: string;
  password_input: string;
  status_message: string;
  signing_in: boolean;
  syncing: boolean;
}

function find_record(library: ProductLibrary, id: string): ProductRecord | undefined {
  return id === '' ? undefined : library.find((record) => record.id === id);
}

/** At start the first record, if any, is selected and in the editor. */
export function initial_state(start: WorkbenchStart): WorkbenchModel {
  const selected_id = start.library.length > 0 ? start.library[0].id : '';
  return {
    library: start.library,
    selected_id,
    working_copy: find_record(start.library, selected_id) ?? blank_product(),
    supplier_session: start.session,
    email_input: '',
    password_input: '',
    status_message: start.notice ?? READY_MESSAGE,
    signing_in: false,
    syncing: false,
  };
}

/**
 * The selection check and the editor load, which end every transition. When the library was replaced or the
 * selection changed, a selection that names no record moves to the first record (or none), and the selected record is
 * loaded into the editor, discarding unsaved edits. Otherwise the state stays as the transition left it.
 */
export function settled(before: WorkbenchModel, after: WorkbenchModel): WorkbenchModel {
  if (after.library === before.library && after.selected_id === before.selected_id) return after;
  const selected_id =
    after.selected_id === '' || after.library.some((record) => record.id === after.selected_id)
      ? after.selected_id
      : (after.library[0]?.id ?? '');
  return { ...after, selected_id, working_copy: find_record(after.library, selected_id) ?? after.working_copy };
}

/** The state with some cells changed, then settled. */
export function step(state: WorkbenchModel, change: Partial<WorkbenchModel>): WorkbenchModel {
  return settled(state, { ...state, ...change });
}
