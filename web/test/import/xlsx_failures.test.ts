import { describe, expect, test } from 'vitest';
import JSZip from 'jszip';
import { workbook_rows } from './import_rows';
import { import_file } from '../../src/import/import_file';
import { raw_workbook, text_rows, with_part, zip_of, type Bytes } from './workbook_fixture';

const good = () => raw_workbook({ sheets: [{ rows: text_rows([['name'], ['Tea']]) }] });
const file = (name: string, content: BlobPart) => Object.assign(new Blob([content]), { name });

/** A zip whose one entry claims to be encrypted (general purpose flag bit 0), as password tools write them. */
async function encrypted_zip(): Promise<Uint8Array> {
  const bytes = await new JSZip().file('xl/workbook.xml', '<workbook/>').generateAsync({ type: 'uint8array' });
  const view = new DataView(bytes.buffer);
  for (let i = 0; i + 4 <= bytes.length; i += 1) {
    const signature = view.getUint32(i, true);
    if (signature === 0x04034b50) view.setUint16(i + 6, 1, true);
    if (signature === 0x02014b50) view.setUint16(i + 8, 1, true);
  }
  return bytes;
}

const PACKAGE_RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const OFFICE_RELS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

/** An .xlsb as Excel saves it: the parts are binary records, typed through the default for .bin. */
function excel_binary_workbook(): Promise<Bytes> {
  return zip_of({
    '[Content_Types].xml':
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/xl/worksheets/sheet1.bin" ContentType="application/vnd.ms-excel.worksheet"/>' +
      '<Override PartName="/xl/styles.bin" ContentType="application/vnd.ms-excel.styles"/>' +
      '<Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/></Types>',
    '_rels/.rels': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Relationships xmlns="${PACKAGE_RELS}"><Relationship Id="rId1" Type="${OFFICE_RELS}/officeDocument" Target="xl/workbook.bin"/></Relationships>`,
    'xl/_rels/workbook.bin.rels':
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Relationships xmlns="${PACKAGE_RELS}">` +
      `<Relationship Id="rId1" Type="${OFFICE_RELS}/worksheet" Target="worksheets/sheet1.bin"/>` +
      `<Relationship Id="rId2" Type="${OFFICE_RELS}/sharedStrings" Target="sharedStrings.bin"/></Relationships>`,
    // BrtBeginBook, BrtFileVersion with its application name, BrtEndBook.
    'xl/workbook.bin': new Uint8Array([0x83, 0x01, 0x00, 0x80, 0x01, 0x0a, 0x02, 0x00, 0x00, 0x00, 0x78, 0x00, 0x6c, 0x00, 0x00, 0x00, 0x84, 0x01, 0x00]),
    'xl/worksheets/sheet1.bin': new Uint8Array([0x81, 0x01, 0x00, 0x91, 0x01, 0x00, 0x92, 0x01, 0x00, 0x82, 0x01, 0x00]),
    'xl/sharedStrings.bin': new Uint8Array([0x9f, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa0, 0x01, 0x00]),
  });
}

