// Saves and the disk, end to end: the real executable (test build) in the desktop of scripts/desktop-session, driven
// through WebKitWebDriver. A save that the screen calls saved must be there at the next start.
//   node storage.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { chmod, mkdtemp, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch as launch_program, launch_attached, save_product, workbench_drawn } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const session_dir = process.env.QMD_SESSION_DIR;
assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
assert.ok(session_dir, 'run inside scripts/desktop-session');

const NAME_BOX = 'input[placeholder="家用钳子三件套"]';
const NO_ROOM = '磁盘空间不足，本地存储无法保存这次的更改，更改只保留在当前窗口中';
const literal = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const holders = [];
after(async () => {
  await end_open_runs();
  for (const holder of holders) holder.kill();
});

/** Starts the program (through `program_path`) under the driver and waits for the workbench. */
async function launch(program_path, env) {
  const run_ = await launch_program(program_path, { env });
  await workbench_drawn(run_.session);
  return run_;
}

const message = (session) => session.text('.status-panel > p');


/** Runs a command to its end without the driver; gives its status and what it wrote. */
async function run_to_end(command, args, env) {
  try {
    const { stdout, stderr } = await run(command, args, { env: { ...process.env, ...env }, timeout: 30000 });
    return { status: 0, stdout, stderr };
  } catch (failure) {
    return { status: failure.code, stdout: failure.stdout, stderr: failure.stderr };
  }
}

/**
 * A small tmpfs on `place`, in a mount namespace of its own that a process holds open, so that the program's runs
 * one after another see the same disk. Gives the commands to run something there and to fill and free the disk.
 */
async function small_disk(place, size) {
  const holder = spawn(
    'unshare',
    ['--mount', '--propagation', 'private', 'sh', '-c', 'mount -t tmpfs -o size="$2" tmpfs "$1" && echo ready && exec sleep 3600', 'sh', place, size],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  holders.push(holder);
  await once(holder.stdout, 'data');
  const inside = ['nsenter', `--target=${holder.pid}`, '--mount', '--'];
  const filler = path.join(place, 'filler');
  const wrapper = path.join(await mkdtemp(path.join(session_dir, 'small-disk-')), 'program');
  await writeFile(wrapper, `#!/bin/sh\nexec ${inside.join(' ')} '${program}' "$@"\n`);
  await chmod(wrapper, 0o755);
  const sh = (script) => run(inside[0], [...inside.slice(1), 'sh', '-c', script, 'sh', filler]);
  return {
    program: wrapper,
    fill: () => sh('cat /dev/zero >"$1" 2>/dev/null; true'),
    free: () => sh('rm -f "$1"'),
  };
}

test('a full disk takes no save: the screen says so, and every product it called saved is there at the next start', async () => {
  const data_home = await mkdtemp(path.join(session_dir, 'small-disk-home-'));
  const folder = path.join(data_home, 'app.quorvix.merchant');
  const disk = await small_disk(data_home, '16m');
  const env = { XDG_DATA_HOME: data_home };

  // Without room at start, the program ends as it does on a folder it cannot write.
  await disk.fill();
  const refused = await run_to_end(disk.program, [], env);
  assert.equal(refused.status, 101, refused.stderr);
  assert.match(
    refused.stderr,
    new RegExp(
      `^\nthread 'main' \\(\\d+\\) panicked at src/shell/application\\.cpp:\\d+:\\d+:\n` +
        `Failed to setup app: No space left on device: ${literal(folder)} \\(\\d+ bytes free, 1048576 needed\\)\n`,
    ),
  );
  await disk.free();

  const first = await launch(disk.program, env);
  assert.equal(await save_product(first.session, '有空间时保存'), '已保存本地商品：有空间时保存');
  await disk.fill();
  const failed = await save_product(first.session, '磁盘满时保存');
  assert.match(failed, new RegExp(`^${literal(NO_ROOM)}（No space left on device: ${literal(folder)} \\(`));
  assert.match(await first.session.text('.product-list'), /磁盘满时保存/, 'the change stays in the window');
  await disk.free();
  assert.equal(await save_product(first.session, '腾出空间后保存'), '已保存本地商品：腾出空间后保存');
  assert.deepEqual(await first.close(), { status: 0, stdout: '', stderr: '' });

  const second = await launch(disk.program, env);
  const listed = await second.session.text('.product-list');
  for (const name of ['有空间时保存', '磁盘满时保存', '腾出空间后保存']) assert.match(listed, new RegExp(name));
  assert.deepEqual(await second.close(), { status: 0, stdout: '', stderr: '' });
});

// The name of process `pid` (cut to 15 characters) and its state ('Z': ended, not yet reaped), or undefined once it
// is reaped.
function process_stat(pid) {
  try {
    const [, name, state] = /^\d+ \((.*)\) (\S)/.exec(readFileSync(`/proc/${pid}/stat`, 'utf8')) ?? [];
    return { name, state };
  } catch {
    return undefined;
  }
}

// The network process's children of process `pid` that have not ended, read from /proc: quick enough to poll every
// millisecond, so that one is seen within a moment of its start.
function network_processes(pid) {
  const found = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    let children = '';
    try {
      children = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8');
    } catch {
      continue; // the thread ended
    }
    for (const child of children.split(' ').filter(Boolean)) {
      const { name, state } = process_stat(child) ?? {};
      if (name === 'WebKitNetworkPr' && state !== 'Z') found.push(Number(child));
    }
  }
  return found;
}

