/**
 * Zip archives written field by field around deflate streams made here, for workbooks that no writer makes on
 * demand: a part that inflates a thousand times, made without ever holding it inflated. Plain Node, so that the
 * desktop tests take the same files as the unit tests.
 */
import { Buffer } from 'node:buffer';
import { constants, crc32, deflateRawSync } from 'node:zlib';

const encode = (text) => Buffer.from(text, 'utf8');

/** One entry: its deflate stream with the size and checksum it unpacks to. */
export function deflated(content) {
  const bytes = typeof content === 'string' ? encode(content) : content;
  return { deflated: deflateRawSync(bytes), size: bytes.length, crc: crc32(bytes) };
}

/**
 * A deflate stream of `unit` repeated `count` times between `head` and `tail`. Each piece is compressed on its own
 * and ends with a full flush, so one compressed unit stands for every repeat.
 */
export function deflated_repeats(head, unit, count, tail) {
  const [head_bytes, unit_bytes, tail_bytes] = [encode(head), encode(unit), encode(tail)];
  const flushed = (bytes) => deflateRawSync(bytes, { finishFlush: constants.Z_FULL_FLUSH, level: 9 });
  const unit_deflated = flushed(unit_bytes);
  // The last block: fixed codes, holding only its end.
  const final_block = Buffer.from([0x03, 0x00]);
  const pieces = [flushed(head_bytes), ...Array(count).fill(unit_deflated), flushed(tail_bytes), final_block];
  let crc = crc32(head_bytes);
  for (let i = 0; i < count; i += 1) crc = crc32(unit_bytes, crc);
  crc = crc32(tail_bytes, crc);
  const size = head_bytes.length + unit_bytes.length * count + tail_bytes.length;
  return { deflated: Buffer.concat(pieces), size, crc };
}

/** The fields that a local header and a central directory record share, from the compression method on. */
function write_entry_fields(header, at, entry, name_length) {
  header.writeUInt16LE(8, at); // deflate
  header.writeUInt32LE(entry.crc >>> 0, at + 6);
  header.writeUInt32LE(entry.deflated.length, at + 10);
  header.writeUInt32LE(entry.size, at + 14);
  header.writeUInt16LE(name_length, at + 18);
}

