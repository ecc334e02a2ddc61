/**
 * What a reading takes from the import, which alone knows what becomes of a row: the columns whose texts can reach
 * a record (from the header texts, in ascending order), and the most data rows it takes with the text that refuses
 * more. Merged ranges are bounded by both before they make any row.
 */
export interface TableLimits {
  columns_used: (headers: readonly string[]) => number[];
  row_limit: number;
  too_many_rows: string;
}
