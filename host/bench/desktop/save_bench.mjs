// What a Save costs in the real program: the time from the click on 保存本地 to the list showing the change (at once)
// and to the status message that reports it (which waits for the host's answer that the disk has room), and the room
// check's own round trip over the bridge, measured in the page. Prints medians and 95th percentiles. A benchmark, not a test.
//   scripts/desktop-session node host/bench/desktop/save_bench.mjs <test build of quorvix_merchant_desktop> [products]
import { mkdtemp } from 'node:fs/promises';
import path from 'node:path';
import { launch } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';

const program = process.argv[2];
const products = Number(process.argv[3] ?? 1000);
const ROUNDS = 60;

const figures = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms`;
};

// A library of simple records, stored under the page's key and read by a reload.
const data_home = await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'save-bench-'));
const run = await launch(program, { env: { XDG_DATA_HOME: data_home } });
await until(async () => (await run.session.find_all('.app-shell')).length > 0, { what: 'the workbench' });
await run.session.execute(
  `const records = Array.from({ length: arguments[0] }, (_, i) => ({ id: 'bench-' + i, name: '基准商品 ' + i,
     spanish_name: 'Producto de prueba ' + i, barcode: String(8430000000000 + i), base_price: 3.5, stock: 10 }));
   localStorage.setItem('quorvix:merchant:products', JSON.stringify(records));`,
  [products],
);
await run.session.execute('location.reload()');
await until(async () => (await run.session.text('.product-list')).includes('基准商品 0'), { what: 'the seeded library' });

const to_list = [];
const to_message = [];
for (let i = 0; i < ROUNDS; i += 1) {
  const [list_ms, message_ms] = await run.session.execute(
    `const message = document.querySelector('.status-panel > p');
     const list = document.querySelector('.product-list');
     const name = document.querySelector('input[placeholder="家用钳子三件套"]');
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     const saved = '基准商品 0 第' + arguments[0] + '次';
     setter.call(name, saved);
     name.dispatchEvent(new Event('input', { bubbles: true }));
     return new Promise((resolve) => {
       const start = performance.now();
       let listed;
       const seen = new MutationObserver(() => {
         listed ??= list.textContent.includes(saved) ? performance.now() - start : undefined;
         if (listed !== undefined && message.textContent === '已保存本地商品：' + saved) {
           seen.disconnect();
           resolve([listed, performance.now() - start]);
         }
       });
       seen.observe(document.body, { childList: true, characterData: true, subtree: true });
       document.querySelector('.editor-actions button').click();
     });`,
    [i],
  );
  to_list.push(list_ms);
  to_message.push(message_ms);
}

const checks = await run.session.execute(
  `const samples = [];
   const once = (id) => new Promise((resolve) => {
     const start = performance.now();
     const on_reply = (event) => {
       if (JSON.parse(event.detail).id !== id) return;
       document.removeEventListener('quorvix:bridge-reply', on_reply);
       resolve(performance.now() - start);
     };
     document.addEventListener('quorvix:bridge-reply', on_reply);
     document.dispatchEvent(new CustomEvent('quorvix:bridge-request',
       { detail: JSON.stringify({ id, cmd: 'check_storage_room', payload: { bytes: 1000000 } }) }));
   });
   return (async () => { for (let i = 0; i < arguments[0]; i += 1) samples.push(await once(1e9 + i)); return samples; })();`,
  [ROUNDS],
);
const stored = await run.session.execute("return localStorage.getItem('quorvix:merchant:products').length");
await run.close();

console.log(`library of ${products} products, ${stored} characters stored; ${ROUNDS} rounds each`);
console.log(`Save click to the list showing it:   ${figures(to_list)}`);
console.log(`Save click to its status message:  ${figures(to_message)}`);
console.log(`room check over the bridge alone:  ${figures(checks)}`);
