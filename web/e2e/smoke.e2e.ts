import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launch_browser } from './support/browser';
import { E2E_DIST } from './support/page_build';
import { serve_folder, type StaticServer } from './support/static_server';

let browser: Browser;
let server: StaticServer;
beforeAll(async () => {
  browser = await launch_browser();
  server = await serve_folder(E2E_DIST);
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

test('the built page is served and runs in a secure context', async () => {
  const page = await browser.newPage();
  await page.goto(server.origin + '/');
  expect(await page.title()).toBe('merchant-desktop');
  expect(await page.evaluate(() => window.isSecureContext && typeof crypto.randomUUID())).toBe('string');
  expect(await page.locator('#root').textContent()).not.toBe('');
});