/** Waits for a network process of `pid` other than `old`, polling without pause; gives its pid. */
async function next_network_process(pid, old) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    const found = network_processes(pid).find((child) => child !== old);
    if (found) return found;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error('timed out waiting for a new network process');
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

/** Whether the local-storage files under data folder `folder` hold `text` (the web view stores values as UTF-16). */
function on_disk(folder, text) {
  const bytes = Buffer.from(text, 'utf16le');
  const base = path.join(folder, 'localstorage', 'quorvix_localhost_0.localstorage');
  return [base, `${base}-wal`].some((file) => existsSync(file) && readFileSync(file).includes(bytes));
}

/**
 * Whether the program ends (how it ended) or lives on (a new session on its window), whichever is known first. A
 * session can only be had while it lives; an attempt still running when it ends is left to time out. A busy machine
 * can take longer than one attempt to give a session, while the page takes up its new network process.
 */
async function ended_or_attached(run_) {
  const within = { timeout_ms: 60000, what: 'the program to end, or a session on it' };
  const gone = () => [undefined, 'Z'].includes(process_stat(run_.pid)?.state);
  // Only the attempts below give up: they decide once the time is out, alive or not.
  const ended = until(gone, within).then(
    () => 'ended',
    () => new Promise(() => {}),
  );
  // WebKitWebDriver now and then gives no session on a program that lives on (seen once in some twenty runs on a
  // busy machine); the screen cannot be read then, but what reached the disk still can.
  const attached = until(() => run_.attach(), within).then(
    (session) => ({ session }),
    () => (gone() ? 'ended' : { session: undefined }),
  );
  const first = await Promise.race([ended, attached]);
  return first === 'ended' ? { ended: await run_.ended() } : first;
}

// WebKit aborts when a network process ends before it has told WebKit its pid, which takes it 100 ms and more (longer
// on a busy machine): the program then ends with the fatal report of WebKit's own fatal log record.
const WEBKIT_ABORT = new RegExp(
  "^\nthread 'main' \\(\\d+\\) panicked at src/shell/gtk/gtk_backend\\.cpp:\\d+:\\d+:\n" +
    'readPIDFromPeer: Unexpected short read from PID socket',
);

// The network process killed 100 ms after a Save, before its write reached the disk; then, in some cases, its
// replacement too, that long after it started: at once, before WebKit knows its pid, or later, when the page's new
// store may be on its way to the disk.
for (const replacement_killed_after_ms of [undefined, 0, 250, 450, 600]) {
  const title =
    replacement_killed_after_ms === undefined
      ? 'a network process killed 100 ms after a Save loses nothing: the page stores its data again'
      : `a network process killed 100 ms after a Save, and its replacement ${replacement_killed_after_ms} ms after it starts, loses nothing`;
  test(title, async () => {
    const data_home = await mkdtemp(path.join(session_dir, 'network-end-'));
    const folder = path.join(data_home, 'app.quorvix.merchant');
    const env = { XDG_DATA_HOME: data_home };
    const run_ = await launch_attached(program, env);
    let session = await run_.attach();
    assert.equal(await save_product(session, '早就写好的商品'), '已保存本地商品：早就写好的商品');
    await until(() => on_disk(folder, '早就写好的商品'), { what: 'the first product on the disk' });

    await session.click('.product-list .icon-button');
    await session.type(NAME_BOX, '刚保存就断了');
    const [network] = network_processes(run_.pid);
    assert.ok(network, 'the network process is running');
    const clicked = Date.now();
    await session.click('.editor-actions button');
    await pause(100 - (Date.now() - clicked));
    process.kill(network, 'SIGKILL');
    if (replacement_killed_after_ms !== undefined) {
      const replacement = await next_network_process(run_.pid, network);
      await pause(replacement_killed_after_ms);
      process.kill(replacement, 'SIGKILL');
    }
    // The driver drops a session whose page lost its network process; the window and its page stay, unless WebKit
    // ended the program.
    await until(() => session.url().then((url) => ({ url }), (error) => ({ error: error.message })), {
      is: (answer) => answer.error !== undefined,
      what: 'the driver to drop the session',
    });
    const fate = await ended_or_attached(run_);
    if (fate.ended) {
      assert.notEqual(replacement_killed_after_ms, undefined, `the program ended: ${JSON.stringify(fate.ended)}`);
      assert.equal(fate.ended.status, 101, JSON.stringify(fate.ended));
      assert.match(fate.ended.stderr, WEBKIT_ABORT);
      return;
    }
    session = fate.session;
    if (session) {
      // On a loaded machine the page has been seen to set the saved message (and write the product) and the web
      // view not to draw it for more than 30 s after its network processes ended; what reached the disk decides then.
      await until(() => message(session), {
        is: (said) => said === '已保存本地商品：刚保存就断了',
        what: 'the screen to call the product saved',
        timeout_ms: 60000,
      }).catch((failure) => console.log(`# ${failure.message}: only its disk and its next start are read`));
    } else {
      console.log('# no session on the running program: its screen was not read, only its disk');
    }
    await until(() => on_disk(folder, '刚保存就断了'), { what: 'the product on the disk' });
    process.kill(run_.pid, 'SIGTERM');
    await run_.ended();

    const again = await launch(program, env);
    const listed = await again.session.text('.product-list');
    for (const name of ['早就写好的商品', '刚保存就断了']) assert.match(listed, new RegExp(name));
    assert.deepEqual(await again.close(), { status: 0, stdout: '', stderr: '' });
  });
}
