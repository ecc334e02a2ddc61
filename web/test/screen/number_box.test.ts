import { describe, expect, test } from 'vitest';
import { box_number, box_text_reads, shown_number_text, stepped_text } from '../../src/screen/number_box';

describe('reading a number box', () => {
  test.each<[string, number, boolean]>([
    ['12,50', 12.5, true],
    ['12.50', 12.5, true],
    ['7,5', 7.5, true],
    [',5', 0.5, true],
    ['12,', 12, true],
    ['-3,25', -3.25, true],
    [' 2,5 ', 2.5, true],
    ['1,5e3', 1500, true],
    ['017', 17, true],
    ['0x10', 16, true],
    ['', 0, true],
    ['  ', 0, true],
    ['1,2,3', 0, false],
    ['1.000,50', 0, false],
    ['12,5.0', 0, false],
    ['abc', 0, false],
    ['12 €', 0, false],
    [',', 0, false],
    ['-', 0, false],
    ['1e', 0, false],
    ['Infinity', 0, false],
    ['1e400', 0, false],
  ])('%j reads %s (a number: %s)', (text, value, reads) => {
    expect([box_number(text), box_text_reads(text)]).toEqual([value, reads]);
  });
});

describe('what a number box shows', () => {
  test.each<[string | null, number, string]>([
    [null, 2.5, '2.5'],
    ['2.50', 2.5, '2.50'],
    ['2,50', 2.5, '2,50'],
    ['12,', 12, '12,'],
    ['2.50', 3, '3'],
    ['', 0, '0'],
    ['  ', 0, '0'],
    // Text that is no number stays for the user to see while the member holds the 0 it reads as.
    ['1,2,3', 0, '1,2,3'],
    ['-', 0, '-'],
    ['1,2,3', 4, '4'],
    [null, 0.30000000000000004, '0.30000000000000004'],
    [null, 1e-7, '1e-7'],
    [null, 1e21, '1e+21'],
    [null, -0, '0'],
    ['0', 1, '1'],
    ['-3', -3, '-3'],
  ])('typed %j with member %s shows %j', (typed, value, shown) => {
    expect(shown_number_text(typed, value)).toBe(shown);
  });
});

describe('arrow keys step a number box', () => {
  test.each<[string, 1 | -1, string | undefined, string | undefined, string]>([
    ['12,5', 1, undefined, '0.01', '12.51'],
    ['0.1', 1, undefined, '0.01', '0.11'],
    ['12.345', 1, undefined, '0.01', '12.35'],
    ['12.345', -1, undefined, '0.01', '12.34'],
    ['0', -1, undefined, '0.01', '-0.01'],
    ['0', -1, '0', '0.01', '0'],
    ['-5', -1, '0', undefined, '0'],
    ['1', -1, '1', undefined, '1'],
    ['2,5', 1, '0', undefined, '3'],
    ['7.5', 1, '0', '0.1', '7.6'],
    ['abc', 1, '1', undefined, '1'],
    ['', 1, undefined, undefined, '1'],
  ])('%j stepped %s with min %s and step %s gives %j', (text, direction, min, step, stepped) => {
    expect(stepped_text(text, direction, min, step)).toBe(stepped);
  });
});
