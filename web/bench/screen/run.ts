import { rm } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { launch_browser } from '../../e2e/support/browser';
import { serve_folder } from '../../e2e/support/static_server';
import { AFTER_PAINT } from '../support/after_paint';
import { build_screen } from '../support/built_screen';
import { typical_library, typical_product } from './library';

const COUNT = Number(process.env.SCREEN_BENCH_PRODUCTS ?? 5000);
const STARTS = 7;
const KEYSTROKES = 60;
const SAVES = 20;
const LIBRARY_KEY = 'quorvix:merchant:products';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

// In the page: when the first frame that shows the screen has been drawn, from the start of navigation.
const FIRST_FRAME_PROBE = `${AFTER_PAINT}
  new MutationObserver((_, observer) => {
    if (!document.querySelector('.product-row, .empty-state')) return;
    observer.disconnect();
    window.__after_paint((time) => { window.__first_frame = time; });
  }).observe(document, { childList: true, subtree: true });
`;

// In the page: from an input event's own time stamp to the end of the frame that shows its outcome, and to the end
// of the page's own handling (React handles the event at the root, below window, so window's listener comes after).
const NEXT_FRAME_PROBE = `${AFTER_PAINT}
  window.__frames = [];
  window.__scripts = [];
  let started = 0;
  const note = (event) => {
    started = event.timeStamp;
    window.__after_paint((time) => window.__frames.push(time - event.timeStamp));
  };
  const handled = () => window.__scripts.push(performance.now() - started);
  document.addEventListener('keydown', note, true);
  document.addEventListener('click', note, true);
  window.addEventListener('input', handled);
  window.addEventListener('click', handled);
`;

async function first_drawing(page: Page, origin: string): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < STARTS; i += 1) {
    await page.goto(origin + '/');
    await page.waitForFunction(() => typeof (window as { __first_frame?: number }).__first_frame === 'number');
    times.push(await page.evaluate(() => (window as unknown as { __first_frame: number }).__first_frame));
  }
  return times;
}

interface Timings {
  frames: number[];
  scripts: number[];
}

async function frames_after(page: Page, act: () => Promise<void>, count: number): Promise<Timings> {
  await page.evaluate(NEXT_FRAME_PROBE);
  for (let i = 0; i < count; i += 1) await act();
  await page.waitForFunction((n) => (window as unknown as Timings & { __frames: number[] }).__frames.length >= n, count);
  return page.evaluate(() => {
    const probe = window as unknown as { __frames: number[]; __scripts: number[] };
    return { frames: probe.__frames, scripts: probe.__scripts };
  });
}

/** The most typical products whose library the storage still takes, found by halving. */
async function capacity(page: Page): Promise<{ count: number; bytes_each: number }> {
  const sample = JSON.stringify(typical_product(0));
  return page.evaluate(
    ([key, one]) => {
      localStorage.clear();
      const record = JSON.parse(one) as Record<string, unknown>;
      const fits = (n: number) => {
        const library = Array.from({ length: n }, (_, i) => ({ ...record, id: crypto.randomUUID(), barcode: String(8430000000000 + i) }));
        try {
          localStorage.setItem(key, JSON.stringify(library));
          return true;
        } catch {
          return false;
        } finally {
          localStorage.removeItem(key);
        }
      };
      let low = 0;
      let high = 1024;
      while (fits(high)) [low, high] = [high, high * 2];
      while (high - low > 1) {
        const middle = Math.floor((low + high) / 2);
        if (fits(middle)) low = middle;
        else high = middle;
      }
      return { count: low, bytes_each: one.length };
    },
    [LIBRARY_KEY, sample] as const,
  );
}

export async function main(): Promise<void> {
  const out_dir = await build_screen();
  const [browser, site] = await Promise.all([launch_browser(), serve_folder(out_dir)]);
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await page.goto(site.origin + '/');
    const library = typical_library(COUNT);
    await page.evaluate(([key, text]) => localStorage.setItem(key, text), [LIBRARY_KEY, JSON.stringify(library)] as const);
    const stored_mb = (await page.evaluate((key) => localStorage.getItem(key)!.length, LIBRARY_KEY)) / (1024 * 1024);
    await context.addInitScript(FIRST_FRAME_PROBE);

    const starts = await first_drawing(page, site.origin);
    const rows = await page.locator('.product-row').count();

    const name = page.locator('label.field', { has: page.locator('span:text-is("商品名称")') }).locator('input');
    await name.click();
    const keys = await frames_after(page, () => page.keyboard.press('a'), KEYSTROKES);

    const save = page.locator('.editor-actions button:not(.danger)');
    const saves = await frames_after(page, () => save.click(), SAVES);

    const room = await capacity(page);

    console.log(`workbench screen, ${rows} products (${stored_mb.toFixed(2)} MiB stored), headless Chromium, 1280x820`);
    console.log(`  first drawing at start   median ${ms(median(starts))}   max ${ms(Math.max(...starts))}   (${STARTS} starts)`);
    console.log(`  keystroke to next frame  median ${ms(median(keys.frames))}   p95 ${ms(p95(keys.frames))}   (${KEYSTROKES} keys in the name box)`);
    console.log(`    of which page script   median ${ms(median(keys.scripts))}   p95 ${ms(p95(keys.scripts))}`);
    console.log(`  Save to next frame       median ${ms(median(saves.frames))}   p95 ${ms(p95(saves.frames))}   (${SAVES} saves, library stored whole)`);
    console.log(`    of which page script   median ${ms(median(saves.scripts))}   p95 ${ms(p95(saves.scripts))}`);
    console.log(`  capacity                 ${room.count} typical products fit in local storage (${room.bytes_each} bytes each as stored)`);
  } finally {
    await browser.close();
    await site.close();
    await rm(out_dir, { recursive: true, force: true });
  }
}
