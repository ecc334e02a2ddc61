// Scripts run in the page by the desktop benchmark.
import { runnerImport } from 'vite';

const { AFTER_PAINT, ON_NEW_STATUS_MESSAGE } = (
  await runnerImport(new URL('../support/after_paint.ts', import.meta.url).pathname, { configFile: false, logLevel: 'warn' })
).module;

export const CHOOSER = 'input[type=file][accept=".xlsx,.csv"]';

// From a key's event time to the end of the frame that shows its outcome.
export const NEXT_FRAME_PROBE = `${AFTER_PAINT}
  window.__frames = [];
  document.addEventListener('keydown', (event) => {
    const start = event.timeStamp;
    window.__after_paint((time) => window.__frames.push(time - start));
  }, true);
`;

// From the import chooser's change event: the end of the reading (the last reply of the import's workers), the
// write of the library into local storage, the status message, the end of the frame drawn after it, and the longest
// gap between the ticks of a 10 ms timer.
export const IMPORT_PROBE = `${AFTER_PAINT}${ON_NEW_STATUS_MESSAGE}
  window.__import = undefined;
  let read_end = null;
  let store = null;
  const set_item = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    const began = performance.now();
    try {
      return set_item.call(this, key, value);
    } finally {
      store = { began, ended: performance.now() };
    }
  };
  const Base = window.Worker;
  window.Worker = class extends Base {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        const kind = event.data && event.data.kind;
        if (kind === 'done' || kind === 'failed') read_end = performance.now();
      });
    }
  };
  document.addEventListener('change', (event) => {
    if (!event.target.matches(${JSON.stringify(CHOOSER)})) return;
    const start = performance.now();
    let last_tick = start;
    let longest_gap = 0;
    const timer = setInterval(() => {
      const now = performance.now();
      longest_gap = Math.max(longest_gap, now - last_tick);
      last_tick = now;
    }, 10);
    window.__on_new_status_message((text) => {
      const message_at = performance.now();
      window.__after_paint((end) => {
        clearInterval(timer);
        longest_gap = Math.max(longest_gap, end - last_tick);
        window.__import = {
          read_ms: read_end === null ? null : read_end - start,
          store_began_ms: store === null ? null : store.began - start,
          store_ended_ms: store === null ? null : store.ended - start,
          message_ms: message_at - start,
          frame_ms: end - start,
          longest_gap_ms: longest_gap,
          message: text,
        };
      });
    });
  }, true);
`;
