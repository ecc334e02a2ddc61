import type { CDPSession } from 'playwright-core';

/** Peak used JS heap of a page and of the workers it starts, in MiB, sampled over the DevTools protocol. */
export interface HeapPeaks {
  page_mb: number;
  worker_mb: number;
}

const MB = 1024 * 1024;

const INTERVAL_MS = 20;

export async function sample_heap(cdp: CDPSession): Promise<{ stop(): Promise<HeapPeaks> }> {
  const peaks = { page_bytes: 0, worker_bytes: 0 };
  const workers = new Set<string>();
  let next_id = 1;
  cdp.on('Target.attachedToTarget', (event) => {
    if (event.targetInfo.type === 'worker') workers.add(event.sessionId);
  });
  cdp.on('Target.detachedFromTarget', (event) => {
    if (event.sessionId) workers.delete(event.sessionId);
  });
  // Workers answer through the page's session; each answer carries the id of the request.
  cdp.on('Target.receivedMessageFromTarget', (event) => {
    const message = JSON.parse(event.message) as { result?: { usedSize?: number } };
    const used = message.result?.usedSize;
    if (typeof used === 'number') peaks.worker_bytes = Math.max(peaks.worker_bytes, used);
  });
  await cdp.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });

  let running = true;
  const loop = (async () => {
    while (running) {
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      peaks.page_bytes = Math.max(peaks.page_bytes, usedSize);
      for (const sessionId of workers) {
        const message = JSON.stringify({ id: next_id++, method: 'Runtime.getHeapUsage' });
        await cdp.send('Target.sendMessageToTarget', { sessionId, message }).catch(() => workers.delete(sessionId));
      }
      await new Promise((resolve) => setTimeout(resolve, INTERVAL_MS));
    }
  })();
  return {
    async stop() {
      running = false;
      await loop;
      return { page_mb: peaks.page_bytes / MB, worker_mb: peaks.worker_bytes / MB };
    },
  };
}
