/** Cell texts by row number; each row is a sparse array by column (index 0 is column A). Empty texts are not kept. */
export type SheetCells = Map<number, string[]>;
