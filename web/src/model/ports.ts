/**
 * What the stores ask of their caller, which knows the host: the page's `native/` gives the desktop program's, and
 * tests give their own.
 */

/**
 * Asks, before a write, whether the disk under local storage has room for a text of this many bytes. The web view
 * takes writes that the disk cannot keep without a word and drops them later, so only the host can tell; it rejects
 * with its reason when there is no room, and with `DataFolderGone` when the folder that local storage writes into
 * is no longer on the disk.
 */
export type RoomCheck = (bytes: number) => Promise<void>;

/**
 * The protected store for the supplier's bearer token. In the desktop program it is the operating system's secret
 * store, reached through the host; without a host the token is held for the open window only.
 */
export interface SecretStore {
  /** 'protected' when tokens outlive the window in the operating system's store; 'window' when they live in memory only. */
  readonly kind: 'protected' | 'window';
  read(): Promise<string | null>;
  write(token: string): Promise<void>;
  clear(): Promise<void>;
}
