import type { ProductRecord } from '../model/product';
import { records_from_bytes } from './records_from_file';
import type { ImportReply, ImportRequest } from './worker_protocol';

export interface PickedFile extends Blob {
  name: string;
}

function start_worker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./import_worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

/** Runs the reading in a worker so that a large file never freezes the screen. */
function records_in_worker(worker: Worker, request: ImportRequest): Promise<ProductRecord[]> {
  return new Promise((resolve, reject) => {
    const records: ProductRecord[] = [];
    let answered = false;
    worker.onmessage = (event: MessageEvent<ImportReply>) => {
      answered = true;
      const reply = event.data;
      if (reply.kind === 'records') {
        for (const record of reply.records) records.push(record);
        return;
      }
      worker.terminate();
      if (reply.kind === 'done') resolve(records);
      else reject(new Error(reply.message));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      // A worker that could not even start reads on this thread instead; the import still succeeds.
      if (!answered) records_from_bytes(request.name, request.bytes).then(resolve, reject);
      else reject(new Error(event.message || '导入失败。'));
    };
    // Copied, not transferred, so that the fallback above still has the bytes.
    worker.postMessage(request);
  });
}

/** The file's bytes; a file that can no longer be read fails with the web view's own text. */
function read_bytes(file: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('导入失败。'));
    reader.readAsArrayBuffer(file);
  });
}

/** The named products of the picked file, in row order; failures carry the text shown to the user. */
export async function import_file(file: PickedFile): Promise<ProductRecord[]> {
  const bytes = await read_bytes(file);
  const worker = start_worker();
  if (worker === null) return records_from_bytes(file.name, bytes);
  return records_in_worker(worker, { name: file.name, bytes });
}
