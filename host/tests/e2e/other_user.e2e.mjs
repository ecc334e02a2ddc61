// Another local user against the program, end to end: the real executable (test build) in the desktop of
// scripts/desktop-session, run as root, and a second user (made when the machine has none). Whatever the other user
// does to the names of the claim on the data folder, the program starts and a later start reaches it; below the data
// folder the other user can list and read nothing.
//   node other_user.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmod, mkdir, mkdtemp, readdir, readFile, realpath, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import {
  assert_in_front, cover, end_all, end_at_last, FOLDER_NAME, later_start, launch_workbench, program_windows,
  run_to_end, start,
} from './desktop_starts.mjs';
import { save_product } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const session_dir = process.env.QMD_SESSION_DIR;
assert.ok(session_dir, 'run inside scripts/desktop-session');

after(end_all);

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
  end_at_last(() => child.kill());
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
  const above = await as_other_user('ls', data_home);
  assert.equal(above.status, 0, `the folder above is open to the other user: ${above.stderr}`);

  const below = (await readdir(folder, { recursive: true, withFileTypes: true })).map((entry) =>
    path.join(entry.parentPath, entry.name),
  );
  // The library's database, and whatever else the web view keeps.
  assert.ok(below.some((name) => name.endsWith('.localstorage')), `the web view's storage is in the folder: ${below}`);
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
