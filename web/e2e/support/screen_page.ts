import type { Browser, Page } from 'playwright-core';
import ExcelJS from 'exceljs';

export const LIBRARY_KEY = 'quorvix:merchant:products';

export interface ScreenOptions {
  width?: number;
  height?: number;
  /** Records stored before the screen starts. */
  library?: unknown[];
}

/** Opens the built screen in a fresh context; a given library is stored first and the page reloaded onto it. */
export async function open_screen(browser: Browser, origin: string, options: ScreenOptions = {}): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: options.width ?? 1280, height: options.height ?? 820 } });
  const page = await context.newPage();
  await page.goto(origin + '/');
  await page.locator('.app-shell').waitFor();
  if (options.library) {
    await page.evaluate(([key, text]) => localStorage.setItem(key, text), [LIBRARY_KEY, JSON.stringify(options.library)]);
    await page.reload();
    await page.locator('.app-shell').waitFor();
  }
  return page;
}

export function stored_library(page: Page): Promise<Record<string, unknown>[]> {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]'), LIBRARY_KEY);
}

export const status_text = (page: Page) => page.locator('.status-panel > p').textContent();
export const row_names = (page: Page) => page.locator('.product-row strong').allTextContents();

/** The box of a labelled field, found by its caption. */
export function field_box(page: Page, caption: string) {
  return page.locator('label.field', { has: page.locator(`span:text-is("${caption}")`) }).locator('input, textarea');
}

/** A workbook of the given rows, the first row its headers. */
export async function workbook_bytes(rows: unknown[][]): Promise<Buffer> {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('商品');
  for (const row of rows) sheet.addRow(row);
  return Buffer.from(await book.xlsx.writeBuffer());
}

/** A 2×2 PNG, enough for the web view to draw a picture. */
export const PNG_BYTES = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);
