import { now_text } from '../model/clock';
import { own_member } from '../model/members';
import { storage_form, type ProductRecord } from '../model/product';
import { ITEMS_PER_STEP, run_at_once, type Steps } from '../tasks/short_tasks';

export const NOT_TEXT_MESSAGE = '本地商品库中有商品的条码、产品编号或 SKU 不是文本，无法与导入的商品比对，本次没有导入。';

function text_member(record: ProductRecord, key: 'barcode' | 'product_number' | 'sku'): string {
  const value = own_member(record, key);
  if (typeof value !== 'string') throw new Error(NOT_TEXT_MESSAGE);
  return value;
}

/** The text by which an imported row finds its product: barcode digits, else product number, else SKU, else id. */
export function identity_key(record: ProductRecord): string {
  const barcode = text_member(record, 'barcode');
  const product_number = text_member(record, 'product_number');
  const sku = text_member(record, 'sku');
  const digits = barcode.trim().replace(/[^0-9]/g, '');
  if (digits !== '') return `barcode:${digits}`;
  const number = product_number.trim().toLowerCase();
  if (number !== '') return `number:${number}`;
  const sku_key = sku.trim().toLowerCase();
  if (sku_key !== '') return `sku:${sku_key}`;
  const id: unknown = record.id;
  return `id:${typeof id === 'string' ? id : storage_form(id)}`;
}

type Place = { list: 'added' | 'library'; index: number };

/**
 * Folds imported records into the library: each overwrites the first record with its identity key (keeping that
 * record's id and place) or goes to the front, and becomes queued. Records placed earlier in the same import are
 * found by later ones. Overwriting never changes a record's key, so one index built up front stays true; it only
 * covers the library up to its first record that cannot be compared, since a search never gets past that one.
 * The work offers a pause every few hundred records (see `run_in_short_tasks`); it changes nothing outside itself.
 */
export function* merging(library: ProductRecord[], imported: ProductRecord[]): Steps<ProductRecord[]> {
  const working = library.slice();
  const added: ProductRecord[] = [];
  const places = new Map<string, Place>();
  let unreadable_from = working.length;
  for (let i = 0; i < working.length; i += 1) {
    if (i % ITEMS_PER_STEP === 0) yield;
    let key: string;
    try {
      key = identity_key(working[i]);
    } catch {
      unreadable_from = i;
      break;
    }
    if (!places.has(key)) places.set(key, { list: 'library', index: i });
  }

  for (let i = 0; i < imported.length; i += 1) {
    if (i % ITEMS_PER_STEP === 0) yield;
    const record = imported[i];
    const key = identity_key(record);
    const place = places.get(key);
    if (place === undefined) {
      if (unreadable_from < working.length) throw new Error(NOT_TEXT_MESSAGE);
      places.set(key, { list: 'added', index: added.length });
      // A record already queued is taken as it is, with the storage form the import may have made of it.
      added.push(record.sync_status === 'queued' ? record : { ...record, sync_status: 'queued' });
      continue;
    }
    const list = place.list === 'added' ? added : working;
    const found = list[place.index];
    // Spreading copies members as plain data (a stored "__proto__" member stays a member) and keeps every
    // member's place: the found record's order, then members that only the imported record has.
    list[place.index] = { ...found, ...record, id: found.id, sync_status: 'queued', updated_at: now_text() };
  }
  return [...added.reverse(), ...working];
}

/** The whole merge at once: the screen runs `merging` in short tasks instead; tests and the probe page call this. */
export function merge_imported(library: ProductRecord[], imported: ProductRecord[]): ProductRecord[] {
  return run_at_once(merging(library, imported));
}