/** An archive of deflated entries, in order. */
export function zip_of_deflated(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, entry] of Object.entries(entries)) {
    const name_bytes = encode(name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    write_entry_fields(local, 8, entry, name_bytes.length);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    write_entry_fields(central, 10, entry, name_bytes.length);
    central.writeUInt32LE(offset, 42);
    locals.push(local, name_bytes, entry.deflated);
    centrals.push(central, name_bytes);
    offset += local.length + name_bytes.length + entry.deflated.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(centrals.length / 2, 8);
  end.writeUInt16LE(centrals.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}

export const SHEET_PATH = 'xl/worksheets/sheet1.xml';
export const SHEET_OPEN = '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>';
export const SHEET_CLOSE = '</sheetData></worksheet>';

const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PACKAGE_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';

/** The parts of the smallest workbook around one worksheet, each as its root's opening, content and closing. */
const SMALLEST_PARTS = {
  '[Content_Types].xml': [
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">',
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>',
    '</Types>',
  ],
  '_rels/.rels': [
    `<Relationships xmlns="${PACKAGE_REL}">`,
    `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/>`,
    '</Relationships>',
  ],
  'xl/_rels/workbook.xml.rels': [
    `<Relationships xmlns="${PACKAGE_REL}">`,
    `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/>`,
    '</Relationships>',
  ],
  'xl/workbook.xml': [
    `<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="${REL}">`,
    '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>',
    '</workbook>',
  ],
};

export const STRINGS_PATH = 'xl/sharedStrings.xml';

/**
 * The smallest workbook around one worksheet, given as its deflated entry, with a shared string table when one is
 * given, and further entries that nothing refers to.
 */
export function workbook_of_sheet(sheet, shared_strings, others = {}) {
  const parts = Object.fromEntries(Object.entries(SMALLEST_PARTS).map(([name, pieces]) => [name, pieces.join('')]));
  if (shared_strings !== undefined) {
    parts['xl/_rels/workbook.xml.rels'] = parts['xl/_rels/workbook.xml.rels'].replace(
      '</Relationships>',
      `<Relationship Id="rId2" Type="${REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>`,
    );
  }
  const entries = Object.entries(parts).map(([name, xml]) => [name, deflated(xml)]);
  return zip_of_deflated({
    ...Object.fromEntries(entries),
    [SHEET_PATH]: sheet,
    ...(shared_strings === undefined ? {} : { [STRINGS_PATH]: shared_strings }),
    ...others,
  });
}

/**
 * One mebibyte of text that deflates about 200 to 1, as far as no real part goes but within the part limits: a few
 * thousand letters of a fixed pseudo-random run, then one letter repeated.
 */
export function text_mebibyte() {
  let seed = 1;
  let text = '';
  for (let i = 0; i < 6000; i += 1) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    text += String.fromCharCode(97 + (seed % 26));
  }
  return text + 'a'.repeat(1024 * 1024 - text.length);
}

/** An element of another namespace, which the reader passes over, around `count` MiB of text. */
export function padded(head, count, tail) {
  return deflated_repeats(`${head}<p:pad xmlns:p="urn:padding">`, text_mebibyte(), count, `</p:pad>${tail}`);
}

/**
 * The smallest workbook whose every part, the worksheet's included, is padded to some `count` MiB at about 200 to 1:
 * each within the part limits, together far past what a workbook may inflate to.
 */
export function padded_parts_workbook(count) {
  const parts = Object.entries(SMALLEST_PARTS).map(([name, [open, content, close]]) => [name, padded(open + content, count, close)]);
  return zip_of_deflated({ ...Object.fromEntries(parts), [SHEET_PATH]: padded(SHEET_OPEN + '</sheetData>', count, '</worksheet>') });
}

/** A workbook of about `count` MiB of white space between its rows (which XML allows), deflated some 1,000 to 1. */
export function white_space_bomb(count) {
  return workbook_of_sheet(deflated_repeats(SHEET_OPEN, ' '.repeat(1024 * 1024), count, SHEET_CLOSE));
}

const inline_cell = (ref, text) => `<c r="${ref}" t="inlineStr"><is><t>${text}</t></is></c>`;
const NAME_ROWS = `<row r="1">${inline_cell('A1', '名称')}</row><row r="2"><c r="A2" t="s"><v>0</v></c></row>`;

/**
 * A worksheet headed 名称 whose product 新茶 stands in the shared strings, each padded to so many MiB: each far inside
 * the part limits, together as large as the two make them.
 */
export function padded_pair(sheet_count, strings_count) {
  const sst_open = '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>新茶</t></si>';
  return workbook_of_sheet(padded(`${SHEET_OPEN}${NAME_ROWS}</sheetData>`, sheet_count, '</worksheet>'), padded(sst_open, strings_count, '</sst>'));
}

/** A worksheet headed 名称 with 新茶 in A2, then the given rows, and the given XML after its cells. */
function tea_sheet(rows, after) {
  const head = `<row r="1">${inline_cell('A1', '名称')}</row><row r="2">${inline_cell('A2', '新茶')}</row>`;
  return workbook_of_sheet(deflated(`${SHEET_OPEN}${head}${rows}</sheetData>${after}</worksheet>`));
}

const MERGE_TO_THE_END = '<mergeCells count="1"><mergeCell ref="A3:XFD1048576"/></mergeCells>';

/** Workbooks whose numbers ask for far more than their bytes hold, by what they do. */
export const hostile_workbooks = {
  'a merge from A3 to XFD1048576, with a text in A3': () => tea_sheet(`<row r="3">${inline_cell('A3', '旧茶')}</row>`, MERGE_TO_THE_END),
  'a merge from A3 to XFD1048576, empty': () => tea_sheet('', MERGE_TO_THE_END),
  'a cell at column FXSHRXW': () => tea_sheet(`<row r="3">${inline_cell('FXSHRXW3', '旧茶')}</row>`, ''),
  'five parts of 127 MiB each, at about 200 to 1': () => padded_parts_workbook(127),
  'a sheet and strings of 64 MiB each, just past the budget': () => padded_pair(64, 64),
  'a sheet of 63 and strings of 64 MiB, just within it': () => padded_pair(63, 64),
};
