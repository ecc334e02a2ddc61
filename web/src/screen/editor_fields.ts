import type { PriceTier, ProductRecord } from '../model/product';
import { round_half_up } from '../model/numbers';
import { box_number } from './number_box';

export type FieldPatch = Partial<ProductRecord>;

export interface EditorField {
  caption: string;
  member: keyof ProductRecord & string;
  type: 'text' | 'number' | 'date';
  placeholder?: string;
  min?: string;
  step?: string;
  /** The members that a change of the box's text sets. */
  patch(text: string): FieldPatch;
}

const count = (text: string) => round_half_up(box_number(text));
const count_from_one = (text: string) => Math.max(1, count(text));

function text_field(caption: string, member: EditorField['member'], placeholder: string): EditorField {
  return { caption, member, type: 'text', placeholder, patch: (text) => ({ [member]: text }) };
}

function number_field(
  caption: string,
  member: EditorField['member'],
  read: (text: string) => number,
  attributes: { min?: string; step?: string },
): EditorField {
  return { caption, member, type: 'number', ...attributes, patch: (text) => ({ [member]: read(text) }) };
}

/** The editor's field grid, in screen order (two columns, so neighbours pair up row by row). */
export const EDITOR_FIELDS: readonly EditorField[] = [
  text_field('条码', 'barcode', '8430000000012'),
  {
    caption: '产品编号',
    member: 'product_number',
    type: 'text',
    placeholder: 'TOOL-PLIERS-3',
    // The SKU has no box of its own: it follows the product number.
    patch: (text) => ({ product_number: text, sku: text }),
  },
  text_field('商品名称', 'name', '家用钳子三件套'),
  text_field('西语名称', 'spanish_name', 'Juego de alicates 3 piezas'),
  number_field('零售价', 'retail_price', box_number, { step: '0.01' }),
  number_field('成本价', 'cost_price', box_number, { step: '0.01' }),
  number_field('拼单基础价', 'base_price', box_number, { min: '0', step: '0.01' }),
  // Rounded but not clamped: a negative stock stays in the editor until Save stores it as 0.
  number_field('库存数量', 'stock', count, { min: '0' }),
  text_field('箱规 / 包装', 'case_pack', '48套/箱'),
  number_field('最小起订量', 'moq', count_from_one, { min: '1' }),
  number_field('采购池目标', 'target_quantity', count_from_one, { min: '1' }),
  { caption: '采购池截止日期', member: 'deadline', type: 'date', patch: (text) => ({ deadline: text }) },
  number_field('普通折扣 %', 'discount_percent', box_number, { min: '0', step: '0.1' }),
  number_field('预付折扣 %', 'prepayment_discount_percent', box_number, { min: '0', step: '0.1' }),
];

export type TierMember = keyof PriceTier;

function tier_value(member: TierMember, text: string): number {
  return member === 'min_quantity' ? count_from_one(text) : box_number(text);
}

/** The tier at `position` rebuilt from its two members (defaults for absent ones), with one of them edited. */
export function edit_tier(tiers: readonly PriceTier[], position: number, member: TierMember, text: string): PriceTier[] {
  return tiers.map((tier, index) => {
    if (index !== position) return tier;
    const rebuilt: PriceTier = { min_quantity: tier?.min_quantity ?? 1, unit_price: tier?.unit_price ?? 0 };
    rebuilt[member] = tier_value(member, text);
    return rebuilt;
  });
}

export function remove_tier(tiers: readonly PriceTier[], position: number): PriceTier[] {
  return tiers.filter((_, index) => index !== position);
}

export function add_tier(tiers: readonly PriceTier[]): PriceTier[] {
  return [...tiers, { min_quantity: 100, unit_price: 0 }];
}
