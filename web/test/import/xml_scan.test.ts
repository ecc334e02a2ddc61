import { describe, expect, test } from 'vitest';
import { workbook_rows } from './import_rows';
import { excel_workbook, raw_workbook } from './workbook_fixture';
import { parser_events, scanner_events } from './xml_events';
import JSZip from 'jszip';

const MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';

describe('the quick XML reader', () => {
  // Valid XML as writers spell it in many ways: the quick reader must read it, event for event as the parser does.
  test.each([
    ['a namespace prefix', `<x:worksheet xmlns:x="${MAIN}"><x:sheetData><x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>`],
    ['attributes in any order, single quotes, spaces round =', `<worksheet><row r='2' spans="1:2"><c t = "n"  s='3' r="B2" ><v>1.5</v></c></row></worksheet>`],
    ['entity and character references', `<sst><si><t>A&amp;B &lt;&gt; &quot;&apos; &#20013;&#x6587; &#x1F600; &#9;</t></si><si><t a="x &amp; &#x41;&#10;&#13;">_x000D_</t></si></sst>`],
    ['self-closing cells and rows', `<worksheet><sheetData><row r="1"/><row r="2"><c r="A2"/><c r="B2" s="1" /></row></sheetData></worksheet>`],
    ['a declaration, CRLF line breaks and white space', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<worksheet>\r\n  <sheetData>\n\t<row><c><v> 7\r\n</v></c></row>\r</sheetData>\n</worksheet>\r\n`],
    ['CDATA with markup characters', `<sst><si><t><![CDATA[<b>&amp;</b>\r\n]]]></t></si><si><t>a<![CDATA[]]>b</t></si></sst>`],
    ['> and ]] in text and attributes', `<worksheet a="1>0 ]]>"><c><v>x > y ]] z</v></c></worksheet>`],
    ['formulas, inline strings and rich runs', `<worksheet><c r="A1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c t="inlineStr"><is><r><rPr><b/></rPr><t xml:space="preserve"> a </t></r><r><t>b</t></r></is></c></worksheet>`],
    ['no declaration, other encoding names in lower case', `<?xml version="1.0" encoding="utf-8"?><a/>`],
  ])('%s', (_, xml) => {
    const quick = scanner_events(xml);
    expect(quick).not.toBeNull();
    expect(quick).toEqual(parser_events(xml));
  });

  // Valid, but not the plain kind: the quick reader leaves it to the parser.
  test.each([
    ['a comment', `<a><!-- note --><b/></a>`],
    ['a processing instruction', `<a><?mso-application progid="Excel.Sheet"?></a>`],
    ['a document type', `<!DOCTYPE a><a/>`],
    ['a line break inside an attribute value', `<a b="1\n2"/>`],
    ['a declaration in another form', `<?xml version='1.0'?><a/>`],
    ['a name beyond ASCII', `<表/>`],
  ])('leaves %s to the full parser', (_, xml) => {
    expect(() => parser_events(xml)).not.toThrow();
    expect(scanner_events(xml)).toBeNull();
  });

  // Faulty XML: the quick reader must never accept it, so that the parser's text (with line and column) is reported.
  test.each([
    ['an unclosed element', `<a><b></a>`],
    ['a closing tag that was never opened', `<a></b></a>`],
    ['a closing tag that only begins like the open one', `<a></ab>`],
    ['a closing tag cut short', `<ab></a></ab>`],
    ['an element left open at the end', `<a><b/>`],
    ['a repeated attribute', `<a r="1" r="2"/>`],
    ['attributes without space between them', `<a r="1"s="2"/>`],
    ['an unquoted attribute', `<a r=1/>`],
    ['< inside an attribute value', `<a r="<"/>`],
    ['an unknown entity', `<a>&nbsp;</a>`],
    ['a reference without its semicolon', `<a>&amp b</a>`],
    ['a bare ampersand in an attribute', `<a b="x & y"/>`],
    ['a reference to a forbidden character', `<a>&#0;</a>`],
    ['a reference beyond Unicode', `<a>&#x110000;</a>`],
    ['a malformed character reference', `<a>&#x;</a>`],
    ['a forbidden character', `<a>\u0001</a>`],
    [']]> in text', `<a>]]></a>`],
    ['text outside the root', `<a/>b`],
    ['a second root', `<a/><b/>`],
    ['CDATA outside the root', `<![CDATA[x]]><a/>`],
    ['an unterminated CDATA section', `<a><![CDATA[x</a>`],
    ['no root at all', `   `],
    ['a cut-off tag', `<a><b r="1"`],
    ['a cut-off document', `<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c>`],
  ])('gives up on %s', (_, xml) => {
    expect(() => parser_events(xml)).toThrow();
    expect(scanner_events(xml)).toBeNull();
  });
});

