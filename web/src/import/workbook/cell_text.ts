/** A cell as the workbook reader delivers it: formulas are already their cached results, links are dropped. */
export type CellValue =
  | null
  | number
  | string
  | boolean
  | Date
  | { error: string }
  | { rich_text: readonly string[] };

/** The text the import reads from one cell. */
export function cell_to_text(value: CellValue): string {
  if (value === null) return '';
  switch (typeof value) {
    case 'number':
      // The language's own number text: shortest round-trip digits, 1e+21 and 1.5e-7 style exponents, -0 as 0.
      return String(value);
    case 'string':
      return value.trim();
    case 'boolean':
      return value ? 'true' : 'false';
  }
  if (value instanceof Date) return value.toISOString().slice(0, 10);
  if ('error' in value) return value.error;
  return value.rich_text.join('').trim();
}
