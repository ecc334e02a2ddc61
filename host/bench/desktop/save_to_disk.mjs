// How long after the click on 保存本地 a saved product reaches the disk in the real program: the time until the web
// view's local-storage files (the SQLite database and its write-ahead log) hold the product's name. Prints the
// median, the shortest and the longest of the rounds. A measurement, not a test.
//   scripts/desktop-session node host/bench/desktop/save_to_disk.mjs <test build of quorvix_merchant_desktop> [rounds]
import { existsSync, readFileSync } from 'node:fs';
import { mkdtemp } from 'node:fs/promises';
import path from 'node:path';
import { launch } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';

const program = process.argv[2];
const rounds = Number(process.argv[3] ?? 10);

const data_home = await mkdtemp(path.join(process.env.QMD_SESSION_DIR, 'save-to-disk-'));
const files = ['', '-wal'].map((end) =>
  path.join(data_home, 'app.quorvix.merchant', 'localstorage', `quorvix_localhost_0.localstorage${end}`),
);
// The web view keeps values as UTF-16.
const on_disk = (name) => {
  const bytes = Buffer.from(name, 'utf16le');
  return files.some((file) => existsSync(file) && readFileSync(file).includes(bytes));
};

const run = await launch(program, { env: { XDG_DATA_HOME: data_home } });
await until(async () => (await run.session.find_all('.app-shell')).length > 0, { what: 'the workbench' });
const samples = [];
for (let i = 0; i < rounds; i += 1) {
  const name = `落盘计时 ${i}`;
  await run.session.click('.product-list .icon-button');
  await run.session.type('input[placeholder="家用钳子三件套"]', name);
  const clicked = performance.now();
  await run.session.click('.editor-actions button');
  while (!on_disk(name)) await new Promise((resolve) => setTimeout(resolve, 5));
  samples.push(performance.now() - clicked);
}
await run.close();

const sorted = [...samples].sort((a, b) => a - b);
const ms = (value) => `${Math.round(value)} ms`;
console.log(
  `a save on the disk after the click, ${rounds} rounds: median ${ms(sorted[Math.floor(rounds / 2)])}, ` +
    `shortest ${ms(sorted[0])}, longest ${ms(sorted.at(-1))}`,
);
