import type JSZip from 'jszip';

/** What JSZip keeps of an entry it has read from an archive: the stored bytes and how they are compressed. */
interface StoredEntry {
  _data?: { compression?: { magic?: string }; compressedContent?: Uint8Array; uncompressedSize?: number };
}

/** The zip reader's chunked reading of an entry, which it documents but leaves out of its typings. */
interface StreamingEntry {
  internalStream(type: 'uint8array'): JSZip.JSZipStreamHelper<Uint8Array>;
}

const DEFLATE = '\x08\x00';
const MiB = 1024 * 1024;

/**
 * How far one part of a workbook may inflate. Real workbooks stay well inside: their largest part is 54.4 MiB, and
 * the highest ratio of a part over 1 MiB is 121 to 1. A zip bomb passes one limit or the other long before it fills
 * the memory (deflate reaches about 1,000 to 1).
 */
export const PART_LIMITS = {
  /** Bytes of one part, inflated. */
  size: 128 * MiB,
  /** Inflated bytes per compressed byte, once a part is past `ratio_grace`. */
  ratio: 250,
  /** Small parts of repeated markup (styles, an empty sheet) inflate further than any large part does. */
  ratio_grace: MiB,
} as const;

/** The failure of a part that inflates past its limit; the inflating stops there. */
export class OversizedPartError extends Error {
  constructor(part: string, by_ratio: boolean) {
    const limit = by_ratio ? `其压缩大小的 ${PART_LIMITS.ratio} 倍` : `${PART_LIMITS.size / MiB} MiB`;
    super(`表格文件中的 ${part} 解压后超过${limit}，不像是正常的表格文件，已停止导入。`);
  }
}

/** Counts the inflated bytes of one part against its limits. */
class PartBudget {
  private readonly by_ratio: boolean;
  private readonly allowed: number;
  private size = 0;

  constructor(private readonly part: string, compressed_size: number) {
    const by_ratio = Math.max(PART_LIMITS.ratio_grace, PART_LIMITS.ratio * compressed_size);
    this.by_ratio = by_ratio < PART_LIMITS.size;
    this.allowed = Math.min(by_ratio, PART_LIMITS.size);
  }

  get inflated(): number {
    return this.size;
  }

  /** Whether the part may inflate to this many bytes. */
  allows(size: number): boolean {
    return size <= this.allowed;
  }

  /** Takes one chunk more; false once the part has passed its limit. */
  take(chunk: Uint8Array): boolean {
    this.size += chunk.length;
    return this.allows(this.size);
  }

  failure(): OversizedPartError {
    return new OversizedPartError(this.part, this.by_ratio);
  }
}

/**
 * Compressed bytes go to the inflater this many at a write, so that what one write inflates stays small (at most
 * about 1,000 times as many) and the budget is checked between writes.
 */
const WRITE_SIZE = 16 * 1024;

function native_inflater(): DecompressionStream | null {
  try {
    return typeof DecompressionStream === 'function' ? new DecompressionStream('deflate-raw') : null;
  } catch {
    return null;
  }
}

async function inflate_natively(inflater: DecompressionStream, content: Uint8Array, budget: PartBudget): Promise<Uint8Array[]> {
  const writer = inflater.writable.getWriter();
  const feeding = (async () => {
    for (let at = 0; at < content.length; at += WRITE_SIZE) {
      await writer.write(content.subarray(at, at + WRITE_SIZE) as Uint8Array<ArrayBuffer>);
    }
    await writer.close();
  })();
  // A failure, or the reading given up, shows on the readable side; here it only needs to be caught.
  feeding.catch(() => undefined);
  const reader = inflater.readable.getReader();
  const chunks: Uint8Array[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return chunks;
    if (!budget.take(value)) {
      await reader.cancel();
      throw budget.failure();
    }
    chunks.push(value);
  }
}

/** The zip reader's own inflating, chunk by chunk, so that it stops at the limit as well. */
function inflate_by_zip_reader(entry: JSZip.JSZipObject, budget: PartBudget): Promise<Uint8Array[]> {
  return new Promise((resolve, reject) => {
    const chunks: Uint8Array[] = [];
    const stream = (entry as unknown as StreamingEntry).internalStream('uint8array');
    stream
      .on('data', (chunk: Uint8Array) => {
        if (budget.take(chunk)) {
          chunks.push(chunk);
        } else {
          stream.pause();
          reject(budget.failure());
        }
      })
      .on('error', reject)
      .on('end', () => resolve(chunks))
      .resume();
  });
}

function stored_entry(entry: JSZip.JSZipObject): StoredEntry['_data'] {
  return (entry as unknown as StoredEntry)._data;
}

function compressed_size(entry: JSZip.JSZipObject): number {
  const content = stored_entry(entry)?.compressedContent;
  return content instanceof Uint8Array ? content.length : 0;
}

/**
 * The size an entry's directory record gives it inflated. The zip reader holds every part to it (a part that inflates
 * to any other size fails as damaged), so that no part that reads well is larger.
 */
export function declared_size(entry: JSZip.JSZipObject): number {
  return stored_entry(entry)?.uncompressedSize ?? 0;
}

/** Refuses an entry whose declared size already passes its part's limits, before anything is inflated. */
export function check_declared_size(entry: JSZip.JSZipObject): void {
  const budget = new PartBudget(entry.name, compressed_size(entry));
  if (!budget.allows(declared_size(entry))) throw budget.failure();
}

/**
 * An entry's uncompressed bytes, in chunks, refused with OversizedPartError once they pass the part's limits. The
 * platform's own inflater is several times faster than the zip reader's; damaged data goes back to the zip reader,
 * so that its failure text is the one reported.
 */
export async function entry_chunks(entry: JSZip.JSZipObject): Promise<Uint8Array[]> {
  const stored = stored_entry(entry);
  const content = stored?.compressedContent;
  const inflater = stored?.compression?.magic === DEFLATE && content instanceof Uint8Array ? native_inflater() : null;
  if (inflater !== null && content !== undefined) {
    const budget = new PartBudget(entry.name, content.length);
    try {
      const chunks = await inflate_natively(inflater, content, budget);
      if (budget.inflated === stored?.uncompressedSize) return chunks;
    } catch (error) {
      if (error instanceof OversizedPartError) throw error;
      // Damaged: the zip reader reads it again and reports the damage in its own words.
    }
  }
  return inflate_by_zip_reader(entry, new PartBudget(entry.name, compressed_size(entry)));
}
