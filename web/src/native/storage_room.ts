import type { RoomCheck } from '../model/ports';
import { DataFolderGone } from '../model/write_room';
import { is_json_object, own_member } from '../model/members';
import bridge_names from './bridge_names.json';
import { call_host, host_bridge_present } from './host_bridge';

/** The host answers null when there is room, and names the data folder when it was removed or replaced. */
function gone_folder(answer: unknown): string | null {
  const folder = is_json_object(answer) ? own_member(answer, bridge_names.folder_gone_answer) : undefined;
  return typeof folder === 'string' ? folder : null;
}

export function host_room_check(): RoomCheck {
  return async (bytes) => {
    const folder = gone_folder(await call_host(bridge_names.check_storage_room_command, { [bridge_names.bytes_argument]: bytes }));
    if (folder !== null) throw new DataFolderGone(folder);
  };
}

let chosen: RoomCheck | null | undefined;

/** The host's room check, or null without a host: a browser's local storage has only its quota to refuse with. */
export function storage_room(): RoomCheck | null {
  chosen ??= host_bridge_present() ? host_room_check() : null;
  return chosen;
}

// The host's word that the web view's storage process ended: writes it had not yet put on the disk are lost.
const STORAGE_RESTARTED_EVENT = bridge_names.storage_restarted_event;

/** Calls `listener` each time the host says so; gives the function that stops listening. */
export function on_storage_restarted(listener: () => void): () => void {
  document.addEventListener(STORAGE_RESTARTED_EVENT, listener);
  return () => document.removeEventListener(STORAGE_RESTARTED_EVENT, listener);
}
