import { describe, expect, test } from 'vitest';
import { cell_to_text } from '../../src/import/workbook/cell_text';
import { is_date_format_code } from '../../src/import/workbook/dates';
import { workbook_rows } from './import_rows';
import { read_file_table } from '../../src/import/records_from_file';
import JSZip from 'jszip';
import { excel_workbook, raw_workbook, text_rows, with_entry_renamed, with_every_part, with_part, zip_of } from './workbook_fixture';

const entries = async (bytes: Uint8Array | Promise<Uint8Array>) => (await workbook_rows(await bytes)).map((row) => [...row]);

/** One header `v` over one column of raw cells (the inner XML of each `c`, with its attributes). */
function column_sheet(cells: string[]): string {
  return (
    '<row r="1"><c r="A1" t="inlineStr"><is><t>v</t></is></c></row>' +
    cells.map((cell, i) => `<row r="${i + 2}"><c r="A${i + 2}" ${cell}</c></row>`).join('')
  );
}

async function column_texts(cells: string[], book: { cell_formats?: number[]; formats?: Record<number, string>; date1904?: boolean; shared_strings?: string[] } = {}) {
  const rows = await workbook_rows(await raw_workbook({ sheets: [{ rows: column_sheet(cells) }], ...book }));
  return rows.map((row) => row.get('v'));
}

describe('cell_to_text', () => {
  test.each([
    [null, ''],
    [8430000000012, '8430000000012'],
    [12.5, '12.5'],
    [-0, '0'],
    [1e21, '1e+21'],
    [1.5e-7, '1.5e-7'],
    [0.000001, '0.000001'],
    [NaN, 'NaN'],
    [-Infinity, '-Infinity'],
    ['  茶 \u3000', '茶'],
    [true, 'true'],
    [false, 'false'],
    [new Date(Date.UTC(2024, 0, 31, 23, 59)), '2024-01-31'],
    [new Date(Date.UTC(10000, 0, 1)), '+010000-01'],
    [{ error: '#N/A' }, '#N/A'],
    [{ rich_text: [' Green ', 'tea '] }, 'Green tea'],
  ])('%j → %j', (value, text) => {
    expect(cell_to_text(value)).toBe(text);
  });
});

describe('date and time formats', () => {
  test.each([
    ['yyyy-mm-dd', true],
    ['DD/MM/YYYY', true],
    ['YYYY', false],
    ['HH:SS', false],
    ['[h]:mm', true],
    ['[Red]0.00', false],
    ['0.00" days"', false],
    ['0.0\\d', true],
    ['General', false],
    ['#,##0.00 €', false],
    ['[$-804]yyyy"年"m"月"d"日"', true],
  ])('%j is a date format: %s', (code, expected) => {
    expect(is_date_format_code(code)).toBe(expected);
  });

  test('built-in ids and the workbook’s own codes decide per cell style', async () => {
    const texts = await column_texts(
      ['s="1"><v>45322</v>', 's="2"><v>45322</v>', 's="3"><v>45322</v>', 's="4"><v>45322</v>', 's="5"><v>45322</v>', 's="6"><v>45322</v>'],
      { cell_formats: [0, 14, 22, 31, 57, 2, 14], formats: { 14: '0.00' } },
    );
    // id 14 is redefined by the workbook as a number format; 31 and 57 are East Asian date formats.
    expect(texts).toEqual(['45322', '2024-01-31', '2024-01-31', '2024-01-31', '45322', '45322']);
  });

  test.each<[string, boolean, string]>([
    ['45322', false, '2024-01-31'],
    ['45322.75', false, '2024-01-31'],
    ['45322.0000001', false, '2024-01-31'],
    ['45322.9999999999', false, '2024-02-01'],
    ['61', false, '1900-03-01'],
    ['1', false, '1899-12-31'],
    ['2958466', false, '+010000-01'],
    ['45322', true, '2028-02-01'],
  ])('serial %s (date1904 %s) gives %s', async (serial, date1904, day) => {
    expect(await column_texts([`s="1"><v>${serial}</v>`], { cell_formats: [0, 14], date1904 })).toEqual([day]);
  });
});

