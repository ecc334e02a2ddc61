/// <reference lib="webworker" />
import type { ProductRecord } from '../model/product';
import { named_records, read_file_table } from './records_from_file';
import { BATCH_SIZE, type TableSlice, type WorkerReply, type WorkerRequest } from './worker_protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;

function reply(message: WorkerReply): void {
  scope.postMessage(message);
}

/** Reads the file and deals its rows out to the mappers in contiguous slices, in order. */
async function read(name: string, bytes: Uint8Array, mappers: MessagePort[]): Promise<void> {
  let table;
  try {
    table = await read_file_table(name, bytes);
  } catch (error) {
    reply({ kind: 'failed', message: error instanceof Error ? error.message : String(error) });
    return;
  }
  const size = Math.ceil(table.rows.length / mappers.length);
  mappers.forEach((port, i) => {
    const slice: TableSlice = { headers: table.headers, rows: table.rows.slice(i * size, (i + 1) * size) };
    port.postMessage(slice);
    port.close();
  });
}

/** Maps one slice; each batch goes out as soon as it is made, so that the page takes it in meanwhile. */
function map(slice: TableSlice): void {
  let batch: ProductRecord[] = [];
  for (const record of named_records(slice)) {
    batch.push(record);
    if (batch.length === BATCH_SIZE) {
      reply({ kind: 'records', records: batch });
      batch = [];
    }
  }
  if (batch.length > 0) reply({ kind: 'records', records: batch });
  reply({ kind: 'done' });
}

scope.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  if (request.kind === 'read') void read(request.name, request.bytes, request.mappers);
  else request.rows.onmessage = (message: MessageEvent<TableSlice>) => map(message.data);
};
