import { describe, expect, test } from 'vitest';
import { format_money } from '../../src/screen/format_money';

const NBSP = '\u00a0';

describe('format_money', () => {
  test.each<[unknown, string]>([
    [0, '0,00'],
    [12.5, '12,50'],
    [123.456, '123,46'],
    [999.995, '1000,00'],
    [1234.5, '1234,50'],
    [9999.99, '9999,99'],
    [9999.995, '10.000,00'],
    [12345, '12.345,00'],
    [1234567, '1.234.567,00'],
    [0.1 + 0.2, '0,30'],
    [1.005, '1,01'],
    [2.675, '2,68'],
    [-0.125, '-0,13'],
    [-1234.5, '-1234,50'],
    [-12345, '-12.345,00'],
    [-0.001, '-0,00'],
    [-0, '-0,00'],
    [1e21, '1.000.000.000.000.000.000.000,00'],
    [1.5e-7, '0,00'],
    [0.005, '0,01'],
    [Number.NaN, '0,00'],
    [Number.POSITIVE_INFINITY, '0,00'],
    [Number.NEGATIVE_INFINITY, '0,00'],
    ['12', '0,00'],
    [null, '0,00'],
  ])('%s is written %s €', (amount, shown) => {
    expect(format_money(amount)).toBe(`${shown}${NBSP}€`);
  });
});