describe('cell kinds', () => {
  // Formulas without a cached result give empty text; the workbook test below shows them, since a row of empty texts is dropped.
  test('each kind of stored value reads as the import’s text', async () => {
    const texts = await column_texts(
      [
        't="s"><v>1</v>',
        't="inlineStr"><is><r><t>Green </t></r><r><rPr><b/></rPr><t>tea</t></r></is>',
        't="inlineStr"><is><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></is>',
        't="b"><v>1</v>',
        't="b"><f>1=2</f><v>0</v>',
        't="e"><f>NA()</f><v>#N/A</v>',
        't="str"><f>A1&amp;"x"</f><v> vx </v>',
        '><f>1-1</f><v>0</v>',
        '><v>12.50</v>',
        '><v>-0</v>',
        '><v>1e400</v>',
        '><v>abc</v>',
        't="d"><v>2024-01-31T10:00:00Z</v>',
        't="inlineStr"><is><t>line_x000A_two</t></is>',
        's="1" t="str"><f>"text"</f><v>text in a date cell</v>',
        's="1"><f>A1</f><v>45322</v>',
      ],
      { shared_strings: ['unused', '  shared  '], cell_formats: [0, 14] },
    );
    expect(texts).toEqual([
      'shared',
      'Green tea',
      '東京',
      'true',
      'false',
      '#N/A',
      'vx',
      '0',
      '12.5',
      '0',
      'Infinity',
      'NaN',
      '2024-01-31',
      'line\ntwo',
      'text in a date cell',
      '2024-01-31',
    ]);
  });

  test('a workbook written by a spreadsheet library reads the same way', async () => {
    const bytes = excel_workbook((sheet) => {
      sheet.addRow(['条码', '名称', '库存', '截止日期', '图片', '编号', '描述', 'sku']);
      sheet.addRow([
        8430000000012,
        { richText: [{ text: '绿' }, { text: '茶', font: { bold: true } }] },
        { formula: 'B9*0', result: 0 },
        new Date(Date.UTC(2024, 0, 31, 18, 0)),
        { text: 'picture', hyperlink: 'https://img.example/x.png' },
        { formula: 'NA()', result: { error: '#N/A' } },
        { formula: '1=2', result: false },
        { formula: 'A1' },
      ]);
    });
    expect(await entries(bytes)).toEqual([
      [
        ['条码', '8430000000012'],
        ['名称', '绿茶'],
        ['库存', '0'],
        ['截止日期', '2024-01-31'],
        ['图片', 'picture'],
        ['编号', '#N/A'],
        ['描述', 'false'],
        ['sku', ''],
      ],
    ]);
  });
});

describe('rows, columns and sheets', () => {
  test('rows and cells without a reference are read by their position', async () => {
    const rows = '<row><c t="inlineStr"><is><t>name</t></is></c><c r="C1" t="inlineStr"><is><t>sku</t></is></c></row>' +
      '<row><c t="inlineStr"><is><t>A</t></is></c><c/><c t="inlineStr"><is><t>S</t></is></c></row>' +
      '<row r="5"><c r="C5" t="inlineStr"><is><t>T</t></is></c></row><row><c t="inlineStr"><is><t>B</t></is></c></row>';
    expect(await entries(raw_workbook({ sheets: [{ rows }] }))).toEqual([
      [['name', 'A'], ['', ''], ['sku', 'S']],
      [['name', ''], ['', ''], ['sku', 'T']],
      [['name', 'B'], ['', ''], ['sku', '']],
    ]);
  });

  test('rows come in ascending order, missing and empty rows are passed over, hidden rows are read', async () => {
    const rows = text_rows([['name'], ['A']]).replace('<row r="2">', '<row r="2" hidden="1">') +
      '<row r="9"><c r="A9" t="inlineStr"><is><t>C</t></is></c></row><row r="4"><c r="A4" s="1"/></row>' +
      '<row r="3"><c r="A3" t="inlineStr"><is><t>B</t></is></c></row>';
    expect((await entries(raw_workbook({ sheets: [{ rows }] }))).map((row) => row[0][1])).toEqual(['A', 'B', 'C']);
  });

  test('the column count reaches every column in use on any row', async () => {
    expect(await entries(raw_workbook({ sheets: [{ rows: text_rows([['name'], ['A', null, null, 'x']]) }] }))).toEqual([
      [['name', 'A'], ['', 'x']],
    ]);
  });

  test('row 1 is the header row even when it holds a title', async () => {
    const rows = text_rows([['Price list 2024'], ['name', 'sku'], ['A', 'S']]);
    expect((await entries(raw_workbook({ sheets: [{ rows }] }))).flat().some(([header]) => header === 'name')).toBe(false);
  });

  test.each<[string, Parameters<typeof raw_workbook>[0]['sheets']]>([
    ['a hidden first tab is the sheet read', [{ state: 'hidden', rows: text_rows([['name'], ['hidden']]) }, { rows: text_rows([['name'], ['shown']]) }]],
    ['a very hidden one too', [{ state: 'veryHidden', rows: text_rows([['name'], ['hidden']]) }, { rows: text_rows([['name'], ['shown']]) }]],
    ['a chart sheet is passed over', [{ kind: 'chartsheet' }, { rows: text_rows([['name'], ['hidden']]) }]],
  ])('%s', async (_, sheets) => {
    expect(await entries(raw_workbook({ sheets }))).toEqual([[['name', 'hidden']]]);
  });

  test('a workbook of chart sheets alone has no rows', async () => {
    expect(await entries(raw_workbook({ sheets: [{ kind: 'chartsheet' }] }))).toEqual([]);
  });
});

