/**
 * Asks, before a write, whether the disk under local storage has room for a text of this many bytes. The web view
 * takes writes that the disk cannot keep without a word and drops them later, so only the host can tell; it rejects
 * with its reason when there is no room, and with `DataFolderGone` when the folder that local storage writes into
 * is no longer on the disk. The stores take one from their caller (the host's is in `native/`).
 */
export type RoomCheck = (bytes: number) => Promise<void>;

/**
 * Writes a text under a key and reads it back. Local storage that cannot reach the disk (a read-only data folder)
 * may take a write without a word and then hold nothing, or the earlier text; that fails as a refused write does,
 * with the caller's `not_kept` text. A refused write fails with the web view's own error, as before.
 */
export function write_and_check(store: Storage, key: string, text: string, not_kept: string): void {
  store.setItem(key, text);
  if (store.getItem(key) !== text) throw new Error(not_kept);
}

/** Shown when the disk under local storage has no room for a write; the host's reason follows in brackets. */
export const NO_ROOM = '磁盘空间不足，本地存储无法保存这次的更改，更改只保留在当前窗口中';

/**
 * The data folder was removed or replaced while the program ran: the web view's writes would go on into files that
 * are no longer on the disk, so nothing is written, whatever room the disk has.
 */
export class DataFolderGone extends Error {
  constructor(readonly folder: string) {
    super(`数据文件夹 ${folder} 已被删除或替换，本地存储无法保存这次的更改，更改只保留在当前窗口中`);
    this.name = 'DataFolderGone';
  }
}

export function error_text(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Asks for room for the texts about to be written. Local storage holds text as UTF-16, so a text takes up to two
 * bytes for each of its code units.
 */
export async function ensure_room(room: RoomCheck, texts: readonly string[]): Promise<void> {
  const bytes = texts.reduce((sum, text) => sum + 2 * text.length, 0);
  try {
    await room(bytes);
  } catch (error) {
    if (error instanceof DataFolderGone) throw error;
    throw new Error(`${NO_ROOM}（${error_text(error)}）`, { cause: error });
  }
}

let last_write: Promise<unknown> = Promise.resolve();

/**
 * Runs writes that wait (on the room check) one after another, in the order they were asked for, so that the one
 * asked for last is the one that lands last, whatever the others' outcomes.
 */
export function in_order<T>(write: () => Promise<T>): Promise<T> {
  const run = last_write.then(write, write);
  last_write = run.catch(() => undefined);
  return run;
}
