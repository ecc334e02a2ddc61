/**
 * The most data rows an import takes. Each row becomes a record held in the page until the import ends (about
 * 2.5 KiB of the web process's memory a row), so that this many keep it well under 2 GB, while a library of even a
 * tenth of them could never be stored: local storage holds 5 MiB.
 */
export const IMPORT_ROW_LIMIT = 400_000;

export const TOO_MANY_ROWS_MESSAGE = `行数太多，没有导入：导入的文件不能超过 ${IMPORT_ROW_LIMIT} 行。`;
