import { describe, expect, test } from 'vitest';
import { row_offsets, row_window, type RowWindow } from '../../src/screen/list_window';

const hundred_rows = Array<number>(100).fill(10);

describe('row window', () => {
  test.each<[string, number[], number, number, number, number, RowWindow]>([
    ['no rows', [], 0, 50, 20, 1, { start: 0, end: 0, before: 0, after: 0 }],
    ['fewer rows than the viewport holds: all of them', [10, 10, 10], 0, 50, 20, 1, { start: 0, end: 3, before: 0, after: 0 }],
    ['at the top: the viewport and the margin below it', hundred_rows, 0, 50, 20, 1, { start: 0, end: 7, before: 0, after: 930 }],
    ['in the middle: the margin on both sides', hundred_rows, 500, 50, 20, 1, { start: 48, end: 57, before: 480, after: 430 }],
    ['a row cut by the band edge is drawn', hundred_rows, 505, 50, 20, 1, { start: 48, end: 58, before: 480, after: 420 }],
    ['at the end: the last row, nothing after it', hundred_rows, 950, 50, 20, 1, { start: 93, end: 100, before: 930, after: 0 }],
    ['a position past the end of a list that shrank reads as its end', hundred_rows, 5000, 50, 20, 1, { start: 93, end: 100, before: 930, after: 0 }],
    ['a row taller than the band is drawn alone', [10, 300, 10, 10], 100, 50, 0, 1, { start: 1, end: 2, before: 10, after: 20 }],
    ['rows of several heights', [10, 30, 20, 40, 10], 35, 20, 5, 1, { start: 1, end: 3, before: 10, after: 50 }],
    ['chunks: the window widens to whole chunks', hundred_rows, 505, 50, 20, 8, { start: 48, end: 64, before: 480, after: 360 }],
    ['chunks: a small step inside a chunk keeps the window', hundred_rows, 540, 50, 20, 8, { start: 48, end: 64, before: 480, after: 360 }],
    ['chunks: the last chunk stops at the last row', hundred_rows, 950, 50, 20, 8, { start: 88, end: 100, before: 880, after: 0 }],
  ])('%s', (_name, heights, scroll_top, viewport, margin, chunk, expected) => {
    const offsets = row_offsets(heights);
    expect(offsets[heights.length]).toBe(heights.reduce((sum, height) => sum + height, 0));
    expect(row_window(offsets, scroll_top, viewport, margin, chunk)).toEqual(expected);
  });
});
