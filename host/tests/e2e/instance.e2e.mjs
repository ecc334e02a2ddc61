// One program per data folder, end to end: the real executable (test build) in the desktop of
// scripts/desktop-session. A later start on the folder of a running program brings that program's window to the
// front and ends, whatever became of the folder on the disk and however its path reaches it; programs on other
// folders run side by side.
//   node instance.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, rename, rm, symlink } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import {
  assert_in_front, assert_listed_at_next_start, cover, end_all, FOLDER_NAME, later_start, launch_workbench,
  program_windows, run_to_end, start,
} from './desktop_starts.mjs';
import { save_product } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const session_dir = process.env.QMD_SESSION_DIR;
assert.ok(session_dir, 'run inside scripts/desktop-session');

after(end_all);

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
