import type { PriceTier, ProductRecord } from '../model/product';
import { counts_as_true } from '../model/truth';

/** One product as the supplier service receives it; members in the order the service expects. */
export interface SyncPayloadItem {
  client_product_id: string;
  barcode: string | null;
  product_number: string | null;
  sku: string | null;
  name: string;
  spanish_name: string | null;
  image_url: string | null;
  description: string | null;
  case_pack: string | null;
  moq: number;
  stock: number;
  base_price: number;
  retail_price: number | null;
  cost_price: number | null;
  discount_percent: number | null;
  prepayment_discount_percent: number | null;
  target_quantity: number;
  deadline: string | null;
  price_tiers: PriceTier[];
}

function value_or_null<T>(value: T): T | null {
  return counts_as_true(value) ? value : null;
}

/** A record the sync sends: it has a name (spaces count) and a base price above zero, whatever its status. */
export function is_sendable(record: ProductRecord): boolean {
  return counts_as_true(record.name) && record.base_price > 0;
}

/** The service's shape of a record. Local-only members (the image data, the sync bookkeeping, extras) never leave. */
export function to_sync_item(record: ProductRecord): SyncPayloadItem {
  return {
    client_product_id: record.id,
    barcode: value_or_null(record.barcode),
    product_number: value_or_null(record.product_number),
    sku: [record.sku, record.product_number, record.barcode].find(counts_as_true) ?? null,
    name: record.name,
    spanish_name: value_or_null(record.spanish_name),
    image_url: value_or_null(record.image_url),
    description: value_or_null(record.description),
    case_pack: value_or_null(record.case_pack),
    moq: record.moq,
    stock: record.stock,
    base_price: record.base_price,
    retail_price: value_or_null(record.retail_price),
    cost_price: value_or_null(record.cost_price),
    discount_percent: value_or_null(record.discount_percent),
    prepayment_discount_percent: value_or_null(record.prepayment_discount_percent),
    target_quantity: record.target_quantity,
    deadline: value_or_null(record.deadline),
    price_tiers: record.price_tiers
      .filter((tier) => tier.unit_price > 0)
      .map((tier) => ({ min_quantity: tier.min_quantity, unit_price: tier.unit_price })),
  };
}
