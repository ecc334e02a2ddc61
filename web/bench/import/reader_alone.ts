import type { Browser } from 'playwright-core';
import { sample_heap } from './heap_sampler';
import type { ProbeOutcome } from '../../e2e/support/import_probe_page/main';
import type { SampleFile } from './sample_files';


export interface ReaderFigures {
  ms: number;
  count: number;
  page_mb: number;
  worker_mb: number;
  longest_task_ms: number;
  merge_again_ms: number;
}

/** Picks the file in the probe page's chooser, in a fresh page, and measures until `import_file` gives its records. */
export async function measure_reader(browser: Browser, origin: string, file: SampleFile): Promise<ReaderFigures> {
  const page = await browser.newPage();
  try {
    await page.goto(origin + '/');
    const cdp = await page.context().newCDPSession(page);
    const sampler = await sample_heap(cdp);
    // Only tasks during the import count, not the page's own start.
    await page.evaluate(() => {
      window.probe_longest_task = 0;
    });
    await page.setInputFiles('#ours', file.path);
    await page.waitForFunction(() => window.probe_outcomes.length > 0, null, { timeout: 900_000, polling: 50 });
    // Long-task entries are delivered after the task that they describe.
    await page.waitForTimeout(250);
    const peaks = await sampler.stop();
    const [outcome, longest] = await page.evaluate(
      () => [window.probe_outcomes[0], window.probe_longest_task] as [ProbeOutcome, number],
    );
    if (!outcome.ok) throw new Error(`${file.name}: ${outcome.message}`);
    return {
      ms: outcome.ms,
      count: outcome.count,
      page_mb: peaks.page_mb,
      worker_mb: peaks.worker_mb,
      longest_task_ms: longest,
      merge_again_ms: await page.evaluate(() => window.probe_merge_again()),
    };
  } finally {
    await page.close();
  }
}
