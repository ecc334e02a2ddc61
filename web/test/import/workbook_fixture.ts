import JSZip from 'jszip';
import { Buffer } from 'node:buffer';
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
