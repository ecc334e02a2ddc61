// In the page: a task queued from a frame callback runs once that frame's style, layout and paint are done.
export const AFTER_PAINT = `
  window.__after_paint = (done) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(null);
  });
`;