describe('merged ranges', () => {
  test('a value merged down repeats in every row; a header merged across repeats in every column', async () => {
    const bytes = excel_workbook((sheet) => {
      sheet.addRow(['sku', '名称', null]);
      sheet.addRow(['S1', 'Tea', 'left out']);
      sheet.addRow(['S2', 'Cup', 'Cup']);
      sheet.addRow([null, null, null]);
      sheet.addRow([null, null, null]);
      sheet.mergeCells('B1:C1');
      sheet.mergeCells('B3:C3');
      sheet.mergeCells('A3:A5');
    });
    expect(await entries(bytes)).toEqual([
      [['sku', 'S1'], ['名称', 'left out']],
      [['sku', 'S2'], ['名称', 'Cup']],
      [['sku', 'S2'], ['名称', '']],
      [['sku', 'S2'], ['名称', '']],
    ]);
  });

  test('a merge member reads the top-left value, not a stale value of its own, and a merge of empty cells stays empty', async () => {
    const rows = text_rows([['name', 'sku'], ['A', 'stale'], [null, null]]);
    const after = '<mergeCells><mergeCell ref="A2:B2"/><mergeCell ref="A3:B4"/></mergeCells>';
    expect(await entries(raw_workbook({ sheets: [{ rows, after }] }))).toEqual([[['name', 'A'], ['sku', 'A']]]);
  });
});

/** workbook.xml as a current Excel writes it: markup-compatibility namespaces, revision marks and an extension list. */
function excel_workbook_xml(workbook_pr: string): string {
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n' +
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15 xr xr6 xr10 xr2" ' +
    'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" ' +
    'xmlns:xr6="http://schemas.microsoft.com/office/spreadsheetml/2016/revision6" xmlns:xr10="http://schemas.microsoft.com/office/spreadsheetml/2016/revision10" ' +
    'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2">' +
    '<fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="27328"/>' +
    workbook_pr +
    '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="x15">' +
    '<x15ac:absPath url="C:\\Users\\li\\Documents\\" xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac"/></mc:Choice></mc:AlternateContent>' +
    '<xr:revisionPtr revIDLastSave="0" documentId="8_{2D1C5B1E-7A0B-4C52-9E65-0A4F3B6D2C11}" xr6:coauthVersionLast="47" xr6:coauthVersionMax="47" xr10:uidLastSave="{00000000-0000-0000-0000-000000000000}"/>' +
    '<bookViews><workbookView xWindow="-120" yWindow="-120" windowWidth="29040" windowHeight="15720" xr2:uid="{5B0A6F0C-3C1E-4F7A-8D2B-6E9C1A4B7D30}"/></bookViews>' +
    '<sheets><sheet name="商品" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/>' +
    '<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">' +
    '<x15:workbookPr chartTrackingRefBase="1"/></ext>' +
    '<ext uri="{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}" xmlns:xcalcf="http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures">' +
    '<xcalcf:calcFeatures><xcalcf:feature name="microsoft.com:RD"/><xcalcf:feature name="microsoft.com:Single"/></xcalcf:calcFeatures></ext></extLst></workbook>'
  );
}

const SHEET_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const OTHER_NS = 'http://schemas.microsoft.com/office/spreadsheetml/2009/9/main';

