import type { Browser, Page } from 'playwright-core';
import { AFTER_PAINT, ON_NEW_STATUS_MESSAGE } from '../support/after_paint';
import { sample_heap } from './heap_sampler';
import type { SampleFile } from './sample_files';

const CHOOSER = 'input[type=file][accept=".xlsx,.csv"]';

// In the page: from the change event of the import chooser to the end of the first frame drawn after the status
// message changed, and every long task and long frame the page reports (both only exist above 50 ms).
const IMPORT_PROBE = `${AFTER_PAINT}${ON_NEW_STATUS_MESSAGE}
  window.__long_tasks = [];
  window.__long_frames = [];
  const keep = (type, into) => new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) into.push([entry.startTime, entry.duration]);
  }).observe({ type, buffered: true });
  keep('longtask', window.__long_tasks);
  keep('long-animation-frame', window.__long_frames);
  document.addEventListener('change', (event) => {
    if (!event.target.matches(${JSON.stringify(CHOOSER)})) return;
    const start = event.timeStamp;
    window.__on_new_status_message((now) => {
      window.__after_paint((end) => { window.__import = { start, end, message: now }; });
    });
  }, true);
`;

interface ImportProbe {
  __import?: { start: number; end: number; message: string };
  __long_tasks: [number, number][];
  __long_frames: [number, number][];
}

export interface ScreenFigures {
  ms: number;
  longest_task_ms: number;
  longest_frame_ms: number;
  page_mb: number;
  worker_mb: number;
  message: string;
}

async function fresh_screen(browser: Browser, origin: string): Promise<Page> {
  // A new context has an empty local storage: every import starts from an empty library.
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  await context.addInitScript({ content: IMPORT_PROBE });
  const page = await context.newPage();
  await page.goto(origin + '/');
  await page.locator('.app-shell').waitFor();
  return page;
}

/** The entry types this Chromium reports; without long tasks there is no figure to give. */
async function check_entry_types(page: Page): Promise<void> {
  const types = await page.evaluate(() => PerformanceObserver.supportedEntryTypes);
  for (const type of ['longtask', 'long-animation-frame']) {
    if (!types.includes(type)) throw new Error(`this browser reports no '${type}' entries`);
  }
}

/** Chooses the file in the screen's import chooser and measures until the frame after the import's message. */
export async function measure_screen_import(browser: Browser, origin: string, file: SampleFile): Promise<ScreenFigures> {
  const page = await fresh_screen(browser, origin);
  try {
    await check_entry_types(page);
    const sampler = await sample_heap(await page.context().newCDPSession(page));
    await page.locator(CHOOSER).setInputFiles(file.path);
    await page.waitForFunction(() => (window as unknown as ImportProbe).__import !== undefined, null, {
      timeout: 900_000,
      polling: 100,
    });
    // Long-task and long-frame entries are delivered after what they describe.
    await page.waitForTimeout(500);
    const peaks = await sampler.stop();
    const probe = await page.evaluate(() => {
      const { __import, __long_tasks, __long_frames } = window as unknown as ImportProbe;
      return { run: __import!, tasks: __long_tasks, frames: __long_frames };
    });
    const { start, end, message } = probe.run;
    const longest = (entries: [number, number][]) =>
      Math.max(0, ...entries.filter(([at, ms]) => at < end && at + ms > start).map(([, ms]) => ms));
    return {
      ms: end - start,
      longest_task_ms: longest(probe.tasks),
      longest_frame_ms: longest(probe.frames),
      page_mb: peaks.page_mb,
      worker_mb: peaks.worker_mb,
      message,
    };
  } finally {
    await page.context().close();
  }
}
