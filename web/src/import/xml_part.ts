import type JSZip from 'jszip';
import { SaxesParser, type SaxesTagPlain } from 'saxes';
import { entry_chunks } from './inflate';
import { local, scan_xml } from './xml_scan';

export interface PartHandlers {
  open(name: string, attributes: Record<string, string>): void;
  close(name: string): void;
  /** Character data, entities decoded; CDATA sections arrive here as well. */
  text?(text: string): void;
}


/** An attribute by local name, whatever prefix the part gave it (relationship ids come as `r:id` or `ns2:id`). */
export function prefixed_attribute(attributes: Record<string, string>, name: string): string | undefined {
  for (const key of Object.keys(attributes)) {
    const colon = key.indexOf(':');
    if (colon >= 0 && key.slice(colon + 1) === name) return attributes[key];
  }
  return undefined;
}

function parse_text(xml: string, handlers: PartHandlers): void {
  const parser = new SaxesParser();
  parser.on('opentag', (tag: SaxesTagPlain) => handlers.open(local(tag.name), tag.attributes));
  parser.on('closetag', (tag: SaxesTagPlain) => handlers.close(local(tag.name)));
  if (handlers.text) {
    parser.on('text', handlers.text);
    parser.on('cdata', handlers.text);
  }
  parser.write(xml).close();
}

async function part_text(zip: JSZip, path: string): Promise<string | null> {
  const entry = zip.file(path);
  if (entry === null) return null;
  const chunks = await entry_chunks(entry);
  const decoder = new TextDecoder();
  let xml = '';
  for (const chunk of chunks) xml += decoder.decode(chunk, { stream: true });
  return xml + decoder.decode();
}

/**
 * Parses one XML part of the archive. False when the archive has no such part. Damage in the XML fails with the
 * parser's own text, which begins with the line and column of the fault.
 */
export async function parse_part(zip: JSZip, path: string, handlers: PartHandlers): Promise<boolean> {
  const xml = await part_text(zip, path);
  if (xml === null) return false;
  parse_text(xml, handlers);
  return true;
}

/**
 * The same for a large part, read quickly where its XML is plain; null when the archive has no such part. `start`
 * makes fresh handlers with their state: when the quick reader gives up part way, the full parser reads the part
 * again from the start with new ones.
 */
export async function parse_large_part<T extends { handlers: PartHandlers }>(
  zip: JSZip,
  path: string,
  start: () => T,
): Promise<T | null> {
  const xml = await part_text(zip, path);
  if (xml === null) return null;
  const quick = start();
  if (scan_xml(xml, quick.handlers)) return quick;
  const full = start();
  parse_text(xml, full.handlers);
  return full;
}