describe('extensions never stand in for the main elements', () => {
  test.each<[string, string, string]>([
    ['a 1904 workbook', ' date1904="1"', '1904-01-02'],
    ['a 1900 workbook', '', '1899-12-31'],
  ])('the date system of %s as a current Excel writes it', async (_, flag, day) => {
    const bytes = await raw_workbook({ sheets: [{ rows: column_sheet(['s="1"><v>1</v>']) }], cell_formats: [0, 14] });
    const excel = await with_part(bytes, 'xl/workbook.xml', () =>
      excel_workbook_xml(`<workbookPr${flag} defaultThemeVersion="166925"/>`),
    );
    expect((await workbook_rows(excel)).map((row) => row.get('v'))).toEqual([day]);
  });

  // Each part gets one element that a lookup by local name alone would take for the main one.
  test.each<[string, string, (xml: string) => string, string[]]>([
    [
      'a sheet list of another namespace',
      'xl/workbook.xml',
      (xml) => xml.replace('<sheets>', `<o:sheets xmlns:o="${OTHER_NS}"><o:sheet name="x" sheetId="9" r:id="rId2"/></o:sheets><sheets>`),
      ['first'],
    ],
    [
      'an id of another namespace on a sheet',
      'xl/workbook.xml',
      (xml) => xml.replace('<sheet name="Sheet1" sheetId="1" r:id="rId1"/>', `<sheet xmlns:o="${OTHER_NS}" name="Sheet1" sheetId="1" o:id="rId2" r:id="rId1"/>`),
      ['first'],
    ],
    [
      'a number format of a differential format',
      'xl/styles.xml',
      (xml) => xml.replace('</styleSheet>', '<dxfs count="1"><dxf><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></dxf></dxfs></styleSheet>'),
      ['45322'],
    ],
    [
      'a number format inside the extension list',
      'xl/styles.xml',
      (xml) =>
        xml.replace(
          '</styleSheet>',
          `<extLst><ext uri="{46F421CA-312F-682f-3DD2-61675219B42D}" xmlns:x14="${OTHER_NS}"><x14:dxfs count="1"><dxf>` +
            '<numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></dxf></x14:dxfs></ext></extLst></styleSheet>',
        ),
      ['45322'],
    ],
    [
      'cell formats of another namespace',
      'xl/styles.xml',
      (xml) => xml.replace('<cellXfs>', `<o:cellXfs xmlns:o="${OTHER_NS}"><o:xf numFmtId="14"/><o:xf numFmtId="14"/></o:cellXfs><cellXfs>`),
      ['45322'],
    ],
    [
      'a string item of another namespace',
      'xl/sharedStrings.xml',
      (xml) => xml.replace('<si>', `<o:si xmlns:o="${OTHER_NS}"><o:t>extension</o:t></o:si><si>`),
      ['first'],
    ],
    [
      'a cell inside the extension list',
      'xl/worksheets/sheet1.xml',
      (xml) => xml.replace('</worksheet>', `<extLst><ext uri="{x}" xmlns:o="${OTHER_NS}"><o:cells><c r="A3"><v>7</v></c></o:cells></ext></extLst></worksheet>`),
      ['first'],
    ],
    [
      'a cell of another namespace in a row',
      'xl/worksheets/sheet1.xml',
      (xml) => xml.replace('</row></sheetData>', `<o:c xmlns:o="${OTHER_NS}" r="A3"><o:v>7</o:v></o:c></row></sheetData>`),
      ['first'],
    ],
    [
      'a row inside the extension list of a row',
      'xl/worksheets/sheet1.xml',
      (xml) => xml.replace('</row></sheetData>', '<extLst><ext uri="{x}"><row r="3"><c r="A3"><v>7</v></c></row></ext></extLst></row></sheetData>'),
      ['first'],
    ],
    [
      'a merged range inside the extension list',
      'xl/worksheets/sheet1.xml',
      (xml) => xml.replace('</worksheet>', `<extLst><ext uri="{x}" xmlns:o="${OTHER_NS}"><o:merges><mergeCell ref="A2:A3"/></o:merges></ext></extLst></worksheet>`),
      ['first'],
    ],
  ])('%s is passed over', async (_, part, edit, texts) => {
    const book = { cell_formats: [0, 164], formats: { 164: '0' }, shared_strings: ['v', 'first'] };
    const two_sheets = { sheets: [{ rows: '<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c></row>' }, { rows: column_sheet(['t="inlineStr"><is><t>second</t></is>']) }] };
    const dated = { sheets: [{ rows: column_sheet(['s="1"><v>45322</v>']) }] };
    const bytes = await raw_workbook({ ...book, ...(part === 'xl/styles.xml' ? dated : two_sheets) });
    const rows = await workbook_rows(await with_part(bytes, part, edit));
    expect(rows.map((row) => row.get('v'))).toEqual(texts);
  });

  test.each<[string, (xml: string) => string]>([
    ['strict', (xml) => xml.replaceAll(SHEET_NS, 'http://purl.oclc.org/ooxml/spreadsheetml/main').replaceAll('http://schemas.openxmlformats.org/officeDocument/2006/relationships', 'http://purl.oclc.org/ooxml/officeDocument/relationships')],
    ['prefixed', (xml) => (xml.includes(`xmlns="${SHEET_NS}"`) ? xml.replace(/<(\/?)(\w)/g, '<$1x:$2').replace('xmlns=', 'xmlns:x=') : xml)],
  ])('the main namespace in its %s form reads as usual', async (_, edit) => {
    const bytes = await raw_workbook({ sheets: [{ rows: column_sheet(['t="s"><v>0</v>', 's="1"><v>45322</v>']) }], shared_strings: ['Tea'], cell_formats: [0, 14], date1904: true });
    const rows = await workbook_rows(await with_every_part(bytes, edit));
    expect(rows.map((row) => row.get('v'))).toEqual(['Tea', '2028-02-01']);
  });
});

