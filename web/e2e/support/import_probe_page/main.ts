// A page with nothing but a file chooser: the browser tests and the benchmark pick files here and read the outcome.
import { import_file } from '../../../src/import/import_file';
import { merge_imported } from '../../../src/import/merge';
import type { ProductRecord } from '../../../src/model/product';

export interface ProbeOutcome {
  ok: boolean;
  /** From the chooser's change event to the records (or the failure). */
  ms: number;
  count: number;
  first: ProductRecord[];
  message: string;
}

declare global {
  interface Window {
    probe_outcomes: ProbeOutcome[];
    /** The longest main-thread task seen since the last reset; long-task entries only exist above 50 ms. */
    probe_longest_task: number;
    /** The names of the last import's records, in order. */
    probe_names: string[];
    /** Times the screen's merge of the last import's records into a library that holds them all (the same file again). */
    probe_merge_again: () => number;
  }
}

window.probe_outcomes = [];
window.probe_longest_task = 0;
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) window.probe_longest_task = Math.max(window.probe_longest_task, entry.duration);
}).observe({ type: 'longtask', buffered: true });

async function read(file: File): Promise<Pick<ProbeOutcome, 'count' | 'first'>> {
  const records = await import_file(file);
  window.probe_names = records.map((record) => record.name);
  window.probe_merge_again = () => {
    const start = performance.now();
    merge_imported(records, records);
    return performance.now() - start;
  };
  return { count: records.length, first: records.slice(0, 3) };
}

const input = document.getElementById('ours') as HTMLInputElement;
const on_change = async () => {
  const file = input.files?.[0];
  if (!file) return;
  const start = performance.now();
  const outcome: ProbeOutcome = { ok: true, ms: 0, count: 0, first: [], message: '' };
  try {
    Object.assign(outcome, await read(file));
  } catch (error) {
    outcome.ok = false;
    outcome.message = error instanceof Error ? error.message : String(error);
  }
  outcome.ms = performance.now() - start;
  input.value = '';
  window.probe_outcomes.push(outcome);
};
input.addEventListener('change', () => void on_change());
