/**
 * The arithmetic of a list that draws only the rows near its scroll position: where each row starts, which rows a
 * scroll position and a viewport show (with a margin either side), and how tall the space above and below them is.
 */

/** The rows to draw, `start` up to but not including `end`, with the heights that stand in for the rows left out. */
export interface RowWindow {
  start: number;
  end: number;
  before: number;
  after: number;
}

/** The top of every row and, last, the height of them all: `heights.length + 1` offsets. */
export function row_offsets(heights: readonly number[]): Float64Array {
  const offsets = new Float64Array(heights.length + 1);
  for (let index = 0; index < heights.length; index += 1) offsets[index + 1] = offsets[index] + heights[index];
  return offsets;
}

/** The first index below `count` for which `holds` is true, or `count`; `holds` turns true once and stays true. */
function first_index(count: number, holds: (index: number) => boolean): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (holds(middle)) high = middle;
    else low = middle + 1;
  }
  return low;
}

/**
 * The rows that overlap the band from `scroll_top - margin` to `scroll_top + viewport + margin`, widened to whole
 * chunks of `chunk` rows: the window then stays the same over many scroll steps, and those cost the web view no
 * change of its layout.
 */
export function row_window(offsets: Float64Array, scroll_top: number, viewport: number, margin: number, chunk = 1): RowWindow {
  const count = offsets.length - 1;
  const total = offsets[count];
  // The web view keeps a scroll position within the content, so one left past a list that shrank reads as its end.
  const shown_top = Math.max(0, Math.min(scroll_top, total - viewport));
  const top = shown_top - margin;
  const bottom = shown_top + viewport + margin;
  const first = first_index(count, (index) => offsets[index + 1] > top);
  const start = first - (first % chunk);
  const end = Math.min(count, Math.ceil(Math.max(first, first_index(count, (index) => offsets[index] >= bottom)) / chunk) * chunk);
  return { start, end, before: offsets[start], after: total - offsets[end] };
}
