import JSZip from 'jszip';
import { Buffer } from 'node:buffer';
import { constants, crc32, deflateRawSync } from 'node:zlib';
import ExcelJS from 'exceljs';
import { afterAll, expect } from 'vitest';
import { parts_read_differently } from './xml_events';

/** Bytes that a Blob can take (backed by an ArrayBuffer). */
export type Bytes = Uint8Array<ArrayBuffer>;

export interface RawSheet {
  kind?: 'worksheet' | 'chartsheet';
  state?: 'visible' | 'hidden' | 'veryHidden';
  /** The sheetData's inner XML (rows), for worksheets. */
  rows?: string;
  /** XML after sheetData, such as mergeCells. */
  after?: string;
}

export interface RawWorkbook {
  sheets: RawSheet[];
  shared_strings?: string[];
  /** Inner XML of sst items, when plain texts are not enough (rich text, phonetic runs). */
  shared_items?: string;
  /** numFmtId of each cell style, by index; custom codes in `formats`. */
  cell_formats?: number[];
  formats?: Record<number, string>;
  date1904?: boolean;
}

const made: Uint8Array[] = [];

/** Kept so that, after each test file, the quick XML reader is held against the full parser on all of them. */
function made_here(bytes: Bytes): Bytes {
  made.push(bytes);
  return bytes;
}

afterAll(async () => {
  for (const bytes of made) expect(await parts_read_differently(bytes)).toEqual([]);
});

const MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

function escape(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** A workbook written part by part, for the constructs that spreadsheet writers rarely produce on demand. */
export async function raw_workbook(book: RawWorkbook): Promise<Bytes> {
  const zip = new JSZip();
  zip.file(
    '[Content_Types].xml',
    `<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
      `<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>` +
      `<Default Extension="xml" ContentType="application/xml"/>` +
      `<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>`,
  );
  zip.file(
    '_rels/.rels',
    `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
      `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`,
  );
  const rels: string[] = [];
  const sheets: string[] = [];
  book.sheets.forEach((sheet, i) => {
    const n = i + 1;
    const kind = sheet.kind ?? 'worksheet';
    const folder = kind === 'worksheet' ? 'worksheets' : 'chartsheets';
    rels.push(`<Relationship Id="rId${n}" Type="${REL}/${kind}" Target="${folder}/sheet${n}.xml"/>`);
    const state = sheet.state ? ` state="${sheet.state}"` : '';
    sheets.push(`<sheet name="Sheet${n}" sheetId="${n}"${state} r:id="rId${n}"/>`);
    zip.file(
      `xl/${folder}/sheet${n}.xml`,
      kind === 'worksheet'
        ? `<worksheet xmlns="${MAIN}"><sheetData>${sheet.rows ?? ''}</sheetData>${sheet.after ?? ''}</worksheet>`
        : `<chartsheet xmlns="${MAIN}"><sheetViews/></chartsheet>`,
    );
  });
  rels.push(`<Relationship Id="rIdS" Type="${REL}/sharedStrings" Target="sharedStrings.xml"/>`);
  rels.push(`<Relationship Id="rIdT" Type="${REL}/styles" Target="/xl/styles.xml"/>`);
  zip.file(
    'xl/_rels/workbook.xml.rels',
    `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels.join('')}</Relationships>`,
  );
  zip.file(
    'xl/workbook.xml',
    `<?xml version="1.0"?><workbook xmlns="${MAIN}" xmlns:r="${REL}"><workbookPr${book.date1904 ? ' date1904="1"' : ''}/>` +
      `<sheets>${sheets.join('')}</sheets></workbook>`,
  );
  const items = book.shared_items ?? (book.shared_strings ?? []).map((s) => `<si><t>${escape(s)}</t></si>`).join('');
  zip.file('xl/sharedStrings.xml', `<?xml version="1.0"?><sst xmlns="${MAIN}">${items}</sst>`);
  const formats = Object.entries(book.formats ?? {})
    .map(([id, code]) => `<numFmt numFmtId="${id}" formatCode="${escape(code)}"/>`)
    .join('');
  const xfs = (book.cell_formats ?? [0]).map((id) => `<xf numFmtId="${id}" fontId="0"/>`).join('');
  zip.file(
    'xl/styles.xml',
    `<?xml version="1.0"?><styleSheet xmlns="${MAIN}"><numFmts>${formats}</numFmts>` +
      `<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs><cellXfs>${xfs}</cellXfs></styleSheet>`,
  );
  return made_here((await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })) as Bytes);
}

/** A first worksheet of inline-string rows: the quickest way to a readable workbook. */
export function text_rows(rows: (string | null)[][]): string {
  return rows
    .map(
      (cells, r) =>
        `<row r="${r + 1}">` +
        cells
          .map((text, c) =>
            text === null
              ? ''
              : `<c r="${String.fromCharCode(65 + c)}${r + 1}" t="inlineStr"><is><t>${escape(text)}</t></is></c>`,
          )
          .join('') +
        '</row>',
    )
    .join('');
}

/** A workbook written by ExcelJS, as spreadsheet programs write them. */
export async function excel_workbook(fill: (sheet: ExcelJS.Worksheet, book: ExcelJS.Workbook) => void): Promise<Bytes> {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('Products');
  fill(sheet, book);
  return made_here(new Uint8Array(await book.xlsx.writeBuffer()));
}

