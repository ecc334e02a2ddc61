import { storage_form, type ProductRecord } from './product';

// Records are never changed in place, so each one's storage form is made once and reused by later saves.
const record_texts = new WeakMap<ProductRecord, string>();

/** The record's storage form, `storage_form(record)`. */
export function record_text(record: ProductRecord): string {
  let text = record_texts.get(record);
  if (text === undefined) {
    text = storage_form(record);
    record_texts.set(record, text);
  }
  return text;
}

/**
 * Takes a record's storage form made elsewhere: the import's workers make it beside each record, off the page's
 * thread. The text must be `storage_form` of that very record.
 */
export function known_record_text(record: ProductRecord, text: string): void {
  record_texts.set(record, text);
}
