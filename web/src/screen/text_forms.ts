import { storage_form, sync_status_label } from '../model/product';

/** What a text box shows for a member: texts as stored; a stored value of another kind as its JSON text. */
export function shown_text(value: unknown): string {
  switch (typeof value) {
    case 'string':
      return value;
    case 'undefined':
      return '';
    case 'object':
      return value === null ? '' : storage_form(value);
    default:
      return String(value);
  }
}

/** The first ten characters of a stored time text, or 未设置 when there is none. */
export function date_display(value: unknown): string {
  const text = typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
  return text === '' ? '未设置' : text.slice(0, 10);
}

const DATE_TEXT = /^\d{4}-\d{2}-\d{2}$/;

/** The date box shows a deadline only when it is a YYYY-MM-DD text. */
export function date_box_text(value: unknown): string {
  return typeof value === 'string' && DATE_TEXT.test(value) ? value : '';
}

interface CodedRecord {
  barcode: unknown;
  product_number: unknown;
  sku: unknown;
  sync_status: unknown;
}

/** A product row's second line: its first code as stored (or 无编号), a middle dot, its status label. */
export function code_line(record: CodedRecord): string {
  const code = [record.barcode, record.product_number, record.sku].map(shown_text).find((text) => text !== '');
  return `${code ?? '无编号'} · ${sync_status_label(record.sync_status)}`;
}