describe('the elements both readers report', () => {
  const OTHER = 'http://schemas.microsoft.com/office/spreadsheetml/2009/9/main';
  test.each([
    ['an extension list and all inside it', `<worksheet xmlns="${MAIN}"><extLst><ext uri="{x}"><row/></ext></extLst><row/></worksheet>`, 'worksheet row'],
    ['elements of another namespace', `<x:worksheet xmlns:x="${MAIN}" xmlns:o="${OTHER}"><o:row><x:c/></o:row><x:row/></x:worksheet>`, 'worksheet row'],
    ['a default namespace declared further in', `<worksheet xmlns="${MAIN}"><a xmlns="${OTHER}"><row xmlns="${MAIN}"/></a><row/></worksheet>`, 'worksheet row'],
    ['a prefix bound anew for one element', `<x:worksheet xmlns:x="${MAIN}"><x:row xmlns:x="${OTHER}"/><x:row/><x:c/></x:worksheet>`, 'worksheet row c'],
    ['a prefix declared on an element of the main namespace', `<worksheet xmlns="${MAIN}"><sheetData xmlns:o="${OTHER}"><o:c/><c/></sheetData></worksheet>`, 'worksheet sheetData c'],
    ['no namespace at all', `<worksheet><row/></worksheet>`, 'worksheet row'],
    ['a prefix that is never declared', `<x:worksheet><x:row/></x:worksheet>`, 'worksheet row'],
    ['text inside an element passed over', `<si xmlns="${MAIN}" xmlns:o="${OTHER}"><o:t>hidden</o:t><t>shown</t></si>`, 'si t shown'],
  ])('%s', (_, xml, seen) => {
    const quick = scanner_events(xml);
    expect(quick).toEqual(parser_events(xml));
    expect(quick!.filter((event) => event[0] !== 'close').map((event) => event[1]).join(' ')).toBe(seen);
  });
});

describe('workbooks read by the quick reader', () => {
  test('the parts that a spreadsheet program writes are read quickly', async () => {
    const bytes = await excel_workbook((sheet) => {
      sheet.addRow(['名称', 'barcode', '价格']);
      sheet.addRow(['绿茶 & 红茶', '8430000000012', 12.5]);
      sheet.mergeCells('A3:A4');
    });
    const zip = await JSZip.loadAsync(bytes);
    for (const path of ['xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml']) {
      expect(scanner_events(await zip.file(path)!.async('string')), path).not.toBeNull();
    }
  });

  test('odd but valid sheet XML gives the rows that the plain form gives', async () => {
    const odd = await raw_workbook({
      shared_strings: ['名称', '价格'],
      sheets: [
        {
          rows:
            `\r\n<row r="1"><c t="s" r="A1"><v>0</v></c><c r='B1' t='s'><v>1</v></c></row>` +
            `<row r = "2" ><c r="A2" t="inlineStr"><is><t>A&amp;B&#x20;<![CDATA[<C>]]></t></is></c>` +
            `<c r="B2"><f>1+1</f><v>2</v></c><c r="C2"/></row>` +
            `<row r="3"><c r="B3"><v>3</v></c></row>`,
          after: `<mergeCells count="1"><mergeCell ref="A2:A3"/></mergeCells>`,
        },
      ],
    });
    const rows = await workbook_rows(odd);
    expect(rows.map((row) => Object.fromEntries(row))).toEqual([
      { 名称: 'A&B <C>', 价格: '2' },
      { 名称: 'A&B <C>', 价格: '3' },
    ]);
  });
});
