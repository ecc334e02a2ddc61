/**
 * Long work on the page's thread, cut into short tasks so that the window keeps drawing and answering between them.
 * The work is a generator that yields at points where it may pause; it runs on until it has taken TASK_MS, then lets
 * the event loop run before going on in a new task.
 */
export type Steps<T> = Generator<void, T, void>;

const TASK_MS = 8;

/** Resolves in a new task, without the clamping that nested timers get. */
function next_task(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

async function go_on<T>(steps: Steps<T>): Promise<T> {
  for (;;) {
    await next_task();
    const began = performance.now();
    for (;;) {
      const step = steps.next();
      if (step.done) return step.value;
      if (performance.now() - began >= TASK_MS) break;
    }
  }
}

/** The work's result, given at once when it fits in one task, so that short work ends in the task that began it. */
export function run_in_short_tasks<T>(steps: Steps<T>): T | Promise<T> {
  const began = performance.now();
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    if (performance.now() - began >= TASK_MS) return go_on(steps);
  }
}

/** The work's result, all of it done now. */
export function run_at_once<T>(steps: Steps<T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** Every how many items a loop over many offers a pause. */
export const ITEMS_PER_STEP = 256;
