import type JSZip from 'jszip';

/** What JSZip keeps of an entry it has read from an archive: the stored bytes and how they are compressed. */
interface StoredEntry {
  _data?: { compression?: { magic?: string }; compressedContent?: Uint8Array; uncompressedSize?: number };
}

const DEFLATE = '\x08\x00';

function native_inflater(): DecompressionStream | null {
  try {
    return typeof DecompressionStream === 'function' ? new DecompressionStream('deflate-raw') : null;
  } catch {
    return null;
  }
}

async function collect(stream: ReadableStream<Uint8Array>): Promise<Uint8Array[]> {
  const chunks: Uint8Array[] = [];
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return chunks;
    chunks.push(value);
  }
}

/**
 * An entry's uncompressed bytes, in chunks. The platform's own inflater is several times faster than the zip
 * reader's; damaged data goes back to the zip reader, so that its failure text is the one reported.
 */
export async function entry_chunks(entry: JSZip.JSZipObject): Promise<Uint8Array[]> {
  const stored = (entry as unknown as StoredEntry)._data;
  const content = stored?.compressedContent;
  const inflater = stored?.compression?.magic === DEFLATE && content instanceof Uint8Array ? native_inflater() : null;
  if (inflater !== null && content !== undefined) {
    try {
      const writer = inflater.writable.getWriter();
      // A failure shows on the readable side as well; these two only need to be caught.
      writer.write(content as Uint8Array<ArrayBuffer>).catch(() => undefined);
      writer.close().catch(() => undefined);
      const chunks = await collect(inflater.readable);
      const size = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
      if (size === stored?.uncompressedSize) return chunks;
    } catch {
      // Damaged: the zip reader reads it again and reports the damage in its own words.
    }
  }
  return [await entry.async('uint8array')];
}
