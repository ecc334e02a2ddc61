// Types for deflated_zip.mjs, so that TypeScript tests can use it; the behaviour is described there.

export interface DeflatedEntry {
  deflated: Uint8Array;
  size: number;
  crc: number;
}

export declare function deflated(content: Uint8Array | string): DeflatedEntry;
export declare function deflated_repeats(head: string, unit: string, count: number, tail: string): DeflatedEntry;
export declare function zip_of_deflated(entries: Record<string, DeflatedEntry>): Uint8Array<ArrayBuffer>;
export declare const SHEET_PATH: 'xl/worksheets/sheet1.xml';
export declare const SHEET_OPEN: string;
export declare const SHEET_CLOSE: string;
export declare const STRINGS_PATH: 'xl/sharedStrings.xml';
export declare function workbook_of_sheet(
  sheet: DeflatedEntry,
  shared_strings?: DeflatedEntry,
  others?: Record<string, DeflatedEntry>,
): Uint8Array<ArrayBuffer>;
export declare function text_mebibyte(): string;
export declare function padded(head: string, count: number, tail: string): DeflatedEntry;
export declare function padded_parts_workbook(count: number): Uint8Array<ArrayBuffer>;
export declare function white_space_bomb(count: number): Uint8Array<ArrayBuffer>;
export declare function padded_pair(sheet_count: number, strings_count: number): Uint8Array<ArrayBuffer>;
export declare const hostile_workbooks: Record<string, () => Uint8Array<ArrayBuffer>>;
