/**
 * Writes a text under a key and reads it back. Local storage that cannot reach the disk (a read-only data folder)
 * may take a write without a word and then hold nothing, or the earlier text; that fails as a refused write does,
 * with the caller's `not_kept` text. A refused write fails with the web view's own error, as before.
 */
export function write_and_check(store: Storage, key: string, text: string, not_kept: string): void {
  store.setItem(key, text);
  if (store.getItem(key) !== text) throw new Error(not_kept);
}
