// In the page: a task queued from a frame callback runs once that frame's style, layout and paint are done.
export const AFTER_PAINT = `
  window.__after_paint = (done) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(null);
  });
`;

// In the page: calls `done` with the status message's text the first time it differs from the text of the moment.
export const ON_NEW_STATUS_MESSAGE = `
  window.__on_new_status_message = (done) => {
    const message = () => document.querySelector('.status-panel > p').textContent;
    const before = message();
    const observer = new MutationObserver(() => {
      const text = message();
      if (text === before) return;
      observer.disconnect();
      done(text);
    });
    observer.observe(document.querySelector('.status-panel'), { subtree: true, childList: true, characterData: true });
  };
`;
