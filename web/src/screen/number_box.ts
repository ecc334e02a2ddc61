import { to_number } from '../model/numbers';

/** A number as its box shows it: the shortest decimal form that reads back the same, negative zero as 0. */
export function number_text(value: number): string {
  return String(value);
}

// A clerk types the decimal mark that the keyboard has (a Spanish keypad's is a comma): a comma reads as a point.
const with_points = (text: string) => text.replaceAll(',', '.');

/** The number a box's text gives: either mark is the decimal mark (12,50 and 12.50 give 12.5); 0 for anything else. */
export function box_number(text: string): number {
  return to_number(with_points(text));
}

/** Whether a box's text reads as a number at all: an empty box does (0); 1,2,3 or letters do not. */
export function box_text_reads(text: string): boolean {
  return text.trim() === '' || Number.isFinite(Number(with_points(text)));
}

/**
 * The text a number box shows: what the user typed while it reads as the member's number (2.50, 12, on the way to
 * 12,5, and text that is no number at all while the member holds 0), else the member's own text. An emptied box
 * therefore shows 0 at once, and nothing typed is ever replaced by a number the user did not type.
 */
export function shown_number_text(typed: string | null, value: number): string {
  if (typed !== null && typed.trim() !== '' && box_number(typed) === value) return typed;
  return number_text(value);
}

/**
 * The text after an arrow key's step, as a number input steps: from a value on the grid of `step` (counted from
 * `min`, else 0) to the next one in that direction, from one off the grid to the nearest one in that direction, and
 * never below `min`.
 */
export function stepped_text(text: string, direction: 1 | -1, min?: string, step?: string): string {
  const size = step === undefined ? 1 : Number(step);
  const base = min === undefined ? 0 : Number(min);
  const places = Math.max(decimals(size), decimals(base));
  const steps = (box_number(text) - base) / size;
  const on_grid = Math.abs(steps - Math.round(steps)) < 1e-9;
  const next = on_grid ? Math.round(steps) + direction : direction > 0 ? Math.ceil(steps) : Math.floor(steps);
  const value = Number((base + next * size).toFixed(places));
  return number_text(min === undefined ? value : Math.max(base, value));
}

function decimals(value: number): number {
  const [, fraction = ''] = number_text(value).split('.');
  return fraction.length;
}
