import JSZip from 'jszip';
import { SPREADSHEET } from '../../src/import/workbook/xml/namespaces';
import { scan_xml } from '../../src/import/workbook/xml/xml_scan';
import type { PartHandlers } from '../../src/import/workbook/xml/part_handlers';
import { parse_xml } from '../../src/import/workbook/xml/xml_part';

/** Opening tags with their attributes in order, closing tags, and the text between tags inside the root, joined. */
export type XmlEvent = ['open', string, [string, string][]] | ['close', string] | ['text', string];

function recorder(): { handlers: PartHandlers; events: XmlEvent[] } {
  const events: XmlEvent[] = [];
  let depth = 0;
  const handlers: PartHandlers = {
    open(name, attributes) {
      events.push(['open', name, Object.entries(attributes)]);
      depth += 1;
    },
    close(name) {
      events.push(['close', name]);
      depth -= 1;
    },
    text(text) {
      if (depth === 0 || text === '') return;
      const last = events[events.length - 1];
      if (last[0] === 'text') last[1] += text;
      else events.push(['text', text]);
    },
  };
  return { handlers, events };
}

/** The full parser's events for the elements of a sheet's parts; throws its failure. */
export function parser_events(xml: string): XmlEvent[] {
  const { handlers, events } = recorder();
  parse_xml(xml, SPREADSHEET, handlers);
  return events;
}

/** The quick reader's events, or null when it gives the part to the full parser. */
export function scanner_events(xml: string): XmlEvent[] | null {
  const { handlers, events } = recorder();
  return scan_xml(xml, SPREADSHEET, handlers) ? events : null;
}

/** Every XML part of a workbook where the quick reader reads it and the events differ from the full parser's. */
export async function parts_read_differently(bytes: Uint8Array): Promise<string[]> {
  let zip: JSZip;
  try {
    zip = await JSZip.loadAsync(bytes);
  } catch {
    return []; // damaged archives never reach the XML readers
  }
  const differing: string[] = [];
  for (const entry of Object.values(zip.files)) {
    if (entry.dir || !/\.(xml|rels)$/.test(entry.name)) continue;
    let xml: string;
    try {
      xml = new TextDecoder().decode(await entry.async('uint8array'));
    } catch {
      continue;
    }
    const quick = scanner_events(xml);
    if (quick === null) continue;
    let full: XmlEvent[] | string;
    try {
      full = parser_events(xml);
    } catch (error) {
      full = String(error);
    }
    if (JSON.stringify(quick) !== JSON.stringify(full)) differing.push(entry.name);
  }
  return differing;
}
