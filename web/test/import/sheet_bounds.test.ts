// @vitest-environment node
import { describe, expect, test } from 'vitest';
import { read_file_table } from '../../src/import/records_from_file';
import { TOO_MANY_ROWS_MESSAGE } from '../../src/import/row_limit';
import { raw_workbook, text_rows } from './workbook_fixture';

const inline = (ref: string, text: string) => `<c r="${ref}" t="inlineStr"><is><t>${text}</t></is></c>`;
const merges = (...refs: string[]) => `<mergeCells>${refs.map((ref) => `<mergeCell ref="${ref}"/>`).join('')}</mergeCells>`;
const beyond = (ref: string) =>
  `表格文件中的单元格位置 ${ref} 超出了工作表的范围（最多 XFD 列、1048576 行），不像是正常的表格文件，已停止导入。`;

/** A sheet headed name, with Tea in A2, and the given rows and merges after it. */
const tea_sheet = (rows: string, after = '') =>
  raw_workbook({ sheets: [{ rows: text_rows([['name'], ['Tea']]) + rows, after }] });

const table_of = async (bytes: Uint8Array | Promise<Uint8Array>) => read_file_table('products.xlsx', await bytes);

describe('references beyond the last row or column are refused with our text', () => {
  test.each<[string, () => Promise<Uint8Array>, string]>([
    ['a cell at column FXSHRXW', () => tea_sheet(`<row r="3">${inline('FXSHRXW3', 'x')}</row>`), beyond('FXSHRXW3')],
    ['a cell one column past XFD', () => tea_sheet(`<row r="3">${inline('XFE3', 'x')}</row>`), beyond('XFE3')],
    ['a cell whose reference names a row past the last', () => tea_sheet(`<row r="3">${inline('A1048577', 'x')}</row>`), beyond('A1048577')],
    ['a cell without a reference after column XFD', () => tea_sheet(`<row r="3">${inline('XFD3', 'x')}<c t="inlineStr"><is><t>y</t></is></c></row>`), beyond('XFE3')],
    ['a merged range to column XFE', () => tea_sheet('', merges('A3:XFE4')), beyond('A3:XFE4')],
    ['a merged range to row 1,048,577', () => tea_sheet('', merges('B2:B1048577')), beyond('B2:B1048577')],
    ['a very long reference, shown cut short', () => tea_sheet(`<row r="3">${inline(`${'A'.repeat(40)}3`, 'x')}</row>`), beyond(`${'A'.repeat(24)}…`)],
    ['a row numbered past the last', () => tea_sheet('<row r="1048577"><c><v>1</v></c></row>'), 'Invalid row number in model'],
    ['a row without a number after the last', () => tea_sheet('<row r="1048576"><c><v>1</v></c></row><row><c><v>2</v></c></row>'), 'Invalid row number in model'],
  ])('%s', async (_, bytes, text) => {
    await expect(table_of(bytes())).rejects.toThrow(text);
  });

  test('the last cell of the sheet and a range to it are read', async () => {
    const table = await table_of(tea_sheet(`<row r="1048576">${inline('XFD1048576', 'last')}</row>`, merges('B3:XFD1048575')));
    expect(table.headers).toHaveLength(16_384);
    expect(table.rows.map((cells) => [cells[0], cells[16_383]])).toEqual([['Tea', undefined], [undefined, 'last']]);
  });
});

describe('merged ranges make no more than the sheet can give', () => {
  test('a range over the whole sheet below the headers, with a text at its corner, is refused before its rows are made', async () => {
    await expect(table_of(tea_sheet(`<row r="3">${inline('A3', 'Cup')}</row>`, merges('A3:XFD1048576')))).rejects.toThrow(TOO_MANY_ROWS_MESSAGE);
  });

  test('the same range with an empty corner makes nothing and empties the members it covers', async () => {
    const header = `<row r="1">${inline('A1', 'name')}${inline('B1', 'sku')}</row>`;
    const rows = `<row r="2">${inline('A2', 'Tea')}</row><row r="4">${inline('B4', 'stale')}</row>`;
    const table = await table_of(raw_workbook({ sheets: [{ rows: header + rows, after: merges('A3:XFD1048576') }] }));
    expect(table.rows.map((cells) => Object.entries(cells))).toEqual([[['0', 'Tea']], []]);
  });

  // Rows that merges make, together with the rows the sheet holds, against the limit of 400,000 data rows.
  test.each<[string, string, string[], number | null]>([
    ['a name merged down to the limit', '', ['A2:A400001'], 400_000],
    ['a name merged one row past it', '', ['A2:A400002'], null],
    ['two merges over the same rows count those rows once', '', ['A2:A400001', 'B3:B400001'], 400_000],
    [
      'rows of the sheet inside a merge count once, those outside it count too',
      `<row r="9">${inline('B9', 'x')}</row><row r="500000">${inline('A500000', 'y')}</row>`,
      ['A2:A400000'],
      400_000,
    ],
    [
      'one more row of the sheet outside the merge passes the limit',
      `<row r="500000">${inline('A500000', 'y')}</row><row r="500001">${inline('A500001', 'z')}</row>`,
      ['A2:A400000'],
      null,
    ],
  ])('%s', async (_, later_rows, refs, expected) => {
    const rows = `<row r="1">${inline('A1', 'name')}${inline('B1', 'sku')}</row><row r="2">${inline('A2', 'Tea')}</row>`;
    const after = merges(...refs);
    const reading = table_of(raw_workbook({ sheets: [{ rows: rows + `<row r="3">${inline('B3', 'S3')}</row>` + later_rows, after }] }));
    if (expected === null) await expect(reading).rejects.toThrow(TOO_MANY_ROWS_MESSAGE);
    else expect((await reading).rows).toHaveLength(expected);
  }, 30_000);

  test('below the headers a merge fills only the columns whose texts reach a record', async () => {
    // An unknown header in A; name over B to XFD, of which the last column is the one read. B keeps its own text.
    const header = `<row r="1">${inline('A1', 'notes')}${inline('B1', 'name')}</row>`;
    const data = `<row r="2">${inline('A2', 'x')}${inline('B2', 'Tea')}</row>`;
    const table = await table_of(raw_workbook({ sheets: [{ rows: header + data, after: merges('B1:XFD1', 'A2:XFD3') }] }));
    expect(table.headers.slice(1).every((text) => text === 'name')).toBe(true);
    expect(table.rows.map((cells) => Object.entries(cells))).toEqual([
      [['0', 'x'], ['1', 'Tea'], ['16383', 'x']],
      [['16383', 'x']],
    ]);
  });

  test.each<[string, string[], boolean]>([
    ['ranges that cross without either holding a corner of the other', ['B1:B10', 'A5:C5'], true],
    ['a range inside another', ['A1:D9', 'B3:C4'], true],
    ['a range that meets a tall one after a short one in between', ['A2:A10', 'B2:B3', 'A5:B5'], true],
    ['ranges that share one corner cell', ['A1:B2', 'B2:C3'], true],
    ['ranges side by side and one right below another', ['A2:A3', 'B2:B3', 'A4:B4', 'C1:C9'], false],
  ])('%s', async (_, refs, overlaps) => {
    const reading = table_of(tea_sheet('', merges(...refs)));
    if (overlaps) await expect(reading).rejects.toThrow('Cannot merge already merged cells');
    else await expect(reading).resolves.toBeDefined();
  });
});
