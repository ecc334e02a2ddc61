/// <reference lib="webworker" />
import { records_from_bytes } from './records_from_file';
import { BATCH_SIZE, type ImportReply, type ImportRequest } from './worker_protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;

function reply(message: ImportReply): void {
  scope.postMessage(message);
}

scope.onmessage = async (event: MessageEvent<ImportRequest>) => {
  let records;
  try {
    records = await records_from_bytes(event.data.name, event.data.bytes);
  } catch (error) {
    reply({ kind: 'failed', message: error instanceof Error ? error.message : String(error) });
    return;
  }
  for (let i = 0; i < records.length; i += BATCH_SIZE) reply({ kind: 'records', records: records.slice(i, i + BATCH_SIZE) });
  reply({ kind: 'done' });
};
