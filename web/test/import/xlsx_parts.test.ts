// @vitest-environment node
import { describe, expect, test, vi } from 'vitest';
import { PART_LIMITS } from '../../src/import/workbook/inflate';
import { WORKBOOK_INFLATION_LIMIT } from '../../src/import/workbook/archive';
import { read_xlsx_shared_strings } from '../../src/import/workbook/read_xlsx';
import { read_file_table } from '../../src/import/records_from_file';
import {
  deflated,
  deflated_repeats,
  padded,
  padded_pair,
  padded_parts_workbook,
  SHEET_CLOSE,
  SHEET_OPEN,
  SHEET_PATH,
  white_space_bomb,
  workbook_of_sheet,
  type DeflatedEntry,
} from '../../../testkit/deflated_zip.mjs';
import { in_utf16, raw_workbook, text_rows } from './workbook_fixture';

const MiB = 1024 * 1024;

/** One mebibyte of XML comment that deflates about 120 to 1 with this many random letters at its start. */
function unit_of_ratio(random_letters: number): string {
  let text = '';
  for (let i = 0; i < random_letters; i += 1) text += String.fromCharCode(97 + Math.floor(Math.random() * 26));
  return `<!--${text}${'a'.repeat(MiB - random_letters - 7)}-->`;
}

const ratio = (entry: DeflatedEntry) => entry.size / entry.deflated.length;

// Node's inflater stream passes some 40 MB a second, and a refused part is inflated up to its limit first.
describe('a part that inflates too far is refused before it fills the memory', { timeout: 300_000 }, () => {
  test.each<[string, () => Uint8Array, string]>([
    ['a 400 KB file that inflates 1,000 times', () => white_space_bomb(400), `其压缩大小的 ${PART_LIMITS.ratio} 倍`],
    // About 120 to 1, as far as real workbooks go, but larger than any part the reader takes.
    [
      'a part past the size limit at a real ratio',
      () => workbook_of_sheet(deflated_repeats(SHEET_OPEN, unit_of_ratio(11_000), 130, SHEET_CLOSE)),
      `${PART_LIMITS.size / MiB} MiB`,
    ],
  ])('%s', async (_name, bytes, limit) => {
    await expect(read_file_table('bomb.xlsx', bytes())).rejects.toThrow(
      `表格文件中的 ${SHEET_PATH} 解压后超过${limit}，不像是正常的表格文件，已停止导入。`,
    );
  });

  // A part that says it is small is inflated, and stopped at its limit as it goes; by either inflater.
  test.each<[string, boolean]>([
    ['the platform’s inflater', false],
    ['the zip reader, where the platform has no inflater of its own', true],
  ])('a part that understates its size is stopped at the limit by %s', async (_, without_native) => {
    if (without_native) vi.stubGlobal('DecompressionStream', undefined);
    try {
      const understated = { ...deflated_repeats(SHEET_OPEN, ' '.repeat(MiB), 400, SHEET_CLOSE), size: 1000 };
      await expect(read_file_table('bomb.xlsx', workbook_of_sheet(understated))).rejects.toThrow(`解压后超过其压缩大小的 ${PART_LIMITS.ratio} 倍`);
      const good = await raw_workbook({ sheets: [{ rows: text_rows([['name'], ['Tea']]) }] });
      expect((await read_file_table('good.xlsx', good)).rows).toEqual([['Tea']]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test('a large sheet of long texts, compressed further than any real one, still reads whole', async () => {
    const rows: string[] = [];
    for (let r = 2; r <= 301; r += 1) {
      const description = `说明 ${r} Descripción larga del producto número ${r}. `.repeat(320);
      rows.push(
        `<row r="${r}"><c r="A${r}" t="inlineStr"><is><t>商品 ${r}</t></is></c>` +
          `<c r="B${r}" t="inlineStr"><is><t>${description}</t></is></c><c r="C${r}"><v>${r}.5</v></c></row>`,
      );
    }
    const header = text_rows([['名称', '描述', '价格']]);
    const sheet = deflated(`${SHEET_OPEN}${header}${rows.join('')}${SHEET_CLOSE}`);
    expect(sheet.size).toBeGreaterThan(4 * MiB);
    expect(ratio(sheet)).toBeGreaterThan(121);
    const table = await read_file_table('long_texts.xlsx', workbook_of_sheet(sheet));
    expect(table.headers).toEqual(['名称', '描述', '价格']);
    expect(table.rows).toHaveLength(300);
    expect(table.rows[299][0]).toBe('商品 301');
    expect(table.rows[299][1]).toHaveLength(`说明 301 Descripción larga del producto número 301. `.length * 320 - 1);
  });
});

describe('the parts read from one workbook share one inflation budget', { timeout: 300_000 }, () => {
  const TOO_MUCH = `表格文件的各个部分解压后合计超过 ${WORKBOOK_INFLATION_LIMIT / MiB} MiB，不像是正常的表格文件，已停止导入。`;

  test('a sheet and its strings that together just pass the budget are refused, before either is inflated', async () => {
    expect(WORKBOOK_INFLATION_LIMIT).toBe(128 * MiB);
    const just_over = padded_pair(64, 64);
    await expect(read_file_table('over.xlsx', just_over)).rejects.toThrow(TOO_MUCH);
    // The helper that reads the shared strings beside the sheet refuses alike.
    await expect(read_xlsx_shared_strings(just_over)).rejects.toThrow(TOO_MUCH);
  });

  test('a MiB less, still twice the largest real total, is read', async () => {
    expect((await read_file_table('under.xlsx', padded_pair(63, 64))).rows).toEqual([['新茶']]);
  });

  test('parts of a workbook that the reading does not take count nothing', async () => {
    const pictures = { 'xl/media/image1.png': padded('<x>', 200, '</x>') };
    const name_rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>name</t></is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>Tea</t></is></c></row>';
    const bytes = workbook_of_sheet(padded(`${SHEET_OPEN}${name_rows}</sheetData>`, 1, '</worksheet>'), undefined, pictures);
    expect((await read_file_table('pictures.xlsx', bytes)).rows).toEqual([['Tea']]);
  });

  test('five parts of 127 MiB, each within the part limits, are refused', async () => {
    await expect(read_file_table('parts.xlsx', padded_parts_workbook(127))).rejects.toThrow(TOO_MUCH);
  });
});

describe('parts in UTF-16 read as their UTF-8 copies do', () => {
  // As Excel for Windows Phone saves a sheet: a dated row under headers that are mostly empty.
  const phone_sheet = () =>
    raw_workbook({
      sheets: [
        {
          rows:
            '<row r="1"><c r="B1" t="s"><v>0</v></c></row>' +
            '<row r="2"><c r="A2" s="1"><v>40800</v></c><c r="B2"><v>3.81</v></c><c r="C2"><v>0.7</v></c>' +
            '<c r="D2"><v>2.81</v></c><c r="E2"><v>0.3</v></c></row>',
        },
      ],
      shared_strings: ['Summe'],
      cell_formats: [0, 14],
    });

  test.each<['le' | 'be']>([['le'], ['be']])('UTF-16 %s with its byte-order mark', async (order) => {
    const utf8 = await phone_sheet();
    const expected = { headers: ['', 'Summe', '', '', ''], rows: [['2011-09-14', '3.81', '0.7', '2.81', '0.3']] };
    expect(await read_file_table('Pfand.xlsm', utf8)).toEqual(expected);
    expect(await read_file_table('Pfand.xlsm', await in_utf16(utf8, order))).toEqual(expected);
  });
});