describe('elements that mc:ProcessContent names', () => {
  const MC = 'http://schemas.openxmlformats.org/markup-compatibility/2006';
  const WRAP = 'urn:example:wrap';
  /** A header cell from a shared string item whose first run stands inside an element of another namespace. */
  const header_of = async (root_attributes: string, item: string) => {
    const bytes = await raw_workbook({ sheets: [{ rows: '<row r="1"><c r="A1" t="s"><v>0</v></c></row>' }], shared_items: item });
    const edited = await with_part(bytes, 'xl/sharedStrings.xml', (xml) => xml.replace('<sst ', `<sst ${root_attributes} `));
    return (await read_file_table('products.xlsx', edited)).headers[0];
  };
  const declared = `xmlns:mc="${MC}" xmlns:w="${WRAP}" mc:Ignorable="w"`;

  // As in a workbook of the Open XML SDK's tests: A1 reads dddabc, of which ddd stands in such an element.
  test.each<[string, string, string, string]>([
    ['named on the root', `${declared} mc:ProcessContent="w:wrap"`, '<si><w:wrap><r><t>ddd</t></r></w:wrap><r><t>abc</t></r></si>', 'dddabc'],
    ['named with its namespace’s wildcard', `${declared} mc:ProcessContent="w:*"`, '<si><w:wrap><r><t>ddd</t></r></w:wrap><r><t>abc</t></r></si>', 'dddabc'],
    ['named among others, one level further in', declared, `<si mc:ProcessContent="w:other w:wrap"><w:wrap><w:wrap><t>ddd</t></w:wrap></w:wrap><t>abc</t></si>`, 'dddabc'],
    ['named by a prefix of its own for the same namespace', `${declared} xmlns:v="${WRAP}" mc:ProcessContent="v:wrap"`, '<si><w:wrap><t>ddd</t></w:wrap><t>abc</t></si>', 'dddabc'],
    ['not named: passed over whole', `${declared} mc:ProcessContent="w:other"`, '<si><w:wrap><r><t>ddd</t></r></w:wrap><r><t>abc</t></r></si>', 'abc'],
    ['named by an attribute of another namespace than mc', `${declared} xmlns:z="urn:z" z:ProcessContent="w:wrap"`, '<si><w:wrap><t>ddd</t></w:wrap><t>abc</t></si>', 'abc'],
    ['named outside it, in a sibling', declared, '<si><r mc:ProcessContent="w:wrap"><t>abc</t></r><w:wrap><t>ddd</t></w:wrap></si>', 'abc'],
    ['an extension list, whatever is named', `${declared} mc:ProcessContent="w:*"`, '<si><t>abc</t><extLst><w:wrap><t>ddd</t></w:wrap></extLst></si>', 'abc'],
  ])('%s', async (_, attributes, item, header) => {
    expect(await header_of(attributes, item)).toBe(header);
  });

  // A prefix only names its namespace: x reads as mc does, on an element that declares nothing, whether the quick
  // reader (no comment) or the full parser (a comment, which the quick reader leaves to it) reads the part.
  test.each<[string, string]>([
    ['mc', ''],
    ['mc', '<!-- note -->'],
    ['x', ''],
    ['x', '<!-- note -->'],
  ])('named with the prefix %s, with %j in the item', async (prefix, comment) => {
    const attributes = `xmlns:${prefix}="${MC}" xmlns:w="${WRAP}" ${prefix}:Ignorable="w"`;
    const item = `<si ${prefix}:ProcessContent="w:wrap">${comment}<w:wrap><r><t>ddd</t></r></w:wrap><r><t>abc</t></r></si>`;
    expect(await header_of(attributes, item)).toBe('dddabc');
  });
});

