import type { ProductRecord } from '../model/product';
import type { ImportTable } from './import_table';

/**
 * One import uses one reading worker and a few mapping workers. The page hands the reader the file and one port
 * per mapper; the reader sends each mapper its share of the table through its port, and the mappers send their
 * records to the page, so that the rows never pass through the page and the mapping runs in parallel.
 * For a workbook the first mapper also gets the bytes and, while the reader parses the sheet, reads the shared
 * string table and sends it to the reader through the same port.
 */
export type WorkerRequest =
  | { kind: 'read'; name: string; bytes: Uint8Array; mappers: MessagePort[]; strings_from_first_mapper: boolean }
  | { kind: 'map'; rows: MessagePort; workbook: Uint8Array | null; text_budget: number };

/** What a mapper receives through its port: the headers and its share of the rows. */
export type TableShare = ImportTable;

/** What the first mapper sends the reader through its port when it read the shared strings. */
export type StringsReply = { kind: 'strings'; texts: string[] } | { kind: 'failed'; message: string };

/**
 * From the reader: nothing, unless the file cannot be read. From a mapper: batches of records, then `done`. With the
 * records come the storage forms of the first of them, made off the page's thread so that storing the library only
 * joins them; a mapper makes them while its share's would stay within its `text_budget` (in characters).
 */
export type WorkerReply =
  | { kind: 'records'; records: ProductRecord[]; texts: string[] }
  | { kind: 'done' }
  | { kind: 'failed'; message: string };

/** Records per message: each batch is copied into the page as one short task rather than one long one. */
export const BATCH_SIZE = 1000;
