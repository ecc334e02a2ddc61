import type { ProductRecord } from '../model/product';

export interface ImportRequest {
  name: string;
  bytes: Uint8Array;
}

/** The worker answers with any number of record batches, then `done`, or with one failure text. */
export type ImportReply =
  | { kind: 'records'; records: ProductRecord[] }
  | { kind: 'done' }
  | { kind: 'failed'; message: string };

/** Records per message: each batch is copied into the page as one short task rather than one long one. */
export const BATCH_SIZE = 1000;
