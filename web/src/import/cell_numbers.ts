import type { PriceTier } from '../model/product';
import { round_half_up } from '../model/numbers';

const DECIMAL = /^-?(?:\d+\.?\d*|\.\d+)$/;
/** Most cells already hold a plain decimal; they need no cleaning. */
const PLAIN = /^-?\d+(?:\.\d+)?$/;

/**
 * Reads a price or count as people type it into a sheet: the first comma is a decimal mark, every character other
 * than ASCII digits, points and hyphen-minus is dropped, and whatever is then not a plain decimal reads 0.
 */
export function parse_cell_number(text: string): number {
  const kept = PLAIN.test(text) ? text : text.replace(',', '.').replace(/[^0-9.-]/g, '');
  if (!DECIMAL.test(kept)) return 0;
  const value = Number(kept);
  return Number.isFinite(value) ? value : 0;
}

const TIER_SEPARATORS = /[\n;,，；]+/;
const QUANTITY_PRICE = /[=:：]/;

/** "100=2.5;300=2.2" → tiers in the text's order; a comma always separates tiers, never decimals. */
export function parse_tier_text(text: string): PriceTier[] {
  const tiers: PriceTier[] = [];
  for (const raw of text.split(TIER_SEPARATORS)) {
    const piece = raw.trim();
    if (piece === '') continue;
    const [quantity, price = ''] = piece.split(QUANTITY_PRICE);
    tiers.push({
      min_quantity: Math.max(1, round_half_up(parse_cell_number(quantity))),
      unit_price: parse_cell_number(price),
    });
  }
  return tiers;
}
