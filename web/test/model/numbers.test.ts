import { describe, expect, test } from 'vitest';
import { round_half_up, to_number } from '../../src/model/numbers';
import { counts_as_true } from '../../src/model/truth';

describe('to_number', () => {
  test.each<[string, unknown, number]>([
    ['a finite number', -3.5, -3.5],
    ['infinity', Infinity, 0],
    ['absent', undefined, 0],
    ['null', null, 0],
    ['true', true, 1],
    ['false', false, 0],
    ['text with spaces on both sides', ' 12 ', 12],
    ['text with tab, ideographic space and BOM', '\t\u3000\uFEFF7\u00A0', 7],
    ['text with U+200B stays unreadable', '\u200B7', 0],
    ['text with U+180E stays unreadable', '\u180E7', 0],
    ['empty text', '', 0],
    ['white space only', ' \n ', 0],
    ['leading zeros are decimal', '017', 17],
    ['a point before the digits', '.5', 0.5],
    ['a point after the digits', '5.', 5],
    ['exponent', '1e3', 1000],
    ['signed exponent', '-2.5E-1', -0.25],
    ['hexadecimal prefix', '0x10', 16],
    ['binary prefix', '0b101', 5],
    ['octal prefix', '0O17', 15],
    ['sign before a prefix', '-0x10', 0],
    ['Infinity text', 'Infinity', 0],
    ['signed Infinity text', '-Infinity', 0],
    ['overflow to infinity', '1e400', 0],
    ['decimal comma', '12,5', 0],
    ['digit group marks', '1_000', 0],
    ['currency beside digits', '€12', 0],
    ['NaN text', 'NaN', 0],
    ['lone sign', '-', 0],
    ['lone point', '.', 0],
    ['exponent without digits', '1e', 0],
    ['list of one number', [7], 7],
    ['list of one text', [' 2.5 '], 2.5],
    ['list of one list', [[4]], 4],
    ['list of one true', [true], 0],
    ['list of one null', [null], 0],
    ['list of one object', [{}], 0],
    ['empty list', [], 0],
    ['list of two', [1, 2], 0],
    ['object', { a: 1 }, 0],
    ['object with data named like conversions', { valueOf: 1, toString: 2 }, 0],
  ])('%s', (_name, value, expected) => {
    expect(to_number(value)).toBe(expected);
  });
});

describe('rounding', () => {
  test.each([
    [2.5, 3],
    [-2.5, -2],
    [0.5, 1],
    [-0.5, -0],
    [1.4999, 1],
  ])('%d rounds to %d', (value, expected) => {
    expect(round_half_up(value)).toBe(expected);
  });
});

describe('counts_as_true', () => {
  test.each<[unknown, boolean]>([
    [undefined, false],
    [null, false],
    [false, false],
    [0, false],
    [-0, false],
    ['', false],
    [' ', true],
    ['0', true],
    ['false', true],
    [-1, true],
    [true, true],
    [[], true],
    [{}, true],
  ])('%j counts as %s', (value, expected) => {
    expect(counts_as_true(value)).toBe(expected);
  });
});
