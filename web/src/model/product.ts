import { now_text } from './clock';
import { has_member, is_json_object, own_member, set_member, with_members, type JsonObject } from './members';
import { round_half_up, to_number } from './numbers';
import { counts_as_true } from './truth';

export type SyncStatus = 'draft' | 'queued' | 'synced' | 'error';

export const SYNC_STATUS_LABELS: Readonly<Record<SyncStatus, string>> = {
  draft: '本地草稿',
  queued: '待同步',
  synced: '已同步',
  error: '同步错误',
};

/** The label shown for a status; a stored value outside the four has none (the empty text). */
export function sync_status_label(status: unknown): string {
  return typeof status === 'string' && Object.prototype.hasOwnProperty.call(SYNC_STATUS_LABELS, status)
    ? SYNC_STATUS_LABELS[status as SyncStatus]
    : '';
}

export interface PriceTier {
  min_quantity: number;
  unit_price: number;
}

/**
 * One product of the library. Records the page makes hold texts in the text members; a record read from storage
 * holds whatever was stored there, and keeps members beyond these after `synced_at`.
 */
export interface ProductRecord {
  id: string;
  barcode: string;
  product_number: string;
  sku: string;
  name: string;
  spanish_name: string;
  image_url: string;
  image_data_url: string;
  image_file_name: string;
  description: string;
  case_pack: string;
  moq: number;
  stock: number;
  base_price: number;
  retail_price: number;
  cost_price: number;
  discount_percent: number;
  prepayment_discount_percent: number;
  target_quantity: number;
  deadline: string;
  price_tiers: PriceTier[];
  sync_status: SyncStatus | string;
  sync_message: string;
  updated_at: string;
  synced_at: string;
  [extra: string]: unknown;
}

export class UnreadableRecordError extends Error {}

function default_tiers(): PriceTier[] {
  return [
    { min_quantity: 100, unit_price: 0 },
    { min_quantity: 300, unit_price: 0 },
    { min_quantity: 600, unit_price: 0 },
  ];
}

/** The blank record's members in their order, with the given id, time and tiers. */
function blank_record(id: string, updated_at: string, price_tiers: PriceTier[]): ProductRecord {
  return {
    id,
    barcode: '',
    product_number: '',
    sku: '',
    name: '',
    spanish_name: '',
    image_url: '',
    image_data_url: '',
    image_file_name: '',
    description: '',
    case_pack: '',
    moq: 1,
    stock: 0,
    base_price: 0,
    retail_price: 0,
    cost_price: 0,
    discount_percent: 0,
    prepayment_discount_percent: 0,
    target_quantity: 100,
    deadline: '',
    price_tiers,
    sync_status: 'draft',
    sync_message: '',
    updated_at,
    synced_at: '',
  };
}

export function blank_product(): ProductRecord {
  return blank_record(crypto.randomUUID(), now_text(), default_tiers());
}

function normalize_tier(tier: unknown): PriceTier {
  if (tier === null || tier === undefined) throw new UnreadableRecordError('价格档位无法读取。');
  const source = is_json_object(tier) ? tier : {};
  return {
    min_quantity: Math.max(1, round_half_up(to_number(own_member(source, 'min_quantity')))),
    unit_price: to_number(own_member(source, 'unit_price')),
  };
}

function normalize_tiers(tiers: unknown): PriceTier[] {
  if (tiers === undefined || tiers === null) return default_tiers();
  if (!Array.isArray(tiers)) throw new UnreadableRecordError('价格档位无法读取。');
  return tiers.map(normalize_tier);
}

/**
 * Brings any JSON value to the record's invariants. Members keep the blank record's order; extra members follow
 * `synced_at` in the value's order. Null, a `price_tiers` that is not a list, or a null tier cannot be read.
 */
export function normalize_product(value: unknown): ProductRecord {
  if (value === null || value === undefined) throw new UnreadableRecordError('商品记录无法读取。');
  const source: JsonObject = is_json_object(value) ? value : {};
  // A stored library has thousands of records: the id is drawn only for a value that has none, and the time and tiers
  // below replace whatever stands in for them here.
  const record: JsonObject = blank_record(has_member(source, 'id') ? '' : crypto.randomUUID(), '', []);
  for (const key of Object.keys(source)) {
    if (has_member(record, key)) record[key] = source[key];
    else set_member(record, key, source[key]);
  }

  const read = (key: string) => own_member(source, key);
  const target = to_number(read('target_quantity'));
  record.moq = Math.max(1, round_half_up(to_number(read('moq'))));
  record.stock = Math.max(0, round_half_up(to_number(read('stock'))));
  for (const key of ['base_price', 'retail_price', 'cost_price', 'discount_percent', 'prepayment_discount_percent']) {
    record[key] = to_number(read(key));
  }
  record.target_quantity = target === 0 ? 100 : Math.max(1, round_half_up(target));
  record.price_tiers = normalize_tiers(read('price_tiers'));
  const updated = read('updated_at');
  record.updated_at = counts_as_true(updated) ? updated : now_text();
  return record as ProductRecord;
}

const MEMBER_ORDER: readonly string[] = Object.keys(blank_record('', '', []));

/** A whole number of at least `least`, as `Math.max(least, Math.round(…))` leaves it. */
function is_count(value: unknown, least: number): boolean {
  return typeof value === 'number' && Number.isInteger(value) && value >= least && !Object.is(value, -0);
}

function is_finite_number(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value);
}

function is_normal_tier(tier: unknown): boolean {
  if (!is_json_object(tier)) return false;
  const keys = Object.keys(tier);
  return (
    keys.length === 2 &&
    keys[0] === 'min_quantity' &&
    keys[1] === 'unit_price' &&
    is_count(tier.min_quantity, 1) &&
    is_finite_number(tier.unit_price)
  );
}

/** True when `normalize_product` would give a record equal to the value, with its members in the same order. */
function is_normal_record(value: JsonObject): boolean {
  const keys = Object.keys(value);
  if (keys.length < MEMBER_ORDER.length) return false;
  for (let i = 0; i < MEMBER_ORDER.length; i += 1) if (keys[i] !== MEMBER_ORDER[i]) return false;
  const tiers = value.price_tiers;
  return (
    is_count(value.moq, 1) &&
    is_count(value.stock, 0) &&
    is_count(value.target_quantity, 1) &&
    is_finite_number(value.base_price) &&
    is_finite_number(value.retail_price) &&
    is_finite_number(value.cost_price) &&
    is_finite_number(value.discount_percent) &&
    is_finite_number(value.prepayment_discount_percent) &&
    Array.isArray(tiers) &&
    tiers.every(is_normal_tier) &&
    counts_as_true(value.updated_at)
  );
}

/**
 * A value read from storage as a record: the value itself when it already holds the record's invariants, as every
 * record this page stores does, which spares a copy of each record of a large library at start; else
 * `normalize_product(value)`. The value must be the caller's own, as a fresh `JSON.parse` result is.
 */
export function stored_product(value: unknown): ProductRecord {
  return is_json_object(value) && is_normal_record(value) ? (value as ProductRecord) : normalize_product(value);
}

/** A copy of a record with a change laid over it: a synced record becomes queued, and `updated_at` is now. */
export function edited_record(record: ProductRecord, patch: Partial<ProductRecord> = {}): ProductRecord {
  return with_members(record, {
    ...patch,
    sync_status: record.sync_status === 'synced' ? 'queued' : record.sync_status,
    updated_at: now_text(),
  });
}

/** Compact JSON: members in their order, non-ASCII as itself, shortest numbers, negative zero as 0. */
export function storage_form(value: unknown): string {
  return JSON.stringify(value);
}
