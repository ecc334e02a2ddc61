import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { stub_supplier_for_tests } from '../../testkit/stub_supplier.mjs';
import { launch_browser } from './support/browser';
import { E2E_DIST, STUB_PORT } from './support/page_build';
import { serve_folder, type StaticServer } from './support/static_server';
import { field_box, open_screen } from './support/screen_page';

let browser: Browser;
let site: StaticServer;
let page: Page;

/** Where screenshots go when a run asks for them (SCREEN_SHOTS_DIR); none are taken otherwise. */
const SHOTS = process.env.SCREEN_SHOTS_DIR;

// Listening where the page was built to find its supplier service; no test here looks at what it got.
stub_supplier_for_tests({ before: beforeAll, after: afterAll }, { port: STUB_PORT });
beforeAll(async () => {
  [browser, site] = await Promise.all([launch_browser(), serve_folder(E2E_DIST)]);
  if (SHOTS) await mkdir(SHOTS, { recursive: true });
});
afterAll(async () => {
  await browser?.close();
  await site?.close();
});
beforeEach(async () => {
  await page?.context().close();
});

async function shot(name: string) {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`), fullPage: true });
}

const LIBRARY = [
  { id: 'a', name: '家用钳子三件套', spanish_name: 'Juego de alicates 3 piezas', barcode: '8430000000012', base_price: 12.5, stock: 40, sync_status: 'synced', synced_at: '2025-01-31T23:30:00.000Z' },
  { id: 'b', name: '不锈钢锤子', product_number: 'HAM-2', base_price: 7.95, stock: 12, sync_status: 'queued' },
  { id: 'c', name: '卷尺 5 米', base_price: 0, sync_status: 'draft' },
  { id: 'd', name: '螺丝刀套装', sku: 'SD-10', base_price: 1234.5, stock: 3, sync_status: 'error', sync_message: '价格不符' },
];

type Styles = Record<string, string>;

function styles_of(selector: string, properties: string[]): Promise<Styles> {
  return page.locator(selector).first().evaluate((element, names) => {
    const computed = getComputedStyle(element);
    return Object.fromEntries(names.map((name) => [name, computed.getPropertyValue(name)]));
  }, properties);
}

const BUTTON = ['background-color', 'color', 'font-weight', 'border-top-width', 'border-top-style', 'border-top-color', 'border-top-left-radius', 'min-height', 'padding-left', 'cursor'];

describe('computed styles', () => {
  test.each<[string, Styles]>([
    ['.primary-action', { 'background-color': 'rgb(239, 47, 47)', color: 'rgb(255, 255, 255)', 'font-weight': '800', 'border-top-width': '1px', 'border-top-style': 'solid', 'border-top-color': 'rgba(0, 0, 0, 0)', 'border-top-left-radius': '7px', 'min-height': '42px', 'padding-left': '16px', cursor: 'pointer' }],
    ['.editor-actions button:not(.danger)', { 'background-color': 'rgb(15, 139, 117)', color: 'rgb(255, 255, 255)', 'font-weight': '800', 'border-top-width': '1px', 'border-top-style': 'solid', 'border-top-color': 'rgba(0, 0, 0, 0)', 'border-top-left-radius': '7px', 'min-height': '42px', 'padding-left': '16px', cursor: 'pointer' }],
    ['.editor-actions .danger', { 'background-color': 'rgb(255, 241, 241)', color: 'rgb(185, 28, 28)', 'font-weight': '800', 'border-top-width': '1px', 'border-top-style': 'solid', 'border-top-color': 'rgb(254, 202, 202)', 'border-top-left-radius': '7px', 'min-height': '42px', 'padding-left': '16px', cursor: 'pointer' }],
    ['.section-head button', { 'background-color': 'rgb(17, 24, 39)', color: 'rgb(255, 255, 255)', 'font-weight': '800', 'border-top-width': '1px', 'border-top-style': 'solid', 'border-top-color': 'rgba(0, 0, 0, 0)', 'border-top-left-radius': '7px', 'min-height': '36px', 'padding-left': '12px', cursor: 'pointer' }],
    ['.tier-row button', { 'background-color': 'rgb(255, 241, 241)', color: 'rgb(185, 28, 28)', 'font-weight': '800', 'border-top-width': '1px', 'border-top-style': 'solid', 'border-top-color': 'rgb(254, 202, 202)', 'border-top-left-radius': '7px', 'min-height': '36px', 'padding-left': '0px', cursor: 'pointer' }],
    ['.import-button', { 'background-color': 'rgb(255, 241, 241)', color: 'rgb(185, 28, 28)', 'font-weight': '800', 'border-top-width': '1px', 'border-top-style': 'dashed', 'border-top-color': 'rgb(239, 68, 68)', 'border-top-left-radius': '7px', 'min-height': '42px', 'padding-left': '14px', cursor: 'default' }],
  ])('%s', async (selector, expected) => {
    page = await open_screen(browser, site.origin, { library: LIBRARY });
    expect(await styles_of(selector, BUTTON)).toEqual(expected);
  });

  test('rows, boxes, focus ring, icons, the transparent chooser input and the disabled look', async () => {
    page = await open_screen(browser, site.origin, { library: LIBRARY });
    expect(await styles_of('.product-row.active', ['background-color', 'border-top-color'])).toEqual({
      'background-color': 'rgb(255, 246, 246)', 'border-top-color': 'rgb(239, 68, 68)',
    });
    expect(await styles_of('.product-row:not(.active)', ['background-color', 'border-top-color', 'margin-bottom'])).toEqual({
      'background-color': 'rgb(255, 255, 255)', 'border-top-color': 'rgb(237, 240, 244)', 'margin-bottom': '8px',
    });
    expect(await page.locator('.status-dot').evaluateAll((dots) => dots.map((dot) => getComputedStyle(dot).backgroundColor))).toEqual([
      'rgb(16, 185, 129)', 'rgb(245, 158, 11)', 'rgb(156, 163, 175)', 'rgb(220, 38, 38)',
    ]);
    expect(await styles_of('.tier-row button', ['width', 'height'])).toEqual({ width: '42px', height: '42px' });
    expect(await styles_of('.icon-button', ['width', 'height', 'color', 'background-color'])).toEqual({
      width: '40px', height: '40px', color: 'rgb(15, 139, 117)', 'background-color': 'rgb(248, 250, 252)',
    });
    expect(await styles_of('.product-row b', ['color', 'font-size'])).toEqual({ color: 'rgb(185, 28, 28)', 'font-size': '13px' });
    expect(await styles_of('.metric-grid svg', ['color', 'stroke-width'])).toEqual({ color: 'rgb(15, 139, 117)', 'stroke-width': '2px' });
    expect(await styles_of('.import-button input', ['opacity', 'position', 'cursor', 'top', 'left'])).toEqual({
      opacity: '0', position: 'absolute', cursor: 'pointer', top: '0px', left: '0px',
    });

    const name = field_box(page, '商品名称');
    expect(await name.evaluate((box) => {
      const s = getComputedStyle(box);
      return [s.fontSize, s.fontWeight, s.borderTopColor, s.minHeight, s.width === getComputedStyle(box.parentElement!).width];
    })).toEqual(['13px', '800', 'rgb(213, 219, 229)', '42px', true]);
    await name.focus();
    expect(await name.evaluate((box) => [getComputedStyle(box).borderTopColor, getComputedStyle(box).boxShadow])).toEqual([
      'rgb(239, 68, 68)', 'rgba(239, 68, 68, 0.12) 0px 0px 0px 3px',
    ]);
    expect(await styles_of('.field textarea', ['min-height', 'resize', 'padding-top'])).toEqual({ 'min-height': '92px', resize: 'vertical', 'padding-top': '12px' });
    expect(await styles_of('.login-form input', ['font-size', 'min-height'])).toEqual({ 'font-size': '16px', 'min-height': '42px' });

    await page.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('.primary-action')!;
      button.disabled = true;
    });
    expect(await styles_of('.primary-action', ['opacity', 'cursor'])).toEqual({ opacity: '0.7', cursor: 'wait' });
  });
});

const SELECTORS = [
  ':root', '*', 'body', 'button, input, textarea', 'button', '#root', '.app-shell', '.topbar', '.eyebrow', 'h1, h2, h3, p',
  'h1', 'h2', 'h3', '.subhead',
  '.primary-action, .editor-actions button, .login-form button, .tier-section button, .session-box button',
  '.primary-action', '.metric-grid', '.metric-grid article', '.metric-grid svg', '.metric-grid span', '.metric-grid strong',
  '.workbench', '.panel', '.panel-head, .section-head', '.icon-button', '.import-button', '.import-button input',
  '.product-scroll', '.product-row', '.product-row.active', '.product-row strong', '.product-row small', '.product-row b',
  '.status-dot', '.status-dot.queued', '.status-dot.synced', '.status-dot.error', '.empty-state', '.empty-state p',
  '.empty-state span', '.editor-panel', '.editor-actions', '.editor-actions .danger', '.form-grid', '.field', '.field.wide',
  '.field input, .field textarea, .login-form input, .tier-row input', '.field textarea',
  '.field input:focus, .field textarea:focus, .login-form input:focus, .tier-row input:focus',
  '.field input[aria-invalid="true"], .tier-row input[aria-invalid="true"]', '.tier-section',
  '.tier-section button', '.tier-table', '.tier-header, .tier-row', '.tier-header', '.tier-row button', '.side-column',
  '.login-form', '.login-form button:disabled, .primary-action:disabled', '.session-box', '.session-box svg',
  '.session-box strong, .session-box span', '.session-box span', '.image-panel .field', '.image-preview',
  '.image-preview img', '.image-preview div', '.file-note', '.status-panel', '.status-panel > p', '.status-panel dl',
  '.status-panel dl div', '.status-panel dt', '.status-panel dd',
  '@media (width <= 1120px) .workbench', '@media (width <= 1120px) .side-column',
];

test('the built sheet keeps all 76 rules in their order, the last two under the width condition', async () => {
  page = await open_screen(browser, site.origin);
  const rules = await page.evaluate(() =>
    [...document.styleSheets[0].cssRules].flatMap((rule) =>
      rule instanceof CSSMediaRule
        ? [...rule.cssRules].map((inner) => `@media ${rule.conditionText} ${(inner as CSSStyleRule).selectorText}`)
        : [(rule as CSSStyleRule).selectorText],
    ),
  );
  expect(rules).toEqual(SELECTORS);
});

describe('layout', () => {
  async function boxes() {
    return page.evaluate(() =>
      ['.product-list', '.editor-panel', '.side-column', '.side-column > section:nth-child(1)', '.side-column > section:nth-child(2)', '.side-column > section:nth-child(3)'].map(
        (selector) => {
          const r = document.querySelector(selector)!.getBoundingClientRect();
          return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width) };
        },
      ),
    );
  }

  test('at 1121 px the side column is the third column; at 1120 px its panels stand side by side below', async () => {
    page = await open_screen(browser, site.origin, { width: 1121, library: LIBRARY });
    const [list, editor, side, first, second, third] = await boxes();
    expect(list.y).toBe(editor.y);
    expect(side.y).toBe(editor.y);
    expect(side.x).toBeGreaterThan(editor.x + editor.w);
    expect(second.y).toBeGreaterThan(first.y);
    expect(third.y).toBeGreaterThan(second.y);

    await page.setViewportSize({ width: 1120, height: 820 });
    const [list2, editor2, side2, first2, second2, third2] = await boxes();
    expect(list2.w).toBe(280);
    expect(editor2.y).toBe(list2.y);
    expect(side2.y).toBeGreaterThan(Math.max(list2.y, editor2.y));
    expect(side2.x).toBe(list2.x);
    expect([second2.y, third2.y]).toEqual([first2.y, first2.y]);
    expect(second2.x).toBeGreaterThan(first2.x);
    expect(third2.x).toBeGreaterThan(second2.x);
    expect(Math.abs(first2.w - third2.w)).toBeLessThanOrEqual(1);
  });

  test('at 1280 by 820 the three columns keep their widths and the shell its padding', async () => {
    page = await open_screen(browser, site.origin, { library: LIBRARY });
    const [list, editor, side] = await boxes();
    expect(list.w).toBeGreaterThanOrEqual(250);
    expect(list.w).toBeLessThanOrEqual(310);
    expect(editor.w).toBeGreaterThanOrEqual(520);
    expect(side.w).toBeGreaterThanOrEqual(300);
    expect(side.w).toBeLessThanOrEqual(360);
    expect(list.x).toBe(22);
    expect(editor.x - (list.x + list.w)).toBe(16);
  });
});

describe('screens at 1280 by 820', () => {
  test('empty library', async () => {
    page = await open_screen(browser, site.origin);
    expect(await page.locator('.empty-state').isVisible()).toBe(true);
    await shot('empty-library');
  });

  test('a few products, one selected', async () => {
    page = await open_screen(browser, site.origin, { library: LIBRARY });
    await page.locator('.product-row', { hasText: '不锈钢锤子' }).click();
    expect(await page.locator('.product-row.active strong').textContent()).toBe('不锈钢锤子');
    await shot('products-selected');
  });

  test('signed in', async () => {
    page = await open_screen(browser, site.origin, { library: LIBRARY });
    await page.locator('input[type=email]').fill('shop@example.com');
    await page.locator('input[type=password]').fill('pw');
    await page.locator('.login-form button').click();
    await page.locator('.session-box').waitFor();
    expect(await page.locator('.session-box svg').evaluate((svg) => getComputedStyle(svg).color)).toBe('rgb(16, 185, 129)');
    await shot('signed-in');
  });
});
