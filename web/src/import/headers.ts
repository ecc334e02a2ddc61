import type { ProductRecord } from '../model/product';

export type HeaderKind = 'text' | 'number' | 'tiers';

export interface HeaderAlias {
  target: keyof ProductRecord | 'tiers';
  kind: HeaderKind;
}

function text(target: keyof ProductRecord): HeaderAlias {
  return { target, kind: 'text' };
}

function number(target: keyof ProductRecord): HeaderAlias {
  return { target, kind: 'number' };
}

const TIERS: HeaderAlias = { target: 'tiers', kind: 'tiers' };

/** Normalised column name → the record member (or the tier text) that the column fills. */
export const HeaderAliasTable: ReadonlyMap<string, HeaderAlias> = new Map([
  ['barcode', text('barcode')],
  ['条码', text('barcode')],
  ['ean', text('barcode')],
  ['sku', text('sku')],
  ['编号', text('product_number')],
  ['产品编号', text('product_number')],
  ['商品编号', text('product_number')],
  ['产品名', text('name')],
  ['产品名称', text('name')],
  ['商品名称', text('name')],
  ['名称', text('name')],
  ['name', text('name')],
  ['西语名', text('spanish_name')],
  ['西语名称', text('spanish_name')],
  ['零售价', number('retail_price')],
  ['成本价', number('cost_price')],
  ['价格', number('base_price')],
  ['基础价', number('base_price')],
  ['拼单基础价', number('base_price')],
  ['库存', number('stock')],
  ['数量', number('stock')],
  ['箱规', text('case_pack')],
  ['包装规格', text('case_pack')],
  ['最小起订量', number('moq')],
  ['起订量', number('moq')],
  ['目标数量', number('target_quantity')],
  ['截止日期', text('deadline')],
  ['描述', text('description')],
  ['图片', text('image_url')],
  ['图片url', text('image_url')],
  ['阶梯价格', TIERS],
  ['按量价格', TIERS],
]);

/** White space is dropped everywhere (so 产品 名称 matches 产品名称), then the text is lower-cased. */
export function normalize_header(header: string): string {
  return header.replace(/\s/g, '').toLowerCase();
}

export function lookup_header(header: string): HeaderAlias | undefined {
  return HeaderAliasTable.get(normalize_header(header));
}
