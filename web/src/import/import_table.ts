/** Cells of one line or sheet row by column; a missing cell reads as the empty text. */
export type RowCells = ArrayLike<string | undefined>;

/** What a reader hands on: the header texts and the data rows' cells, paired up only by the column mapping. */
export interface ImportTable {
  headers: string[];
  rows: RowCells[];
}
