import type JSZip from 'jszip';
import { SaxesParser, type SaxesTagPlain } from 'saxes';
import { entry_chunks } from './inflate';

export interface PartHandlers {
  open(name: string, attributes: Record<string, string>): void;
  close(name: string): void;
  /** Character data, entities decoded; CDATA sections arrive here as well. */
  text?(text: string): void;
}

/** The element's name without its namespace prefix: parts may spell `x:row` as well as `row`. */
function local(name: string): string {
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
}

/** An attribute by local name, whatever prefix the part gave it (relationship ids come as `r:id` or `ns2:id`). */
export function prefixed_attribute(attributes: Record<string, string>, name: string): string | undefined {
  for (const key of Object.keys(attributes)) {
    const colon = key.indexOf(':');
    if (colon >= 0 && key.slice(colon + 1) === name) return attributes[key];
  }
  return undefined;
}

/**
 * Parses one XML part of the archive. False when the archive has no such part. Damage in the XML fails with the
 * parser's own text, which begins with the line and column of the fault.
 */
export async function parse_part(zip: JSZip, path: string, handlers: PartHandlers): Promise<boolean> {
  const entry = zip.file(path);
  if (entry === null) return false;
  const chunks = await entry_chunks(entry);
  const parser = new SaxesParser();
  parser.on('opentag', (tag: SaxesTagPlain) => handlers.open(local(tag.name), tag.attributes));
  parser.on('closetag', (tag: SaxesTagPlain) => handlers.close(local(tag.name)));
  if (handlers.text) {
    parser.on('text', handlers.text);
    parser.on('cdata', handlers.text);
  }
  const decoder = new TextDecoder();
  for (const chunk of chunks) parser.write(decoder.decode(chunk, { stream: true }));
  parser.write(decoder.decode()).close();
  return true;
}
