import type { ProductRecord } from '../model/product';
import { known_record_text } from '../model/record_text';
import { STORAGE_QUOTA_BYTES } from '../model/stored_size';
import { is_csv_name, records_from_bytes } from './records_from_file';
import type { WorkerReply, WorkerRequest } from './worker_protocol';

export interface PickedFile extends Blob {
  name: string;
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

function start_worker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./import_worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

/** Mapping workers beside the reader: a few, leaving a core for the page. */
function mapper_count(): number {
  const cores = typeof navigator === 'undefined' ? 2 : navigator.hardwareConcurrency || 2;
  return Math.min(4, Math.max(1, cores - 2));
}

interface WorkerSet {
  workers: Worker[];
  /** A worker's script failed to load while the file was being read. */
  failed: boolean;
}

function terminate(set: WorkerSet): void {
  for (const worker of set.workers) worker.terminate();
}

/** The reader and the mappers, started before the file is read so that their scripts load meanwhile. */
function start_workers(): WorkerSet {
  const set: WorkerSet = { workers: [], failed: false };
  for (let i = 0; i <= mapper_count(); i += 1) {
    const worker = start_worker();
    if (worker === null) break;
    worker.onerror = (event) => {
      event.preventDefault();
      set.failed = true;
    };
    set.workers.push(worker);
  }
  if (set.workers.length < 2) set.failed = true;
  return set;
}

/** A mapper's batch, its first records with the storage forms the mapper made of them. */
function take_batch(share: ProductRecord[], records: ProductRecord[], texts: string[]): void {
  for (let i = 0; i < records.length; i += 1) {
    if (i < texts.length) known_record_text(records[i], texts[i]);
    share.push(records[i]);
  }
}

/**
 * Reads in one worker and maps in the others, so that a large file never freezes the screen. A worker that
 * cannot start at all leaves the reading to this thread; the import still succeeds.
 */
function records_in_workers(set: WorkerSet, name: string, bytes: Uint8Array): Promise<ProductRecord[]> {
  if (set.failed) {
    terminate(set);
    return records_from_bytes(name, bytes);
  }
  const [reader, ...mappers] = set.workers;
  return new Promise((resolve, reject) => {
    const shares: ProductRecord[][] = mappers.map(() => []);
    let pending = mappers.length;
    let answered = false;
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      terminate(set);
      outcome();
    };
    const on_reply = (share: ProductRecord[] | null) => (event: MessageEvent<WorkerReply>) => {
      answered = true;
      const reply = event.data;
      if (reply.kind === 'failed') finish(() => reject(new Error(reply.message)));
      else if (reply.kind === 'records' && share !== null) take_batch(share, reply.records, reply.texts);
      else if (reply.kind === 'done' && (pending -= 1) === 0) finish(() => resolve(shares.flat()));
    };
    const on_error = (event: ErrorEvent) => {
      event.preventDefault();
      if (answered) finish(() => reject(new Error(event.message || '导入失败。')));
      else finish(() => void records_from_bytes(name, bytes).then(resolve, reject));
    };
    reader.onmessage = on_reply(null);
    reader.onerror = on_error;
    const workbook = !is_csv_name(name);
    const ports = mappers.map((mapper, i) => {
      const channel = new MessageChannel();
      mapper.onmessage = on_reply(shares[i]);
      mapper.onerror = on_error;
      const request: WorkerRequest = {
        kind: 'map',
        rows: channel.port2,
        workbook: workbook && i === 0 ? bytes : null,
        text_budget: Math.ceil(STORAGE_QUOTA_BYTES / mappers.length),
      };
      mapper.postMessage(request, [channel.port2]);
      return channel.port1;
    });
    // The bytes are copied, not transferred, so that the fallback above still has them.
    const request: WorkerRequest = { kind: 'read', name, bytes, mappers: ports, strings_from_first_mapper: workbook };
    reader.postMessage(request, ports);
  });
}

/**
 * The largest file that is read: about 420,000 CSV rows of 40 bytes or less, beyond which the rows alone would take
 * the web process towards 2 GB (the reader also limits the rows), or about 107,000 typical product rows (about 157
 * bytes each), while a library from either could never be stored: local storage holds 5 MiB. A workbook whose
 * pictures make it larger is refused too.
 */
export const IMPORT_FILE_LIMIT_BYTES = 16 * 1024 * 1024;

export const FILE_TOO_LARGE_MESSAGE = `文件太大，没有导入：导入的文件不能超过 ${IMPORT_FILE_LIMIT_BYTES / (1024 * 1024)} MB。`;

/** The named products of the picked file, in row order; failures carry the text shown to the user. */
export async function import_file(file: PickedFile): Promise<ProductRecord[]> {
  if (file.size > IMPORT_FILE_LIMIT_BYTES) throw new Error(FILE_TOO_LARGE_MESSAGE);
  if (typeof Worker === 'undefined') return records_from_bytes(file.name, await read_bytes(file));
  const workers = start_workers();
  let bytes: Uint8Array;
  try {
    bytes = await read_bytes(file);
  } catch (error) {
    terminate(workers);
    throw error;
  }
  return records_in_workers(workers, file.name, bytes);
}
