import { COLUMN_LIMIT, type Range } from './references';
import type { SheetCells } from './sheet_cells';
import type { TableLimits } from './table_limits';

const MERGED_TWICE = 'Cannot merge already merged cells';

/**
 * For every column, the last row that a range already covers: a segment tree whose nodes hold the highest row in
 * their span and the row that a range raised the whole span to.
 */
class CoveredRows {
  private readonly leaves: number;
  private readonly highest_in: Int32Array;
  private readonly raised: Int32Array;

  constructor(columns: number) {
    let leaves = 1;
    while (leaves < columns) leaves *= 2;
    this.leaves = leaves;
    this.highest_in = new Int32Array(2 * leaves);
    this.raised = new Int32Array(2 * leaves);
  }

  highest(left: number, right: number): number {
    return this.query(1, 1, this.leaves, left, right);
  }

  raise(left: number, right: number, row: number): void {
    this.update(1, 1, this.leaves, left, right, row);
  }

  private query(node: number, from: number, to: number, left: number, right: number): number {
    if (right < from || to < left) return 0;
    if (left <= from && to <= right) return this.highest_in[node];
    const middle = (from + to) >> 1;
    return Math.max(
      this.raised[node],
      this.query(2 * node, from, middle, left, right),
      this.query(2 * node + 1, middle + 1, to, left, right),
    );
  }

  private update(node: number, from: number, to: number, left: number, right: number, row: number): void {
    if (right < from || to < left) return;
    if (left <= from && to <= right) {
      this.raised[node] = Math.max(this.raised[node], row);
      this.highest_in[node] = Math.max(this.highest_in[node], row);
      return;
    }
    const middle = (from + to) >> 1;
    this.update(2 * node, from, middle, left, right, row);
    this.update(2 * node + 1, middle + 1, to, left, right, row);
    this.highest_in[node] = Math.max(this.raised[node], this.highest_in[2 * node], this.highest_in[2 * node + 1]);
  }
}

/**
 * Two ranges may not share a cell. Taken by their first rows, a range meets an earlier one exactly when one of its
 * columns is still covered at its first row; the cost follows the number of ranges, not their size.
 */
function check_disjoint(ranges: readonly Range[]): void {
  const covered = new CoveredRows(COLUMN_LIMIT);
  for (const { top, left, bottom, right } of [...ranges].sort((a, b) => a.top - b.top)) {
    if (covered.highest(left, right) >= top) throw new Error(MERGED_TWICE);
    covered.raise(left, right, bottom);
  }
}

/** The first index of the sorted numbers that is at least `value`. */
function first_at_least(sorted: readonly number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The sorted columns (from 0) that fall inside the range. */
function columns_in(columns: readonly number[], { left, right }: Range): number[] {
  return columns.slice(first_at_least(columns, left - 1), first_at_least(columns, right));
}

/** Header cells: every column of a range over row 1 repeats its top-left header. */
function merge_header_row(cells: SheetCells, ranges: readonly Range[]): void {
  for (const { top, left, right } of ranges) {
    if (top !== 1) continue;
    const text = cells.get(1)?.[left - 1];
    if (text === undefined) {
      const row = cells.get(1);
      if (row !== undefined) for (let c = left; c <= right; c += 1) delete row[c - 1];
      continue;
    }
    let row = cells.get(1);
    if (row === undefined) cells.set(1, (row = []));
    for (let c = left; c <= right; c += 1) row[c - 1] = text;
  }
}

interface DataMerge {
  /** The range's first data row: row 1 holds the headers. */
  from: number;
  to: number;
  text: string | undefined;
  columns: number[];
}

/** The data rows there will be once the merges that carry a text have made theirs: `rows` holds those there are. */
function rows_after(rows: readonly number[], merges: readonly DataMerge[]): number {
  const spans = merges
    .filter(({ text }) => text !== undefined)
    .map(({ from, to }) => [from, to])
    .sort((a, b) => a[0] - b[0]);
  let made = 0;
  let outside = rows.length - first_at_least(rows, 2);
  let covered_to = 1;
  for (const [from, to] of spans) {
    if (to <= covered_to) continue;
    const start = Math.max(from, covered_to + 1);
    made += to - start + 1;
    outside -= first_at_least(rows, to + 1) - first_at_least(rows, start);
    covered_to = to;
  }
  return made + outside;
}

/**
 * Every member of a merged range reads the range's top-left text; two ranges may not share a cell. Below the header
 * row a merge fills only the columns whose texts can reach a record, and the rows it would make count against the
 * row limit before any is made, so that the work follows the sheet's cells rather than the size of its ranges.
 */
export function apply_merges(cells: SheetCells, ranges: readonly Range[], limits: TableLimits): void {
  if (ranges.length === 0) return;
  check_disjoint(ranges);
  merge_header_row(cells, ranges);
  const header_cells = cells.get(1) ?? [];
  const columns = limits.columns_used(Array.from({ length: header_cells.length }, (_, i) => header_cells[i] ?? ''));
  const merges: DataMerge[] = [];
  for (const range of ranges) {
    const in_range = columns_in(columns, range);
    if (range.bottom < 2 || in_range.length === 0) continue;
    const text = cells.get(range.top)?.[range.left - 1];
    merges.push({ from: Math.max(range.top, 2), to: range.bottom, text, columns: in_range });
  }
  const rows = [...cells.keys()].sort((a, b) => a - b);
  if (rows_after(rows, merges) > limits.row_limit) throw new Error(limits.too_many_rows);
  for (const { from, to, text, columns: filled } of merges) {
    if (text === undefined) {
      // Only rows that hold cells can hold a stale text.
      for (let i = first_at_least(rows, from); i < rows.length && rows[i] <= to; i += 1) {
        const row = cells.get(rows[i])!;
        for (const c of filled) delete row[c];
      }
      continue;
    }
    for (let r = from; r <= to; r += 1) {
      let row = cells.get(r);
      if (row === undefined) cells.set(r, (row = []));
      for (const c of filled) row[c] = text;
    }
  }
}
