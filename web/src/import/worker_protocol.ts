import type { ProductRecord } from '../model/product';
import type { ImportTable } from './import_row';

/**
 * One import uses one reading worker and a few mapping workers. The page hands the reader the file and one port
 * per mapper; the reader sends each mapper a slice of the table through its port, and the mappers send their
 * records to the page, so that the rows never pass through the page and the mapping runs in parallel.
 */
export type WorkerRequest =
  | { kind: 'read'; name: string; bytes: Uint8Array; mappers: MessagePort[] }
  | { kind: 'map'; rows: MessagePort };

/** What a mapper receives through its port. */
export type TableSlice = ImportTable;

/** From the reader: nothing, unless the file cannot be read. From a mapper: batches of records, then `done`. */
export type WorkerReply =
  | { kind: 'records'; records: ProductRecord[] }
  | { kind: 'done' }
  | { kind: 'failed'; message: string };

/** Records per message: each batch is copied into the page as one short task rather than one long one. */
export const BATCH_SIZE = 1000;
