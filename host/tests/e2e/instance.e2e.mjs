// One program per data folder, end to end: the real executable (test build) in the desktop of
// scripts/desktop-session. A later start on the folder of a running program brings that program's window to the
// front and ends, whatever became of the folder on the disk; programs on other folders run side by side.
//   node instance.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const session_dir = process.env.QMD_SESSION_DIR;
assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
assert.ok(session_dir, 'run inside scripts/desktop-session');

const TITLE = '^Zarvelle 商家本地商品库$';
const NAME_BOX = 'input[placeholder="家用钳子三件套"]';
const FOLDER_NAME = 'app.quorvix.merchant';

const ended_at_last = [];
after(async () => {
  await end_open_runs();
  for (const end of ended_at_last) end();
});

const xdotool = async (...args) => (await run('xdotool', args)).stdout.trim();

/** The program's windows on the screen (the test build's hidden leader window is not one). */
async function program_windows() {
  try {
    return (await xdotool('search', '--onlyvisible', '--name', TITLE)).split('\n');
  } catch {
    return [];  // xdotool ends with 1 when it finds none
  }
}

/** Starts the program without a driver, as a desktop launcher does, and waits for its window. */
async function start(env) {
  const child = spawn(program, [], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const exited = once(child, 'exit');
  ended_at_last.push(() => child.kill());
  const window = await until(
    () => xdotool('search', '--all', '--onlyvisible', '--pid', String(child.pid), '--name', TITLE).catch(() => ''),
    { what: `the window of program ${child.pid}` },
  );
  const end = async () => {
    assert.equal(child.exitCode, null, 'the program still runs');
    child.kill();
    await exited;
  };
  return { window, end };
}

/** A later start to its end, with the start-up notification id a launcher would give it. */
async function later_start(env, startup_id) {
  const options = { env: { ...process.env, ...env, DESKTOP_STARTUP_ID: startup_id }, timeout: 30000 };
  try {
    const { stdout, stderr } = await run(program, [], options);
    return { status: 0, stdout, stderr };
  } catch (failure) {
    return { status: failure.code, stdout: failure.stdout, stderr: failure.stderr };
  }
}

/** Another program's window over the whole screen, holding the keyboard: what the running window must come past. */
let covers = 0;
async function cover() {
  const name = `qmd-cover-${++covers}`;
  const child = spawn('xmessage', ['-name', name, '-geometry', '1600x1000+0+0', 'cover'], { stdio: 'ignore' });
  const exited = once(child, 'exit');
  ended_at_last.push(() => child.kill());
  // Xt programs do not say their pid to the X server; the instance name picks the window out instead.
  const find = () => xdotool('search', '--onlyvisible', '--classname', `^${name}$`).catch(() => '');
  const window = await until(find, { what: 'the covering window' });
  await xdotool('windowfocus', '--sync', window);
  // Gone from the screen before anything searches the windows again: a window that goes in the midst of a search
  // fails it.
  const end = async () => {
    child.kill();
    await exited;
    await until(async () => (await find()) === '', { what: 'the covering window to go' });
  };
  return { window, end };
}

/** The top-level windows from the top of the stack down. */
async function stacking() {
  const { stdout } = await run('xwininfo', ['-root', '-children']);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map(([, id]) => Number(id));
}

/** Asserts that the program's window is in front of covering: it holds the keyboard and lies above it. */
async function assert_in_front(window, covering, startup_id) {
  await until(async () => (await xdotool('getwindowfocus')) === window, { what: 'the window to take the keyboard' });
  const order = await stacking();
  assert.ok(order.indexOf(Number(window)) < order.indexOf(Number(covering)), 'the window lies above the cover');
  // The id went to the window, which ended the launcher's start-up notification with it.
  const { stdout } = await run('xprop', ['-id', window, '_NET_STARTUP_ID']);
  assert.equal(stdout.trim(), `_NET_STARTUP_ID(UTF8_STRING) = "${startup_id}"`);
}

/** Starts the program under the driver and waits for the workbench. */
async function launch_workbench(env) {
  const started = await launch(program, { env });
  await until(async () => (await started.session.find_all('.app-shell')).length > 0, { what: 'the workbench' });
  return started;
}

/** Enters a new product with this name and saves it; gives the status message that the save ends with. */
async function save_product(session, name) {
  const message = () => session.text('.status-panel > p');
  await session.click('.product-list .icon-button');
  await session.type(NAME_BOX, name);
  const before = await message();
  await session.click('.editor-actions button');
  return until(
    async () => {
      const now = await message();
      return now !== before && now;
    },
    { what: `the outcome of saving ${name}` },
  );
}

test('a second start on the same data folder brings the first window to the front, ends at once, and leaves the first window in use', async () => {
  const data_home = await mkdtemp(path.join(session_dir, 'two-starts-'));
  const env = { XDG_DATA_HOME: data_home };
  const first = await launch_workbench(env);
  assert.equal(await save_product(first.session, '第一个窗口先保存'), '已保存本地商品：第一个窗口先保存');

  const [window] = await program_windows();
  const covering = await cover();
  assert.deepEqual(await later_start(env, 'e2e-second-start'), { status: 0, stdout: '', stderr: '' });
  await assert_in_front(window, covering.window, 'e2e-second-start');
  await covering.end();
  assert.deepEqual(await program_windows(), [window], 'one window on the data');

  assert.equal(await save_product(first.session, '第一个窗口再保存'), '已保存本地商品：第一个窗口再保存');
  assert.deepEqual(await first.close(), { status: 0, stdout: '', stderr: '' });

  const again = await launch_workbench(env);
  const listed = await again.session.text('.product-list');
  for (const name of ['第一个窗口先保存', '第一个窗口再保存']) assert.match(listed, new RegExp(name));
  assert.deepEqual(await again.close(), { status: 0, stdout: '', stderr: '' });
});

test('a later start on the same data folder brings the running window to the front and ends with 0, whatever became of the folder', async () => {
  const data_home = await mkdtemp(path.join(session_dir, 'later-starts-'));
  const folder = path.join(data_home, FOLDER_NAME);
  const env = { XDG_DATA_HOME: data_home };
  const first = await start(env);

  const changes = [
    ['nothing', async () => {}],
    ['every file at the top of the folder deleted', async () => {
      for (const entry of await readdir(folder, { withFileTypes: true }))
        if (entry.isFile()) await rm(path.join(folder, entry.name));
    }],
    ['the folder removed', () => rm(folder, { recursive: true })],
  ];
  for (const [index, [change, make]] of changes.entries()) {
    const covering = await cover();
    await make();
    const startup_id = `e2e-later-start-${index}`;
    assert.deepEqual(await later_start(env, startup_id), { status: 0, stdout: '', stderr: '' }, change);
    await assert_in_front(first.window, covering.window, startup_id);
    assert.deepEqual(await program_windows(), [first.window], `one window on the folder after ${change}`);
    await covering.end();
  }
  await first.end();
});

test('a save into a data folder removed while the program runs is refused with our text, and a later start still comes to that window', async () => {
  const data_home = await mkdtemp(path.join(session_dir, 'removed-'));
  const folder = path.join(data_home, FOLDER_NAME);
  const env = { XDG_DATA_HOME: data_home };
  const first = await launch_workbench(env);
  const save_new = (name) => save_product(first.session, name);
  const refused = `数据文件夹 ${folder} 已被删除或替换，本地存储无法保存这次的更改，更改只保留在当前窗口中`;

  assert.equal(await save_new('删除前保存'), '已保存本地商品：删除前保存');
  await rm(folder, { recursive: true });
  assert.equal(await save_new('删除后保存'), refused);

  // The later start makes the folder again: a new, empty one, which the running window's storage does not write to.
  const [window] = await program_windows();
  const covering = await cover();
  assert.deepEqual(await later_start(env, 'e2e-after-removal'), { status: 0, stdout: '', stderr: '' });
  await assert_in_front(window, covering.window, 'e2e-after-removal');
  await covering.end();
  assert.ok(existsSync(folder));
  assert.equal(await save_new('再次启动后保存'), refused);
  assert.deepEqual(await first.close(), { status: 0, stdout: '', stderr: '' });

  // Nothing that was called saved is missing: the new folder starts empty, and no refused save is in it.
  const again = await launch_workbench(env);
  assert.doesNotMatch(await again.session.text('.product-list'), /删除后保存|再次启动后保存/);
  assert.deepEqual(await again.close(), { status: 0, stdout: '', stderr: '' });
});

test('programs on different data folders run side by side, and a later start reaches the one on its own folder', async () => {
  const homes = await Promise.all(['a', 'b'].map((name) => mkdtemp(path.join(session_dir, `side-${name}-`))));
  const programs = [];
  for (const home of homes) programs.push(await start({ XDG_DATA_HOME: home }));
  assert.deepEqual((await program_windows()).sort(), programs.map(({ window }) => window).sort());

  for (const [index, home] of homes.entries()) {
    const covering = await cover();
    const startup_id = `e2e-side-${index}`;
    assert.deepEqual(await later_start({ XDG_DATA_HOME: home }, startup_id), { status: 0, stdout: '', stderr: '' });
    await assert_in_front(programs[index].window, covering.window, startup_id);
    await covering.end();
  }
  assert.equal((await program_windows()).length, 2);
  for (const { end } of programs) await end();
});
