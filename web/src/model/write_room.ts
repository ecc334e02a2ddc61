import { error_text } from './error_text';
import type { RoomCheck } from './ports';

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
