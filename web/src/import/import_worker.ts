/// <reference lib="webworker" />
import { named_records, read_file_table } from './records_from_file';
import type { ImportTable } from './import_row';
import type { ProductRecord } from '../model/product';
import { BATCH_SIZE, type ImportReply, type ImportRequest } from './worker_protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;

function reply(message: ImportReply): void {
  scope.postMessage(message);
}

// Each batch goes out as soon as it is mapped, so that the page takes in one batch while the next is being made.
scope.onmessage = async (event: MessageEvent<ImportRequest>) => {
  let table: ImportTable;
  try {
    table = await read_file_table(event.data.name, event.data.bytes);
  } catch (error) {
    reply({ kind: 'failed', message: error instanceof Error ? error.message : String(error) });
    return;
  }
  let batch: ProductRecord[] = [];
  for (const record of named_records(table)) {
    batch.push(record);
    if (batch.length === BATCH_SIZE) {
      reply({ kind: 'records', records: batch });
      batch = [];
    }
  }
  if (batch.length > 0) reply({ kind: 'records', records: batch });
  reply({ kind: 'done' });
};
