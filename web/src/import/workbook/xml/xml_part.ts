import { SaxesParser, type SaxesTagPlain } from 'saxes';
import type { Vocabulary } from './namespaces';
import { local, type PartHandlers } from './part_handlers';
import { PartFilter, scopes_names } from './part_filter';
import { scan_xml } from './xml_scan';

/** The full parser's reading of a part, with the same events as the quick reader's. */
export function parse_xml(xml: string, vocabulary: Vocabulary, handlers: PartHandlers): void {
  const parser = new SaxesParser();
  const filter = new PartFilter(vocabulary);
  parser.on('opentag', (tag: SaxesTagPlain) => {
    const name = local(tag.name);
    if (filter.enter(tag.name, name, tag.attributes, scopes_names(tag.attributes))) {
      handlers.open(name, tag.attributes, filter);
    }
  });
  parser.on('closetag', (tag: SaxesTagPlain) => {
    if (filter.leave()) handlers.close(local(tag.name));
  });
  const on_text = handlers.text;
  if (on_text) {
    const text = (chars: string) => {
      if (filter.reporting) on_text(chars);
    };
    parser.on('text', text);
    parser.on('cdata', text);
  }
  parser.write(xml).close();
}

/** The first bytes of a part, however its chunks fell. */
function opening_bytes(chunks: Uint8Array[], count: number): number[] {
  const bytes: number[] = [];
  for (const chunk of chunks) {
    for (const byte of chunk) {
      if (bytes.length === count) return bytes;
      bytes.push(byte);
    }
  }
  return bytes;
}

/**
 * The encoding of a part: UTF-16 in either byte order when it opens with that byte-order mark (as Excel for Windows
 * Phone writes its parts), UTF-8 otherwise. The decoder drops the mark.
 */
function part_encoding(chunks: Uint8Array[]): string {
  const [first, second] = opening_bytes(chunks, 2);
  if (first === 0xff && second === 0xfe) return 'utf-16le';
  if (first === 0xfe && second === 0xff) return 'utf-16be';
  return 'utf-8';
}

/** Where the parts come from (the workbook's archive): a part's inflated bytes, or null when there is none. */
export interface PartSource {
  part_chunks(path: string): Promise<Uint8Array[] | null>;
}

async function part_text(archive: PartSource, path: string): Promise<string | null> {
  const chunks = await archive.part_chunks(path);
  if (chunks === null) return null;
  const decoder = new TextDecoder(part_encoding(chunks));
  let xml = '';
  for (const chunk of chunks) xml += decoder.decode(chunk, { stream: true });
  return xml + decoder.decode();
}

/**
 * Parses one XML part of the archive; the handlers see the elements of the vocabulary's namespaces. False when the
 * archive has no such part. Damage in the XML fails with the parser's own text, which begins with the line and
 * column of the fault.
 */
export async function parse_part(
  archive: PartSource,
  path: string,
  vocabulary: Vocabulary,
  handlers: PartHandlers,
): Promise<boolean> {
  const xml = await part_text(archive, path);
  if (xml === null) return false;
  parse_xml(xml, vocabulary, handlers);
  return true;
}

/**
 * The same for a large part, read quickly where its XML is plain; null when the archive has no such part. `start`
 * makes fresh handlers with their state: when the quick reader gives up part way, the full parser reads the part
 * again from the start with new ones.
 */
export async function parse_large_part<T extends { handlers: PartHandlers }>(
  archive: PartSource,
  path: string,
  vocabulary: Vocabulary,
  start: () => T,
): Promise<T | null> {
  const xml = await part_text(archive, path);
  if (xml === null) return null;
  const quick = start();
  if (scan_xml(xml, vocabulary, quick.handlers)) return quick;
  const full = start();
  parse_xml(xml, vocabulary, full.handlers);
  return full;
}