describe('inline strings', () => {
  test('an inline-string cell without its string item takes its value as its text', async () => {
    const texts = await column_texts([
      't="inlineStr"><v>v2</v>',
      // LibreOffice writes a formula whose result is a text so.
      's="0" t="inlineStr"><f aca="false">CONCATENATE("POI";" rocks!")</f><v>POI rocks!</v>',
      't="inlineStr"><is><t>the item</t></is><v>the value</v>',
      't="inlineStr"><v> line_x000A_two </v>',
    ]);
    expect(texts).toEqual(['v2', 'POI rocks!', 'the item', 'line\ntwo']);
  });
});

describe('part names', () => {
  const workbook = () =>
    raw_workbook({ sheets: [{ rows: column_sheet(['t="s"><v>1</v>', 's="1"><v>45322</v>']) }], shared_strings: ['v', 'Tea'], cell_formats: [0, 14] });

  test.each([
    ['xl/sharedStrings.xml', 'xl/SharedStrings.xml'],
    ['xl/styles.xml', 'xl/Styles.xml'],
    ['xl/worksheets/sheet1.xml', 'XL/Worksheets/Sheet1.xml'],
    ['xl/_rels/workbook.xml.rels', 'xl/_rels/Workbook.xml.rels'],
    ['xl/workbook.xml', 'xl/Workbook.XML'],
    ['_rels/.rels', '_RELS/.rels'],
    ['[Content_Types].xml', '[content_types].xml'],
  ])('%s is found as %s', async (from, to) => {
    const rows = await workbook_rows(await with_entry_renamed(await workbook(), from, to));
    expect(rows.map((row) => row.get('v'))).toEqual(['Tea', '2024-01-31']);
  });

  test('an entry of the exact name wins over an earlier one that differs only in case', async () => {
    const zip = await JSZip.loadAsync(await workbook());
    const strings = await zip.file('xl/sharedStrings.xml')!.async('string');
    const entries: Record<string, string> = { 'xl/SharedStrings.xml': strings.replace('Tea', 'Other') };
    for (const entry of Object.values(zip.files)) entries[entry.name] = await entry.async('string');
    expect((await workbook_rows(await zip_of(entries))).map((row) => row.get('v'))).toEqual(['Tea', '2024-01-31']);
  });
});

describe('date texts', () => {
  // Node takes a new TZ at once, so one process can read the same workbook in several zones.
  test.each([
    ['Asia/Shanghai', -480],
    ['Europe/Madrid', -60],
    ['America/Los_Angeles', 480],
    ['Pacific/Kiritimati', -840],
  ])('give the same day in %s', async (zone, offset) => {
    const before = process.env.TZ;
    process.env.TZ = zone;
    try {
      expect(new Date(Date.UTC(2021, 0, 1)).getTimezoneOffset()).toBe(offset);
      // ISO 8601 texts as openpyxl writes them (with a date or date-time format), and with offsets.
      const texts = await column_texts(
        [
          's="1" t="d"><v>2021-01-01T10:10:10</v>',
          's="1" t="d"><v>2021-12-31T23:44:51.894</v>',
          's="1" t="d"><v>2021-01-01T00:30:00</v>',
          's="2" t="d"><v>2021-01-01</v>',
          't="d"><v>2021-01-01 23:59</v>',
          't="d"><v>2021-12-31T23:44:51Z</v>',
          't="d"><v>2021-01-01T01:30:00+08:00</v>',
          't="d"><v>2021-12-31T20:00:00-05:00</v>',
          't="d"><v>not a date</v>',
        ],
        { cell_formats: [0, 22, 14] },
      );
      expect(texts).toEqual([
        '2021-01-01',
        '2021-12-31',
        '2021-01-01',
        '2021-01-01',
        '2021-01-01',
        '2021-12-31',
        '2020-12-31',
        '2022-01-01',
        'not a date',
      ]);
    } finally {
      if (before === undefined) delete process.env.TZ;
      else process.env.TZ = before;
    }
  });
});
