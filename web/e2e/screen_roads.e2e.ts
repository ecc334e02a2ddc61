import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { SYNC_PATH, LOGIN_PATH, stub_supplier_for_tests } from '../../testkit/stub_supplier.mjs';
import { launch_browser } from './support/browser';
import { E2E_DIST, STUB_PORT } from './support/page_build';
import { serve_folder, type StaticServer } from './support/static_server';
import { field_box, open_screen, PNG_BYTES, row_names, status_text, stored_library, workbook_bytes } from './support/screen_page';

let browser: Browser;
let site: StaticServer;
let page: Page;

const stub = stub_supplier_for_tests({ before: beforeAll, after: afterAll, before_each: beforeEach }, { port: STUB_PORT });
beforeAll(async () => {
  [browser, site] = await Promise.all([launch_browser(), serve_folder(E2E_DIST)]);
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});
beforeEach(async () => {
  await page?.context().close();
});

const click = (text: string) => page.locator('button', { hasText: text }).click();

async function sign_in(email = 'shop@example.com', password = 'pw') {
  await page.locator('input[type=email]').fill(email);
  await page.locator('input[type=password]').fill(password);
  await page.locator('.login-form button[type=submit]').click();
}

describe('main roads', () => {
  test('new, save, edit, delete', async () => {
    page = await open_screen(browser, site.origin);
    expect(await status_text(page)).toBe('本地商品库已准备好。');
    expect(await page.locator('.empty-state p').textContent()).toBe('还没有本地商品');

    await page.locator('.icon-button').click();
    expect(await status_text(page)).toBe('正在编辑一个新的本地商品。');
    await field_box(page, '商品名称').fill('家用钳子三件套');
    await field_box(page, '条码').fill('8430000000012');
    await field_box(page, '拼单基础价').fill('2.50');
    await field_box(page, '库存数量').fill('4');
    expect(await field_box(page, '拼单基础价').inputValue()).toBe('2.50');
    await click('保存本地');
    expect(await status_text(page)).toBe('已保存本地商品：家用钳子三件套');
    expect(await row_names(page)).toEqual(['家用钳子三件套']);
    expect(await page.locator('.product-row.active small').textContent()).toBe('8430000000012 · 本地草稿');
    expect(await page.locator('.product-row b').textContent()).toBe('2,50\u00a0€');
    expect(await page.locator('.metric-grid strong').allTextContents()).toEqual(['1', '1', '1', '10,00\u00a0€']);

    await field_box(page, '拼单基础价').fill('');
    expect(await field_box(page, '拼单基础价').inputValue()).toBe('0');
    await field_box(page, '最小起订量').fill('0');
    expect(await field_box(page, '最小起订量').inputValue()).toBe('1');
    await field_box(page, '商品名称').fill('钳子');
    expect(await page.locator('.editor-panel h2').textContent()).toBe('钳子');
    await click('保存本地');
    expect((await stored_library(page))[0]).toMatchObject({ name: '钳子', base_price: 0, moq: 1, sync_status: 'draft' });

    await page.locator('button.danger').click();
    expect(await status_text(page)).toBe('已删除本地商品。');
    expect(await stored_library(page)).toEqual([]);
    expect(await page.locator('.editor-panel h2').textContent()).toBe('新增商品');
  });

  test('import a workbook and a CSV file, the same file twice', async () => {
    page = await open_screen(browser, site.origin);
    const chooser = page.locator('input[type=file][accept=".xlsx,.csv"]');
    const book = await workbook_bytes([
      ['条码', '商品名称', '拼单基础价', '库存数量'],
      ['8430000000012', '钳子', 3.5, 10],
      ['8430000000029', '锤子', 7, 2],
      ['', '', 1, 1],
    ]);
    await chooser.setInputFiles({ name: '货品.xlsx', mimeType: 'application/octet-stream', buffer: book });
    await expect.poll(() => status_text(page)).toBe('已从 货品.xlsx 导入 2 个商品。');
    expect(await row_names(page)).toEqual(['锤子', '钳子']);
    expect(await page.locator('.product-row.active strong').textContent()).toBe('锤子');

    const csv = Buffer.from('条码,商品名称,拼单基础价\n8430000000012,钳子新版,4\n8430000000036,扳手,9\n');
    await chooser.setInputFiles({ name: 'more.CSV', mimeType: 'text/csv', buffer: csv });
    await expect.poll(() => status_text(page)).toBe('已从 more.CSV 导入 2 个商品。');
    expect(await row_names(page)).toEqual(['扳手', '锤子', '钳子新版']);
    expect(await chooser.inputValue()).toBe('');
    // The same file again gives the same message; its end shows in the stored records' new times.
    const times = async () => (await stored_library(page)).map((record) => record.updated_at);
    const before = await times();
    await chooser.setInputFiles({ name: 'more.CSV', mimeType: 'text/csv', buffer: csv });
    await expect.poll(async () => (await times())[0]).not.toBe(before[0]);
    expect((await stored_library(page)).map((record) => record.sync_status)).toEqual(['queued', 'queued', 'queued']);

    await chooser.setInputFiles({ name: 'broken.xlsx', mimeType: 'application/octet-stream', buffer: Buffer.from('not a zip') });
    await expect.poll(() => status_text(page)).not.toBe('已从 more.CSV 导入 2 个商品。');
    expect(await row_names(page)).toEqual(['扳手', '锤子', '钳子新版']);
  });

  test('choose an image: preview, file note, saved inside the record', async () => {
    page = await open_screen(browser, site.origin, { library: [{ id: 'a', name: '图片商品' }] });
    await page.locator('input[type=file][accept="image/*"]').setInputFiles({ name: 'photo.png', mimeType: 'image/png', buffer: PNG_BYTES });
    await expect.poll(() => status_text(page)).toBe('已选择商品图片：photo.png');
    expect(await page.locator('.image-preview img').getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    expect(await page.locator('.image-preview img').getAttribute('alt')).toBe('图片商品');
    expect(await page.locator('.file-note').textContent()).toBe('本地图片：photo.png');
    expect(await page.locator('.image-preview img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(2);
    await click('保存本地');
    expect((await stored_library(page))[0]).toMatchObject({ image_file_name: 'photo.png' });
  });

  test('sign in, sync, sign out against the supplier service', async () => {
    page = await open_screen(browser, site.origin, {
      library: [
        { id: 'a', name: '钳子', base_price: 3, sync_status: 'queued' },
        { id: 'b', name: '无价', base_price: 0, sync_status: 'queued' },
      ],
    });
    await click('同步全部');
    expect(await status_text(page)).toBe('请先登录供应商账号。');
    expect(stub.requests).toEqual([]);

    await page.locator('input[type=email]').fill('not-an-email');
    await page.locator('.login-form button[type=submit]').click();
    expect(await page.locator('input[type=email]').evaluate((box: HTMLInputElement) => box.validity.valid)).toBe(false);
    expect(stub.requests).toEqual([]);

    const session = { email: 'shop@example.com', access_token: 'stub-token-1', expires_at: '2030-01-01T00:00:00Z' };
    stub.script(LOGIN_PATH, { delay_ms: 300, body: { ok: true, session } });
    await sign_in();
    expect(await page.locator('.login-form button').textContent()).toBe('登录中');
    expect(await page.locator('.login-form button').isDisabled()).toBe(true);
    await page.locator('input[type=password]').press('Enter');
    await page.locator('.session-box').waitFor();
    expect(await status_text(page)).toBe('已登录供应商账号：shop@example.com（未能保存到系统密钥库，本次登录仅在当前窗口有效。）');
    expect(await page.locator('.session-box span').textContent()).toBe('令牌到期：2030-01-01T00:00:00Z');
    expect(stub.requests.map((request) => request.body)).toEqual([{ email: 'shop@example.com', password: 'pw' }]);

    stub.script(SYNC_PATH, { delay_ms: 300, body: { ok: true, created: 1 } });
    await click('同步全部');
    expect(await page.locator('.primary-action').textContent()).toBe('同步中');
    expect(await page.locator('.primary-action').isDisabled()).toBe(true);
    await expect.poll(() => status_text(page)).toBe('同步完成：新增 1 个，更新 0 个。');
    const sync_request = stub.requests[1];
    expect(sync_request.headers.find(([name]) => name.toLowerCase() === 'authorization')?.[1]).toMatch(/^Bearer stub-token-/);
    expect((sync_request.body as { products: { client_product_id: string }[] }).products.map((item) => item.client_product_id)).toEqual(['a']);
    expect((await stored_library(page)).map((record) => record.sync_status)).toEqual(['synced', 'queued']);
    expect(await page.locator('.status-dot').evaluateAll((dots) => dots.map((dot) => dot.className))).toEqual([
      'status-dot synced', 'status-dot queued',
    ]);

    stub.script(SYNC_PATH, { status: 500, body: { ok: false, errors: [{ message: '商品资料不完整' }] } });
    await click('同步全部');
    await expect.poll(() => status_text(page)).toBe('商品资料不完整');
    expect((await stored_library(page)).map((record) => [record.sync_status, record.sync_message])).toEqual([
      ['synced', '已同步到线上'], ['error', '商品资料不完整'],
    ]);

    await click('退出');
    expect(await status_text(page)).toBe('已退出供应商账号。');
    expect(await page.locator('input[type=email]').inputValue()).toBe('shop@example.com');
    expect(await page.locator('input[type=password]').inputValue()).toBe('');
    expect(stub.requests).toHaveLength(3);
  });

  test('a reload keeps the library; in a plain browser the sign-in held for that window only', async () => {
    page = await open_screen(browser, site.origin);
    await field_box(page, '商品名称').fill('留下来');
    await click('保存本地');
    await sign_in();
    await page.locator('.session-box').waitFor();
    await page.reload();
    await page.locator('.app-shell').waitFor();
    expect(await row_names(page)).toEqual(['留下来']);
    expect(await page.locator('.product-row.active strong').textContent()).toBe('留下来');
    expect(await page.locator('.login-form').count()).toBe(1);
    expect(await status_text(page)).toBe('本地商品库已准备好。');
    expect(await page.evaluate(() => localStorage.getItem('quorvix:merchant:session'))).toBeNull();
  });

  test('an unreadable stored library opens empty, the screen says so, and a save keeps the old text aside', async () => {
    page = await open_screen(browser, site.origin);
    await page.evaluate(() => localStorage.setItem('quorvix:merchant:products', '[{"id": broken'));
    await page.reload();
    await page.locator('.app-shell').waitFor();
    expect(await status_text(page)).toBe('本地商品库无法读取，已按空库打开；原有内容会在下次保存前另行保存，不会丢失。');
    expect(await page.locator('.empty-state').count()).toBe(1);
    await field_box(page, '商品名称').fill('新的开始');
    await click('保存本地');
    expect(await status_text(page)).toBe('已保存本地商品：新的开始');
    const kept = await page.evaluate(() =>
      Object.keys(localStorage).filter((key) => key.startsWith('quorvix:merchant:products:unreadable:')).map((key) => localStorage.getItem(key)),
    );
    expect(kept).toEqual(['[{"id": broken']);
  });

  test('a refused store shows the web view text while the product shows in the list', async () => {
    page = await open_screen(browser, site.origin, { library: [{ id: 'a', name: '原有' }] });
    await page.evaluate(() => {
      for (let size = 1 << 22; size >= 1; size >>= 1) {
        for (let i = 0; ; i += 1) {
          try {
            localStorage.setItem(`filler:${size}:${i}`, 'x'.repeat(size));
          } catch {
            break;
          }
        }
      }
    });
    await page.locator('.icon-button').click();
    await field_box(page, '商品名称').fill('放不下');
    await click('保存本地');
    expect(await status_text(page)).toMatch(/quota/i);
    expect(await row_names(page)).toEqual(['放不下', '原有']);
    expect((await stored_library(page)).map((record) => record.name)).toEqual(['原有']);
  });
});
