/** A number as its box shows it: the shortest decimal form that reads back the same, negative zero as 0. */
export function number_text(value: number): string {
  return String(value);
}

/**
 * The text a number box shows: what the user typed while it still reads as the member's number, else the member's own
 * text. An emptied box (or one the web view reports empty because it is not a number) therefore shows 0 at once.
 */
export function shown_number_text(typed: string | null, value: number): string {
  if (typed !== null && typed.trim() !== '' && Number(typed) === value) return typed;
  return number_text(value);
}