/** A .docx whose document.xml declares an entity in a document type, as some converters write it. */
function word_document_with_doctype(): Promise<Bytes> {
  return zip_of({
    '[Content_Types].xml':
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    '_rels/.rels': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<Relationships xmlns="${PACKAGE_RELS}"><Relationship Id="rId1" Type="${OFFICE_RELS}/officeDocument" Target="word/document.xml"/></Relationships>`,
    'word/document.xml':
      '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE w:document [<!ENTITY nbsp "&#160;">]>\n' +
      '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>价格&nbsp;表</w:t></w:r></w:p></w:body></w:document>',
  });
}

const ZIP_HELP = "Can't find end of central directory : is this a zip file ? If it is, see https://stuk.github.io/jszip/documentation/howto/read_zip.html";

describe('workbook failures carry the readers’ own texts', () => {
  test.each<[string, () => Promise<Uint8Array> | Uint8Array, string | RegExp]>([
    ['an empty file', () => new Uint8Array(), 'End of data reached (data length = 0, asked index = 4). Corrupted zip ?'],
    ['3 bytes', () => new Uint8Array([1, 2, 3]), 'End of data reached (data length = 3, asked index = 4). Corrupted zip ?'],
    ['a cut-off download', async () => (await good()).slice(0, 200), "Corrupted zip: can't find end of central directory"],
    ['a text file', () => new TextEncoder().encode('name,sku\nTea,T1\n'), ZIP_HELP],
    ['an encrypted entry', encrypted_zip, 'Encrypted zip are not supported'],
    [
      'overlapping merged ranges',
      () => raw_workbook({ sheets: [{ rows: text_rows([['name'], ['Tea']]), after: '<mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="B2:C3"/></mergeCells>' }] }),
      'Cannot merge already merged cells',
    ],
    [
      'a range listed twice',
      () => raw_workbook({ sheets: [{ rows: text_rows([['name'], ['Tea']]), after: '<mergeCells><mergeCell ref="A2:A3"/><mergeCell ref="A2:A3"/></mergeCells>' }] }),
      'Cannot merge already merged cells',
    ],
    ['a row number that is no number', () => raw_workbook({ sheets: [{ rows: '<row r="x"><c t="inlineStr"><is><t>a</t></is></c></row>' }] }), 'Invalid row number in model'],
    ['broken XML in the sheet', async () => with_part(await good(), 'xl/worksheets/sheet1.xml', (xml) => xml.replace('</sheetData>', '')), /^1:\d+: /],
    ['broken XML in the shared strings', async () => with_part(await good(), 'xl/sharedStrings.xml', (xml) => xml + '<'), /^1:\d+: /],
  ])('%s', async (_, bytes, text) => {
    const input = await bytes();
    await expect(workbook_rows(input)).rejects.toThrow(text);
  });

  test.each(['data.txt', 'data.xls', 'data', 'data.xlsx'])('a text file named %s goes to the workbook reader', async (name) => {
    await expect(import_file(file(name, 'name\nTea\n'))).rejects.toThrow(ZIP_HELP);
  });

  test('flaws in sheets that are not read do not fail the import', async () => {
    const bytes = await raw_workbook({
      sheets: [
        { rows: text_rows([['name'], ['Tea']]) },
        { rows: '<row><c t="inlineStr"><is><t>a</t></is></c></row><row r="x"/>', after: '<mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="A1:B2"/></mergeCells>' },
      ],
    });
    const broken = await with_part(bytes, 'xl/worksheets/sheet2.xml', (xml) => xml.slice(0, 40));
    expect((await import_file(file('ok.xlsx', broken))).map((r) => r.name)).toEqual(['Tea']);
  });

  test('when the shared strings and the sheet are both damaged, the shared strings’ fault is the one reported', async () => {
    const strings_broken = await with_part(await good(), 'xl/sharedStrings.xml', (xml) => xml + '<');
    const strings_text = await workbook_rows(strings_broken).then(() => '', (error: Error) => error.message);
    const both = await with_part(strings_broken, 'xl/worksheets/sheet1.xml', (xml) => xml.replace('</sheetData>', ''));
    const sheet_text = await workbook_rows(await with_part(await good(), 'xl/worksheets/sheet1.xml', (xml) => xml.replace('</sheetData>', ''))).then(() => '', (error: Error) => error.message);
    expect(strings_text).not.toBe(sheet_text);
    await expect(workbook_rows(both)).rejects.toThrow(strings_text);
  });

  test('a zip without a workbook, such as a word-processing document, has no rows', async () => {
    const docx = await new JSZip().file('word/document.xml', '<document/>').generateAsync({ type: 'uint8array' });
    expect(await workbook_rows(docx)).toEqual([]);
  });

  test.each<[string, () => Promise<Bytes>]>([
    ['an Excel binary workbook', excel_binary_workbook],
    ['a word-processing document whose main part has a document type', word_document_with_doctype],
    ['a package that gives its main part no content type', async () => with_part(await good(), '[Content_Types].xml', (xml) => xml.replace(/<Override [^>]*>/, ''))],
  ])('%s has no worksheet', async (_, bytes) => {
    expect(await workbook_rows(await bytes())).toEqual([]);
    expect(await import_file(file('products.xlsx', await bytes()))).toEqual([]);
  });

  test.each([
    'application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml',
    'application/vnd.ms-excel.sheet.macroEnabled.main+xml',
    'application/vnd.ms-excel.template.macroEnabled.main+xml',
    'application/vnd.ms-excel.addin.macroEnabled.main+xml',
    'APPLICATION/VND.OPENXMLFORMATS-OFFICEDOCUMENT.SPREADSHEETML.SHEET.MAIN+XML',
  ])('a main part of the type %s is read as a workbook', async (type) => {
    const bytes = await with_part(await good(), '[Content_Types].xml', (xml) => xml.replace(/(PartName="\/xl\/workbook.xml" ContentType=")[^"]*/, `$1${type}`));
    expect((await workbook_rows(bytes)).map((row) => row.get('name'))).toEqual(['Tea']);
  });

  test('a main part typed by the default for its extension is read as a workbook', async () => {
    const bytes = await with_part(await good(), '[Content_Types].xml', (xml) =>
      xml.replace(/<Override [^>]*>/, '').replace('Extension="xml" ContentType="application/xml"', 'Extension="XML" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"'),
    );
    expect((await workbook_rows(bytes)).map((row) => row.get('name'))).toEqual(['Tea']);
  });

  test('a date beyond what can be represented fails with our text', async () => {
    const bytes = await raw_workbook({
      sheets: [{ rows: '<row r="1"><c r="A1" t="inlineStr"><is><t>截止日期</t></is></c></row><row r="2"><c r="A2" s="1"><v>1e12</v></c></row>' }],
      cell_formats: [0, 14],
    });
    await expect(workbook_rows(bytes)).rejects.toThrow('A2 中的日期超出可以表示的范围');
  });
});

describe('damaged compressed data', () => {
  test('a part whose deflate stream is broken fails with the zip reader’s own text', async () => {
    const bytes = await raw_workbook({ sheets: [{ rows: text_rows([['name'], ['Tea']]) }] });
    const zip = await JSZip.loadAsync(bytes);
    const entry = zip.file('xl/worksheets/sheet1.xml') as unknown as { _data: { compressedContent: Uint8Array } };
    const offset = entry._data.compressedContent.byteOffset - bytes.byteOffset;
    // A first block header with the reserved block type 11, which no inflater accepts.
    bytes[offset] = 0x07;
    await expect(workbook_rows(bytes)).rejects.toThrow('Bug : uncompressed data size mismatch');
  });
});
