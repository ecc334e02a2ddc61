// One program per data folder, end to end: the real executable (test build) in the desktop of
// scripts/desktop-session. A later start on the folder of a running program brings that program's window to the
// front and ends, whatever became of the folder on the disk and however its path reaches it; programs on other
// folders run side by side; another local user can neither keep the program from starting nor read its folder.
//   node instance.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import {
  chmod, mkdir, mkdtemp, readdir, readFile, realpath, rename, rm, stat, symlink, writeFile,
} from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { until } from './webdriver.mjs';
import { end_open_runs, launch } from './program_run.mjs';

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

/** The environment to start the program with: a variable given as undefined is left out. */
function without_unset(env) {
  const all = { ...process.env, ...env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete all[name];
  return all;
}

/** Starts the program without a driver, as a desktop launcher does, and waits for its window. */
async function start(env) {
  const child = spawn(program, [], { env: without_unset(env), stdio: 'ignore' });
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

/** Runs a command to its end; gives its status and what it wrote. */
async function run_to_end(command, args, options) {
  try {
    const { stdout, stderr } = await run(command, args, options);
    return { status: 0, stdout, stderr };
  } catch (failure) {
    return { status: failure.code, stdout: failure.stdout, stderr: failure.stderr };
  }
}

/** A later start to its end, with the start-up notification id a launcher would give it. */
function later_start(env, startup_id) {
  const options = { env: without_unset({ ...env, DESKTOP_STARTUP_ID: startup_id }), timeout: 30000 };
  return run_to_end(program, [], options);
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

/** Asserts that the next start on the folder lists every one of these saved products. */
async function assert_listed_at_next_start(env, names) {
  const again = await launch_workbench(env);
  const listed = await again.session.text('.product-list');
  for (const name of names) assert.match(listed, new RegExp(name));
  assert.deepEqual(await again.close(), { status: 0, stdout: '', stderr: '' });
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

  await assert_listed_at_next_start(env, ['第一个窗口先保存', '第一个窗口再保存']);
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

/** A local user other than the one running the tests (root), made when the machine has none. */
const OTHER_USER = 'qmd-other';
async function other_user() {
  try {
    await run('id', ['-u', OTHER_USER]);
  } catch {
    await run('useradd', ['--system', '--no-create-home', '--shell', '/usr/sbin/nologin', OTHER_USER]);
  }
  const id = async (flag) => (await run('id', [flag, OTHER_USER])).stdout.trim();
  return ['--reuid', await id('-u'), '--regid', await id('-g'), '--clear-groups'];
}

// The other user's commands are looked for where every user may run them.
const OTHER_USER_ENV = { ...process.env, PATH: '/usr/local/bin:/usr/bin:/bin' };

/** Runs a command as the other user; gives how it ended. */
async function as_other_user(command, ...args) {
  return run_to_end('setpriv', [...(await other_user()), command, ...args], { env: OTHER_USER_ENV });
}

/** Opens the session's own folder to other users, as a home folder is on many machines: only modes further down
 * keep them out. */
const open_session_folder = () => chmod(session_dir, 0o755);

const squatter = await readFile(fileURLToPath(new URL('./claim_squatter.py', import.meta.url)), 'utf8');

/** The other user doing `mode` to the claims on the data folder of data_home, until the test ends. */
async function squat(mode, data_home, runtime_root) {
  const canonical = path.join(await realpath(data_home), FOLDER_NAME);
  const claims = path.join(runtime_root, 'qmd-data-folders');
  const child = spawn('setpriv', [...(await other_user()), 'python3', '-c', squatter, mode, canonical, claims], {
    env: OTHER_USER_ENV,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  ended_at_last.push(() => child.kill());
  const ended = once(child, 'exit').then(([status]) => {
    throw new Error(`the other user's process ended with ${status} before it said what it did`);
  });
  const [said] = await Promise.race([once(createInterface({ input: child.stdout }), 'line'), ended]);
  ended.catch(() => {});  // its end once it has said it is the test's own doing
  return { said, end: () => child.kill() };
}

test('another user can neither keep the program from starting nor hang a later start, with a runtime folder or without one', async () => {
  await open_session_folder();
  const runtime_folder = process.env.XDG_RUNTIME_DIR;
  for (const runtime of ['runtime folder', 'cache folder']) {
    for (const mode of ['listens', 'binds', 'fills']) {
      const data_home = await mkdtemp(path.join(session_dir, 'squatted-'));
      await chmod(data_home, 0o755);
      const env = { XDG_DATA_HOME: data_home };
      // Without XDG_RUNTIME_DIR the claims are kept in the user's cache folder.
      if (runtime === 'cache folder') env.XDG_RUNTIME_DIR = undefined;
      const root = runtime === 'cache folder' ? process.env.XDG_CACHE_HOME : runtime_folder;
      const squatting = await squat(mode, data_home, root);
      const what = `the other user ${mode}, claims in the ${runtime}`;
      // The name the claim had is the other user's; nothing of the claims now is within its reach.
      assert.equal(squatting.said, `${mode} bound claims-refused`, what);

      const first = await start(env);
      const startup_id = `e2e-squatted-${mode}`;
      const covering = await cover();
      assert.deepEqual(await later_start(env, startup_id), { status: 0, stdout: '', stderr: '' }, what);
      await assert_in_front(first.window, covering.window, startup_id);
      await covering.end();
      assert.deepEqual(await program_windows(), [first.window], what);
      await first.end();
      squatting.end();
    }
  }
});


test('the data folder moved away and reached again through a link, a chain of links or a bind mount stays the running program\'s', async (t) => {
  const data_home = await mkdtemp(path.join(session_dir, 'linked-'));
  const folder = path.join(data_home, FOLDER_NAME);
  const env = { XDG_DATA_HOME: data_home };
  const first = await launch_workbench(env);
  assert.equal(await save_product(first.session, '移动前保存'), '已保存本地商品：移动前保存');
  const [window] = await program_windows();
  const elsewhere = path.join(data_home, 'elsewhere');
  await rename(folder, elsewhere);

  const reaching = [
    ['a link to the moved folder', () => symlink(elsewhere, folder)],
    ['a chain of links', async () => {
      await rm(folder);
      await symlink(elsewhere, path.join(data_home, 'link'));
      await symlink(path.join(data_home, 'link'), folder);
    }],
  ];
  for (const [index, [how, make]] of reaching.entries()) {
    await make();
    const covering = await cover();
    const startup_id = `e2e-linked-${index}`;
    assert.deepEqual(await later_start(env, startup_id), { status: 0, stdout: '', stderr: '' }, how);
    await assert_in_front(window, covering.window, startup_id);
    await covering.end();
    assert.deepEqual(await program_windows(), [window], `one window on the folder reached through ${how}`);
  }

  await t.test('a bind mount of the moved folder', async (sub) => {
    const mount_home = await mkdtemp(path.join(session_dir, 'mounted-'));
    await mkdir(path.join(mount_home, FOLDER_NAME));
    // The mount is made in a mount namespace of the later start's own, and ends with it.
    const mounted = 'mount --make-rprivate / && mount --bind "$1" "$2" || exit 90; shift 2; exec "$@"';
    const mount_env = { ...process.env, XDG_DATA_HOME: mount_home, DESKTOP_STARTUP_ID: 'e2e-bind-mount' };
    const args = ['-m', 'sh', '-c', mounted, 'mount', elsewhere, path.join(mount_home, FOLDER_NAME), program];
    const ended = await run_to_end('unshare', args, { env: mount_env, timeout: 30000 });
    if (ended.status === 90 || /unshare failed|Operation not permitted/.test(ended.stderr ?? '')) {
      sub.skip(`no bind mount here: ${ended.stderr.trim()}`);
      return;
    }
    assert.deepEqual(ended, { status: 0, stdout: '', stderr: '' });
    assert.deepEqual(await program_windows(), [window], 'one window on the folder reached through a bind mount');
  });

  assert.equal(await save_product(first.session, '链接后保存'), '已保存本地商品：链接后保存');
  assert.deepEqual(await first.close(), { status: 0, stdout: '', stderr: '' });
  await assert_listed_at_next_start(env, ['移动前保存', '链接后保存']);
});

test('another user can list or read nothing below the data folder, one made open by an earlier build included', async () => {
  await open_session_folder();
  const data_home = await mkdtemp(path.join(session_dir, 'private-'));
  await chmod(data_home, 0o755);
  const folder = path.join(data_home, FOLDER_NAME);
  // As an earlier build left it: the folder and its storage open to every user.
  await mkdir(path.join(folder, 'localstorage'), { recursive: true, mode: 0o755 });
  await chmod(folder, 0o755);
  await writeFile(path.join(folder, 'localstorage', 'left-by-an-earlier-build'), '早先的商品', { mode: 0o644 });

  const first = await launch_workbench({ XDG_DATA_HOME: data_home });
  assert.equal(await save_product(first.session, '只给本人看的商品'), '已保存本地商品：只给本人看的商品');
  assert.equal((await stat(folder)).mode & 0o777, 0o700);
  assert.equal((await as_other_user('ls', data_home)).status, 0, 'the folder above is open to the other user');

  const below = (await readdir(folder, { recursive: true, withFileTypes: true })).map((entry) =>
    path.join(entry.parentPath, entry.name),
  );
  assert.ok(below.some((name) => name.endsWith('-wal')), `the web view's storage is in the folder: ${below}`);
  for (const listed of [folder, path.join(folder, 'localstorage')]) {
    const { status, stderr } = await as_other_user('ls', listed);
    assert.notEqual(status, 0, `the other user lists ${listed}`);
    assert.match(stderr, /Permission denied/);
  }
  for (const name of below) {
    const { status, stdout } = await as_other_user('cat', name);
    assert.ok(status !== 0 && stdout === '', `the other user reads ${name}`);
  }
  assert.deepEqual(await first.close(), { status: 0, stdout: '', stderr: '' });
});