async function rezipped(zip: JSZip): Promise<Bytes> {
  return made_here((await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })) as Bytes);
}

/** Rewrites one part of an archive, to damage a good workbook in one place. */
export async function with_part(bytes: Uint8Array, path: string, edit: (xml: string) => string): Promise<Bytes> {
  const zip = await JSZip.loadAsync(bytes);
  const xml = await zip.file(path)!.async('string');
  zip.file(path, edit(xml));
  return rezipped(zip);
}

/** Rewrites every part of an archive. */
export async function with_every_part(bytes: Uint8Array, edit: (xml: string) => string): Promise<Bytes> {
  const zip = await JSZip.loadAsync(bytes);
  for (const entry of Object.values(zip.files)) zip.file(entry.name, edit(await entry.async('string')));
  return rezipped(zip);
}

/** Gives one entry of an archive another name, as writers that spell part names their own way do. */
export async function with_entry_renamed(bytes: Uint8Array, from: string, to: string): Promise<Bytes> {
  const zip = await JSZip.loadAsync(bytes);
  const content = await zip.file(from)!.async('uint8array');
  zip.remove(from);
  zip.file(to, content);
  return rezipped(zip);
}

/** An archive of the given entries, in order. */
export async function zip_of(entries: Record<string, string | Uint8Array>): Promise<Bytes> {
  const zip = new JSZip();
  for (const [name, content] of Object.entries(entries)) zip.file(name, content);
  return rezipped(zip);
}

/** One entry of an archive written by hand: its deflate stream as it stands, with the size and checksum it unpacks to. */
export interface DeflatedEntry {
  deflated: Uint8Array;
  size: number;
  crc: number;
}

export function deflated(content: Uint8Array | string): DeflatedEntry {
  const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
  return { deflated: deflateRawSync(bytes), size: bytes.length, crc: crc32(bytes) };
}

/**
 * A deflate stream of `unit` repeated `count` times between `head` and `tail`, made without holding the whole:
 * each piece is compressed on its own after a full flush, so one compressed unit stands for every repeat.
 */
export function deflated_repeats(head: string, unit: string, count: number, tail: string): DeflatedEntry {
  const encode = (text: string) => new TextEncoder().encode(text);
  const flushed = (bytes: Uint8Array) => deflateRawSync(bytes, { finishFlush: constants.Z_FULL_FLUSH, level: 9 });
  const [head_bytes, unit_bytes, tail_bytes] = [encode(head), encode(unit), encode(tail)];
  const pieces = [flushed(head_bytes), ...Array<Uint8Array>(count).fill(flushed(unit_bytes)), flushed(tail_bytes)];
  // The final block: fixed Huffman codes, holding only its end.
  pieces.push(new Uint8Array([0x03, 0x00]));
  let crc = crc32(head_bytes);
  for (let i = 0; i < count; i += 1) crc = crc32(unit_bytes, crc);
  crc = crc32(tail_bytes, crc);
  const size = head_bytes.length + unit_bytes.length * count + tail_bytes.length;
  return { deflated: Buffer.concat(pieces), size, crc };
}

/** A zip archive of deflated entries, written field by field: the zip reader's writer always compresses itself. */
export function zip_of_deflated(entries: Record<string, DeflatedEntry>): Bytes {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const [name, entry] of Object.entries(entries)) {
    const name_bytes = Buffer.from(name, 'utf8');
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(8, 8);
    local.writeUInt32LE(entry.crc >>> 0, 14);
    local.writeUInt32LE(entry.deflated.length, 18);
    local.writeUInt32LE(entry.size, 22);
    local.writeUInt16LE(name_bytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(8, 10);
    central.writeUInt32LE(entry.crc >>> 0, 16);
    central.writeUInt32LE(entry.deflated.length, 20);
    central.writeUInt32LE(entry.size, 24);
    central.writeUInt16LE(name_bytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, name_bytes, Buffer.from(entry.deflated));
    centrals.push(central, name_bytes);
    offset += local.length + name_bytes.length + entry.deflated.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Object.keys(entries).length, 8);
  end.writeUInt16LE(Object.keys(entries).length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}

/** Every entry of an archive, each deflated again as it stands, for an archive written by hand around them. */
export async function deflated_entries(bytes: Uint8Array): Promise<Record<string, DeflatedEntry>> {
  const zip = await JSZip.loadAsync(bytes);
  const entries: Record<string, DeflatedEntry> = {};
  for (const entry of Object.values(zip.files)) entries[entry.name] = deflated(await entry.async('uint8array'));
  return entries;
}

/** Every XML part of an archive in UTF-16 of the given byte order, with its mark and its declaration saying so. */
export async function in_utf16(bytes: Uint8Array, order: 'le' | 'be'): Promise<Bytes> {
  const zip = await JSZip.loadAsync(bytes);
  for (const entry of Object.values(zip.files)) {
    const xml = (await entry.async('string')).replace(/^<\?xml[^?]*\?>/, '');
    const text = `\uFEFF<?xml version="1.0" encoding="UTF-16" standalone="yes"?>\r\n${xml}`;
    const encoded = Buffer.from(text, 'utf16le');
    if (order === 'be') encoded.swap16();
    zip.file(entry.name, encoded);
  }
  return (await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })) as Bytes;
}
