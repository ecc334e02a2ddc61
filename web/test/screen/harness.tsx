import { act, fireEvent, render, screen } from '@testing-library/react';
import { blank_product, normalize_product, type ProductRecord } from '../../src/model/product';
import { window_secret_store } from '../../src/native/secret_store';
import type { RoomCheck, SecretStore } from '../../src/model/ports';
import { WorkbenchScreen } from '../../src/screen/WorkbenchScreen';
import { load_library } from '../../src/model/library_store';
import { load_session, type SupplierSession } from '../../src/model/session_store';

export const LIBRARY_KEY = 'quorvix:merchant:products';

export function product(members: Partial<ProductRecord>): ProductRecord {
  return normalize_product({ ...blank_product(), ...members });
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** Lets pending promise callbacks run and React apply what they set. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
}

export function draw(
  library: ProductRecord[] = [],
  session: SupplierSession | null = null,
  store: SecretStore = window_secret_store(),
  room: RoomCheck | null = null,
) {
  return render(<WorkbenchScreen start={{ library, session, token: null, store, room, notice: null }} />);
}

/** Draws the screen as the page starts it: library and sign-in from local storage, the token from `store` when it answers. */
export function draw_stored(store: SecretStore) {
  const start = { library: load_library(), ...load_session(store), store, notice: null };
  return render(<WorkbenchScreen start={start} />);
}

export function stored_library(): ProductRecord[] {
  return JSON.parse(localStorage.getItem(LIBRARY_KEY) ?? '[]') as ProductRecord[];
}

export const ui = {
  message: () => document.querySelector('.status-panel > p')?.textContent,
  rows: () => [...document.querySelectorAll<HTMLButtonElement>('.product-row')],
  row_names: () => ui.rows().map((row) => row.querySelector('strong')?.textContent),
  active_name: () => document.querySelector('.product-row.active strong')?.textContent ?? null,
  heading: () => document.querySelector('.editor-panel h2')?.textContent,
  box: (caption: string) =>
    screen.getByText(caption, { selector: '.field > span' }).parentElement!.querySelector('input, textarea') as HTMLInputElement,
  fact: (caption: string) => screen.getByText(caption, { selector: 'dt' }).nextElementSibling?.textContent,
  type_tier: (index: number, text: string) => fireEvent.change(ui.tier_boxes()[index], { target: { value: text } }),
  remove_tier: (row: number) => fireEvent.click(document.querySelectorAll('.tier-row button')[row]),
  tier_boxes: () => [...document.querySelectorAll<HTMLInputElement>('.tier-row input')],
  click: (text: string) => fireEvent.click(screen.getByText(text, { selector: 'button, button *' }).closest('button')!),
  click_row: (name: string) => fireEvent.click(ui.rows().find((row) => row.querySelector('strong')?.textContent === name)!),
  type: (caption: string, text: string) => fireEvent.change(ui.box(caption), { target: { value: text } }),
  new_product: () => fireEvent.click(document.querySelector('.icon-button')!),
  save: () => ui.click('保存本地'),
  remove: () => ui.click('删除'),
  sync: () => fireEvent.click(document.querySelector('.primary-action')!),
  choose: (accept: string, file: File) =>
    fireEvent.change(document.querySelector(`input[type=file][accept="${accept}"]`)!, { target: { files: [file] } }),
};
