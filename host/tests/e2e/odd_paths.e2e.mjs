// The program under a data path that is not UTF-8 (a Latin-1 byte in XDG_DATA_HOME), end to end: the real
// executable (test build) in the desktop of scripts/desktop-session, driven through WebKitWebDriver.
//   node odd_paths.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, save_product, workbench_drawn } from '../../../testkit/program_run.mjs';

const program = path.resolve(process.argv[2] ?? '');
const session_dir = process.env.QMD_SESSION_DIR;
assert.ok(process.argv[2] && existsSync(program), `the program to test is missing: ${program}`);
assert.ok(session_dir, 'run inside scripts/desktop-session');

const FOLDER_NAME = 'app.quorvix.merchant';

after(end_open_runs);

/**
 * Node hands environment values on as UTF-8, so a byte that is not UTF-8 reaches the program only through a
 * wrapper, which also starts it in a working folder of its own.
 */
async function latin1_start(base, working) {
  const wrapper = path.join(base, 'start-in-latin1-home');
  const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
  await writeFile(
    wrapper,
    `#!/bin/sh\ncd ${quote(working)} || exit 1\n` +
      `XDG_DATA_HOME=$(printf '%s/caf\\351' ${quote(base)}) exec ${quote(program)} "$@"\n`,
  );
  await chmod(wrapper, 0o755);
  return wrapper;
}

test('under a data path that is not UTF-8 the program keeps the web view in its data folder, and a save into the removed folder is refused with the path in readable form', async () => {
  const base = await mkdtemp(path.join(session_dir, 'latin1-'));
  const working = path.join(base, 'working');
  await mkdir(working);
  const data_home = Buffer.concat([Buffer.from(`${base}/caf`), Buffer.from([0xe9])]);
  const folder = Buffer.concat([data_home, Buffer.from(`/${FOLDER_NAME}`)]);

  const run = await launch(await latin1_start(base, working));
  await workbench_drawn(run.session);
  assert.equal(await save_product(run.session, '拉丁路径下保存'), '已保存本地商品：拉丁路径下保存');
  const stored = await readdir(Buffer.concat([folder, Buffer.from('/localstorage')]));
  assert.ok(stored.length > 0, 'local storage is written inside the data folder');

  await rm(folder, { recursive: true });
  // The invalid byte is shown as U+FFFD, the rest of the path as it is.
  const shown = `${base}/caf\uFFFD/${FOLDER_NAME}`;
  assert.equal(
    await save_product(run.session, '删除后保存'),
    `数据文件夹 ${shown} 已被删除或替换，本地存储无法保存这次的更改，更改只保留在当前窗口中`,
  );
  // The window is still there and answers.
  assert.match(await run.session.text('.product-list'), /删除后保存/);
  assert.deepEqual(await run.close(), { status: 0, stdout: '', stderr: '' });

  assert.deepEqual(await readdir(working), [], 'nothing is written into the working folder');
  // The data folder was removed above; nothing else was ever made beside it.
  assert.deepEqual(await readdir(data_home), [], 'nothing is written beside the data folder');
});
