import { describe, expect, test } from 'vitest';
import { parse_cell_number, parse_tier_text } from '../../src/import/cell_numbers';

describe('parse_cell_number', () => {
  test.each([
    ['12,5', 12.5],
    ['€ 12,50', 12.5],
    ['12 件', 12],
    ['1 000', 1000],
    ['1.234,56', 0],
    ['1,234,567', 1.234567],
    ['1e3', 13],
    ['1e+21', 121],
    ['1.5e-7', 0],
    ['\u22125', 5],
    ['-5', -5],
    ['5-', 0],
    ['2024-01-31', 0],
    ['0x10', 10],
    ['', 0],
    ['true', 0],
    ['5.', 5],
    ['.5', 0.5],
    ['-.5', -0.5],
    ['007', 7],
    ['.', 0],
    ['-', 0],
    ['--5', 0],
    ['9'.repeat(400), 0],
  ])('%j reads %d', (text, expected) => {
    expect(parse_cell_number(text)).toBe(expected);
  });
});

describe('parse_tier_text', () => {
  const tiers = (...pairs: [number, number][]) => pairs.map(([min_quantity, unit_price]) => ({ min_quantity, unit_price }));
  test.each([
    ['100=2.5;300=2.2', tiers([100, 2.5], [300, 2.2])],
    ['100:2.5\n300：2.2', tiers([100, 2.5], [300, 2.2])],
    ['300=2；100=3', tiers([300, 2], [100, 3])],
    ['100=1,5', tiers([100, 1], [5, 0])],
    ['100件=€2.5', tiers([100, 2.5])],
    ['100', tiers([100, 0])],
    ['=5', tiers([1, 5])],
    ['0=1', tiers([1, 1])],
    ['2.5=1', tiers([3, 1])],
    ['1.5=1，0.5=2', tiers([2, 1], [1, 2])],
    ['100=2=3', tiers([100, 2])],
    ['100=-2', tiers([100, -2])],
    [';;', []],
    [' 100=2 ;\n\n; 100=2 ', tiers([100, 2], [100, 2])],
    ['100=2\r300=1', tiers([100, 2300])],
  ])('%j', (text, expected) => {
    expect(parse_tier_text(text)).toEqual(expected);
  });
});
