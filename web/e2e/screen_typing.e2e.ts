import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launch_browser } from './support/browser';
import { E2E_DIST } from './support/page_build';
import { serve_folder, type StaticServer } from './support/static_server';
import { field_box, open_screen } from './support/screen_page';

let browser: Browser;
let site: StaticServer;
let page: Page;

beforeAll(async () => {
  [browser, site] = await Promise.all([launch_browser(), serve_folder(E2E_DIST)]);
  page = await open_screen(browser, site.origin, { library: [{ id: 'a', name: '键入', base_price: 1, stock: 5 }] });
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});

/** Types key by key, as a user does, and reads the box after each key. */
async function type_keys(caption: string, keys: string[]): Promise<string[]> {
  const box = field_box(page, caption);
  await box.click();
  await box.press('Control+A');
  const shown: string[] = [];
  for (const key of keys) {
    await box.press(key);
    shown.push(await box.inputValue());
  }
  return shown;
}

test.each<[string, string[], string[]]>([
  ['拼单基础价', ['Backspace', '2', '.', '5', '0'], ['0', '02', '02.', '02.5', '02.50']],
  ['零售价', ['1', '2', '.', '3', '4', '5'], ['1', '12', '12.', '12.3', '12.34', '12.345']],
  ['零售价', ['1', '2', ',', '5', '0'], ['1', '12', '12,', '12,5', '12,50']],
  ['成本价', ['1', ',', '2', ',', '3'], ['1', '1,', '1,2', '1,2,', '1,2,3']],
  ['库存数量', ['2', '.', '5'], ['2', '2.', '3']],
  ['最小起订量', ['0'], ['1']],
  ['最小起订量', ['5', 'ArrowUp', 'ArrowDown', 'ArrowDown'], ['5', '6', '5', '4']],
])('typing into %s key by key', async (caption, keys, shown) => {
  expect(await type_keys(caption, keys)).toEqual(shown);
});

test('the editor heading and the preview follow the boxes at every keystroke', async () => {
  const name = field_box(page, '商品名称');
  await name.fill('');
  expect(await page.locator('.editor-panel h2').textContent()).toBe('新增商品');
  await name.pressSequentially('钳子');
  expect(await page.locator('.editor-panel h2').textContent()).toBe('钳子');
  await field_box(page, '线上图片 URL').pressSequentially('https://x');
  expect(await page.locator('.image-preview img').getAttribute('src')).toBe('https://x');
});
