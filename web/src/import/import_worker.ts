/// <reference lib="webworker" />
import { error_text } from '../model/error_text';
import { storage_form, type ProductRecord } from '../model/product';
import { read_xlsx_shared_strings, type SharedStringsSource } from './workbook/read_xlsx';
import { named_records, read_file_table } from './records_from_file';
import {
  BATCH_SIZE,
  type StringsReply,
  type TableShare,
  type WorkerReply,
  type WorkerRequest,
} from './worker_protocol';

const scope = self as unknown as DedicatedWorkerGlobalScope;

function reply(message: WorkerReply): void {
  scope.postMessage(message);
}

/** The shared string table as the first mapper sends it; the port then carries the mapper's share back. */
function strings_from(port: MessagePort): SharedStringsSource {
  const texts = new Promise<string[]>((resolve, reject) => {
    port.onmessage = (event: MessageEvent<StringsReply>) => {
      port.onmessage = null;
      if (event.data.kind === 'strings') resolve(event.data.texts);
      else reject(new Error(event.data.message));
    };
  });
  // A reader that fails on its own never asks for the table; its failure is then no concern of the reader's.
  texts.catch(() => undefined);
  return () => texts;
}

/** Reads the file and deals its rows out to the mappers in contiguous shares, in order. */
async function read(name: string, bytes: Uint8Array, mappers: MessagePort[], strings: boolean): Promise<void> {
  let table;
  try {
    table = await read_file_table(name, bytes, strings ? strings_from(mappers[0]) : undefined);
  } catch (error) {
    reply({ kind: 'failed', message: error_text(error) });
    return;
  }
  const size = Math.ceil(table.rows.length / mappers.length);
  mappers.forEach((port, i) => {
    const share: TableShare = { headers: table.headers, rows: table.rows.slice(i * size, (i + 1) * size) };
    port.postMessage(share);
    port.close();
  });
}

/** Maps one share; each batch goes out as soon as it is made, so that the page takes it in meanwhile. */
function map(share: TableShare, text_budget: number): void {
  let records: ProductRecord[] = [];
  let texts: string[] = [];
  // Texts are made while this share's, at the length of those made so far, would stay within its share of what local
  // storage holds. Past that the library is refused unwritten, and the texts would only take time and memory.
  let text_chars = 0;
  let making = true;
  for (const record of named_records(share)) {
    records.push(record);
    if (making) {
      const text = storage_form(record);
      text_chars += text.length;
      texts.push(text);
      making = (text_chars / texts.length) * share.rows.length <= text_budget;
    }
    if (records.length === BATCH_SIZE) {
      reply({ kind: 'records', records, texts });
      records = [];
      texts = [];
    }
  }
  if (records.length > 0) reply({ kind: 'records', records, texts });
  reply({ kind: 'done' });
}

/** Reads the workbook's shared strings for the reader; its failure text is the one the reader would have met. */
async function send_strings(port: MessagePort, workbook: Uint8Array): Promise<void> {
  let reply: StringsReply;
  try {
    reply = { kind: 'strings', texts: await read_xlsx_shared_strings(workbook) };
  } catch (error) {
    reply = { kind: 'failed', message: error_text(error) };
  }
  port.postMessage(reply);
}

scope.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  if (request.kind === 'read') {
    void read(request.name, request.bytes, request.mappers, request.strings_from_first_mapper);
    return;
  }
  const port = request.rows;
  if (request.workbook !== null) void send_strings(port, request.workbook);
  port.onmessage = (message: MessageEvent<TableShare>) => map(message.data, request.text_budget);
};
