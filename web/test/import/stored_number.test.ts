import { describe, expect, test } from 'vitest';
import { stored_number_text } from '../../src/import/workbook/xlsx_sheet';

/** The number text of a stored value the long way round: through the double. */
function through_double(text: string): string {
  return String(parseFloat(text));
}

describe('stored number texts taken as they stand', () => {
  test.each(['0', '7', '-3.25', '12.5', '8430000000012', '999999999999999', '0.000001', '-0.0000015', '123456789.012345'])(
    '%s is its own number text',
    (text) => {
      expect(stored_number_text(text)).toBe(text);
      expect(through_double(text)).toBe(text);
    },
  );

  // Each of these reads back differently, so it has to go through the double.
  test.each(['-0', '12.50', '007', '1e3', '1E-7', '0.0000001', '9999999999999999', '0.1234567890123456', ' 5', '5 ', '+5', '.5', '5.', '', 'NaN', '0x10', '1e+21'])(
    '%j is not taken as it stands',
    (text) => {
      expect(stored_number_text(text)).toBeNull();
    },
  );

  test('whatever it takes as it stands, the double gives back unchanged', () => {
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const texts: string[] = [];
    for (let i = 0; i < 20000; i += 1) {
      const magnitude = 10 ** Math.floor(random() * 30 - 12);
      const value = (random() - 0.5) * magnitude;
      texts.push(String(value), value.toFixed(Math.floor(random() * 12)), value.toPrecision(1 + Math.floor(random() * 17)));
    }
    const taken = texts.filter((text) => stored_number_text(text) !== null);
    expect(taken.length).toBeGreaterThan(texts.length / 4);
    for (const text of taken) expect(stored_number_text(text), text).toBe(through_double(text));
  });
});
