import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject, type UIEvent } from 'react';
import { flushSync } from 'react-dom';
import { row_offsets, row_window, type RowWindow } from './list_window';

/** A one-line row with the gap below it, until a row has been measured. */
const FIRST_ROW_ESTIMATE = 70;
/** How far beyond each edge of the viewport rows are drawn, so that a scroll step never uncovers empty space. */
const MARGIN = 720;
/** Rows are added and dropped eight at a time, so that most scroll steps change nothing in the layout. */
const CHUNK = 8;

/** Drawn rows and their heights with the gap below each, read from the layout. */
function measured_rows(scroller: HTMLElement, keys: readonly string[], start: number, known: ReadonlyMap<string, number>) {
  const rows = scroller.querySelectorAll<HTMLElement>(':scope > .product-row');
  if (rows.length === 0 || rows[0].offsetHeight === 0) return known;
  const gap = parseFloat(getComputedStyle(rows[0]).marginBottom) || 0;
  let heights: Map<string, number> | null = null;
  rows.forEach((row, index) => {
    const key = keys[start + index];
    const height = row.offsetHeight + gap;
    if (known.get(key) === height) return;
    heights ??= new Map(known);
    heights.set(key, height);
  });
  return heights ?? known;
}

/**
 * The window of rows that the scroll element shows: kept in step with its scroll position, its height and the
 * measured heights of the rows drawn so far. The scroll position is only ever read: the web view keeps it.
 */
export function useRowWindow(keys: readonly string[]): {
  scroller: RefObject<HTMLDivElement | null>;
  window: RowWindow;
  on_scroll: (event: UIEvent<HTMLElement>) => void;
} {
  const scroller = useRef<HTMLDivElement>(null);
  const [scroll_top, set_scroll_top] = useState(0);
  // Before the first layout the viewport counts as the window's height, which the list area never exceeds.
  const [viewport, set_viewport] = useState<number | null>(null);
  const [width, set_width] = useState(0);
  const [heights, set_heights] = useState<ReadonlyMap<string, number>>(() => new Map());
  // The first drawing holds only the rows in view; the margin joins them once that drawing is on the screen.
  const [margin, set_margin] = useState(0);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => set_margin(MARGIN), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  // Unmeasured rows count as the lowest row measured: most rows hold one line, and a long name that wraps should not
  // make every row not yet drawn count as tall.
  const offsets = useMemo(() => {
    // A loop, not Math.min(...): a long list scrolled through measures more rows than a call may take arguments.
    let estimate = heights.size > 0 ? Infinity : FIRST_ROW_ESTIMATE;
    for (const height of heights.values()) estimate = Math.min(estimate, height);
    return row_offsets(keys.map((key) => heights.get(key) ?? estimate));
  }, [keys, heights]);
  const window_ = row_window(offsets, scroll_top, viewport ?? globalThis.innerHeight, margin, CHUNK);

  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    // A new width can wrap names onto more lines, so rows are measured again.
    const observer = new ResizeObserver(() => {
      flushSync(() => {
        set_viewport(element.clientHeight);
        set_width(element.clientWidth);
      });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    if (scroller.current) set_heights(measured_rows(scroller.current, keys, window_.start, heights));
  }, [keys, window_.start, window_.end, heights, width]);

  // Drawn in the scroll event itself, before the web view paints the new position.
  const on_scroll = (event: UIEvent<HTMLElement>) => {
    const top = event.currentTarget.scrollTop;
    flushSync(() => set_scroll_top(top));
  };

  return { scroller, window: window_, on_scroll };
}
