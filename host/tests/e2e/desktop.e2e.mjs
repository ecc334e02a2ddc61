// The desktop program end to end: the real executable (test build) in the desktop of scripts/desktop-session,
// driven through WebKitWebDriver, against the stub supplier service on the loopback interface.
//   node desktop.e2e.mjs <test build of quorvix_merchant_desktop> <qmd_drag_source>
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, readdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { stub_supplier_for_tests } from '../../../testkit/stub_supplier.mjs';
import { until } from '../../../testkit/webdriver.mjs';
import { children_named, end_open_runs, launch as launch_program, launch_attached, workbench_drawn } from '../../../testkit/program_run.mjs';
import { press_escape_on, window_named } from '../../../testkit/x_windows.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const drag_source = process.argv[3];
const session_dir = process.env.QMD_SESSION_DIR;
const data_dir = path.join(process.env.XDG_DATA_HOME, 'app.quorvix.merchant');
const stub_port = Number(process.env.QMD_E2E_STUB_PORT || 18081);

const PRODUCT_NAME = '端到端测试钳子';
const EMAIL = 'supplier@example.test';
const TOKEN = 'qmd-e2e-token-7f3a9c41';

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(session_dir, 'run inside scripts/desktop-session');
});
after(end_open_runs);
const stub = stub_supplier_for_tests({ before, after }, { port: stub_port });

/** Starts the program under the driver and waits for the workbench to be drawn. */
async function launch(env = {}) {
  const run_ = await launch_program(program, { env });
  await workbench_drawn(run_.session);
  return run_;
}

/**
 * Runs the program without the driver (through a command that runs it, if given) and gives how it ended; one that
 * does not end by itself within the time limit is ended.
 */
function run_alone(env, { while_running, through = [], time_limit_ms = 30000 } = {}) {
  return new Promise((resolve) => {
    const [command, ...args] = [...through, program];
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const limit = setTimeout(() => {
      child.kill();
      stderr += `\n(test: still running after ${time_limit_ms} ms)`;
    }, time_limit_ms);
    child.on('exit', (status, signal) => {
      clearTimeout(limit);
      resolve({ status, signal, stdout, stderr });
    });
    while_running?.().catch((error) => {
      child.kill();
      stderr += `\n(test: ${error.message})`;
    });
  });
}

/** The web processes of the program with this pid that have not ended. */
const web_processes_of = (pid) => children_named(pid, 'WebKitWebProcess');

/** Kills the web process of the program of `run_`; gives its pid. */
async function kill_web_process(run_) {
  const [pid] = await until(() => web_processes_of(run_.pid), { is: (found) => found.length === 1, what: 'one web process' });
  process.kill(pid, 'SIGKILL');
  return pid;
}

/**
 * Waits until web process `pid` has given the program its pid: WebKit starts it with the socket for that as its last
 * argument, and it closes the socket once it has written to it. One killed before then makes WebKit itself end the
 * program.
 */
async function pid_given(pid) {
  const socket = `/proc/${pid}/fd/${(await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').filter(Boolean).at(-1)}`;
  await until(() => existsSync(socket), { is: (open) => !open, what: `web process ${pid} to give its pid` });
}

const ENDED_LINE = "the page's web process ended (it crashed): the page is loaded again\n";

/** The text as a regular expression that matches it literally. */
const literal = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

async function files_under(folder) {
  const found = [];
  for (const entry of await readdir(folder, { withFileTypes: true, recursive: true }))
    if (entry.isFile()) found.push(path.join(entry.parentPath ?? entry.path, entry.name));
  return found;
}

/**
 * Waits until the status message reads `text`. The list shows a save at once and its message once local storage has
 * it, so a test that needs the save stored waits for this.
 */
const message_reads = (session, text, { timeout_ms } = {}) =>
  until(() => session.text('.status-panel > p'), { is: (now) => now === text, timeout_ms, what: `the message ${text}` });

/** Enters a new product that a sync would send, whatever is selected, saves it and waits until it is stored. */
async function save_new_product(session, name) {
  await session.click('.product-list .icon-button');
  await session.type('input[placeholder="家用钳子三件套"]', name);
  await session.fill_labelled('拼单基础价', '12.5');
  await session.click('.editor-actions button');
  await message_reads(session, `已保存本地商品：${name}`);
}

test('draws the embedded page in window main and keeps a saved product across runs', async () => {
  const first = await launch();
  const { session } = first;
  assert.equal(await session.url(), 'quorvix://localhost/');
  const script = await session.execute("return document.querySelector('script[type=module]').src");
  assert.match(script, /^quorvix:\/\/localhost\/assets\/index-[\w-]+\.js$/);
  assert.equal(await session.execute('return window.isSecureContext'), true);
  // The bridge answers the page's top frame only, and its message handler is out of the page's reach.
  const reach = await session.execute(`
    const probe = (doc) => !doc.dispatchEvent(new CustomEvent('quorvix:bridge', { cancelable: true }));
    const frame = document.createElement('iframe');
    frame.srcdoc = '<p>frame</p>';
    return new Promise((resolve) => {
      frame.addEventListener('load', () => {
        resolve({ top: probe(document), frame: probe(frame.contentDocument),
                  handler: typeof window.webkit?.messageHandlers?.quorvix_bridge });
        frame.remove();
      }, { once: true });
      document.body.append(frame);
    });`);
  assert.deepEqual(reach, { top: true, frame: false, handler: 'undefined' });
  assert.ok(await window_named('Zarvelle 商家本地商品库'), 'the window keeps its own title');

  // Look at the drawing: a page that failed to load stays one flat colour.
  const shot = path.join(session_dir, 'workbench.png');
  const shape = await until(
    async () => {
      await writeFile(shot, await session.screenshot());
      const { stdout } = await run('identify', ['-format', '%w %h %k', shot]);
      const [width, height, colours] = stdout.split(' ').map(Number);
      return { width, height, colours };
    },
    { is: (drawn) => drawn.colours > 100, what: 'a drawn workbench in the screenshot' },
  );
  assert.ok(shape.width >= 980 && shape.height >= 700, `screenshot of ${shape.width} by ${shape.height}`);
  assert.match(await session.text('.topbar'), /商家商品发布管理后台/);

  await save_new_product(session, PRODUCT_NAME);
  assert.match(await session.text('.product-list'), new RegExp(PRODUCT_NAME));
  const ended = await first.close();
  assert.deepEqual(ended, { status: 0, stdout: '', stderr: '' });

  const second = await launch();
  assert.match(await second.session.text('.product-list'), new RegExp(PRODUCT_NAME));
  assert.deepEqual(await second.close(), { status: 0, stdout: '', stderr: '' });
});

test('a sign-in outlives the run, with its token in the keyring and nowhere in the data folder', async () => {
  stub.reset();
  stub.script('/api/supplier/auth/login', {
    body: { ok: true, session: { email: EMAIL, access_token: TOKEN, expires_at: '2030-01-01T00:00:00.000Z' } },
  });
  const first = await launch();
  // Something to send: a sync with nothing to send asks for no token.
  await save_new_product(first.session, '带着令牌同步的商品');
  await first.session.type('input[placeholder="供应商邮箱"]', EMAIL);
  await first.session.type('input[placeholder="密码"]', 'correct horse');
  await first.session.click('.login-form button[type="submit"]');
  // The account box shows once the service has answered, the message once the keyring holds the token.
  await message_reads(first.session, `已登录供应商账号：${EMAIL}`);
  assert.match(await first.session.text('.session-box'), new RegExp(literal(EMAIL)));
  assert.deepEqual(await first.close(), { status: 0, stdout: '', stderr: '' });

  const token = TOKEN;
  const { stdout: kept } = await run('secret-tool', ['lookup', 'entry', 'supplier-session']);
  assert.equal(kept, token);
  for (const file of await files_under(data_dir)) {
    const bytes = await readFile(file);
    for (const form of [Buffer.from(token, 'utf8'), Buffer.from(token, 'utf16le')])
      assert.equal(bytes.indexOf(form), -1, `the token is in clear text in ${file}`);
  }

  const second = await launch();
  assert.match(await second.session.text('.session-box'), new RegExp(EMAIL.replace('.', '\\.')));
  // The token came back from the keyring: the sync carries it.
  await second.session.click('.primary-action');
  const is_sync = (request) => request.path === '/api/supplier/products/sync';
  const requests = await until(() => stub.requests, { is: (all) => all.some(is_sync), what: 'the sync request' });
  const sync = requests.find(is_sync);
  const authorization = sync.headers.find(([name]) => name.toLowerCase() === 'authorization');
  assert.equal(authorization?.[1], `Bearer ${token}`);
  assert.deepEqual(await second.close(), { status: 0, stdout: '', stderr: '' });
});

test('without a Secret Service the sign-in holds for the open window only, and the screen says so', async () => {
  const data_home = await mkdtemp(path.join(session_dir, 'no-keyring-'));
  // A session bus of its own on which nothing can be started: no Secret Service (and no accessibility bus either).
  const bus_config = path.join(data_home, 'bus.conf');
  await writeFile(
    bus_config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
       "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
     <busconfig><type>session</type><listen>unix:dir=${data_home}</listen>
       <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>`,
  );
  const bus = spawn('dbus-daemon', [`--config-file=${bus_config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    const address = await new Promise((resolve) => bus.stdout.once('data', (chunk) => resolve(String(chunk).trim())));
    const env = { XDG_DATA_HOME: data_home, DBUS_SESSION_BUS_ADDRESS: address };
    const token = 'qmd-e2e-window-only-token';
    stub.script('/api/supplier/auth/login', { body: { ok: true, session: { email: EMAIL, access_token: token } } });
    const first = await launch(env);
    await first.session.type('input[placeholder="供应商邮箱"]', EMAIL);
    await first.session.type('input[placeholder="密码"]', 'correct horse');
    await first.session.click('.login-form button[type="submit"]');
    await until(() => first.session.text('.status-panel'), {
      is: (panel) => panel.includes('仅在当前窗口有效'),
      what: 'the window-only note',
    });
    assert.match(await first.session.text('.session-box'), new RegExp(EMAIL.replace('.', '\\.')));
    assert.equal((await first.close()).status, 0);
    for (const file of await files_under(path.join(data_home, 'app.quorvix.merchant')))
      assert.equal((await readFile(file)).indexOf(Buffer.from(token, 'utf16le')), -1, `the token is in ${file}`);

    const second = await launch(env);
    assert.equal((await second.session.find_all('.session-box')).length, 0, 'signed out after the restart');
    assert.equal((await second.close()).status, 0);
  } finally {
    bus.kill();
  }
});

test('a sign-in that the service never answers gives up after 30 s with our text, and can be tried again', async () => {
  const LIMIT_MS = 30_000;
  stub.reset();
  stub.script('/api/supplier/auth/login', { hold: true });
  // A data folder of its own: the sign-in kept by an earlier test would stand in for the form.
  const run_ = await launch({ XDG_DATA_HOME: await mkdtemp(path.join(session_dir, 'unanswered-')) });
  const { session } = run_;
  const button = () => session.execute("const b = document.querySelector('.login-form button'); return [b.textContent, b.disabled]");
  await session.type('input[placeholder="供应商邮箱"]', EMAIL);
  await session.type('input[placeholder="密码"]', 'correct horse');
  const clicked = Date.now();
  await session.click('.login-form button[type="submit"]');
  await until(button, { is: ([caption]) => caption === '登录中', what: 'the busy sign-in button' });
  await message_reads(session, '供应商服务在 30 秒内没有响应，请检查网络后重试。', { timeout_ms: LIMIT_MS + 20_000 });
  assert.ok(Date.now() - clicked >= LIMIT_MS, `gave up after ${Date.now() - clicked} ms`);
  assert.deepEqual(await button(), ['登录供应商账号', false]);
  assert.equal((await session.find_all('.session-box')).length, 0, 'not signed in');
  await until(() => stub.requests[0], { is: (held) => held.closed_by_client, what: 'the held request to be dropped' });

  await session.click('.login-form button[type="submit"]');
  await message_reads(session, `已登录供应商账号：${EMAIL}`);
  assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
});

/**
 * Makes a test program the desktop's default handler for the schemes; it writes each address it gets as a line of
 * the file whose path this gives (which exists once the first address came).
 */
async function install_test_handler(schemes) {
  const opened = await mkdtemp(path.join(session_dir, 'opened-')).then((folder) => path.join(folder, 'urls'));
  const handler = path.join(session_dir, 'test-handler');
  await writeFile(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> "$QMD_OPENED_URLS"\n`);
  await chmod(handler, 0o755);
  const applications = path.join(process.env.XDG_DATA_HOME, 'applications');
  await mkdir(applications, { recursive: true });
  const types = schemes.map((scheme) => `x-scheme-handler/${scheme}`);
  await writeFile(
    path.join(applications, 'qmd-test-handler.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test handler\nExec=env QMD_OPENED_URLS=${opened} ${handler} %u\n` +
      `MimeType=${types.join(';')};\nNoDisplay=true\n`,
  );
  await writeFile(
    path.join(process.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${types.map((type) => `${type}=qmd-test-handler.desktop\n`).join('')}`,
  );
  return opened;
}

/** The addresses the test handler has got so far, a line each. */
const opened_so_far = async (opened) => (existsSync(opened) ? readFile(opened, 'utf8') : '');

test('a link meant for a new window goes to the default handler and the page stays', async () => {
  const opened = await install_test_handler(['https']);
  const run_ = await launch();
  await run_.session.execute(`
    const link = document.createElement('a');
    link.id = 'outside-link';
    link.href = 'https://example.org/catalogue?from=qmd';
    link.target = '_blank';
    link.append(Object.assign(document.createElement('span'), { textContent: 'catalogue' }));
    document.body.prepend(link);`);
  await run_.session.click('#outside-link span');
  const urls = await until(() => opened_so_far(opened), { what: 'the handler' });
  assert.equal(urls, 'https://example.org/catalogue?from=qmd\n');
  assert.equal(await run_.session.url(), 'quorvix://localhost/');
  assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
});

/** Drags a file from a window of another program onto the middle of the program's window. */
async function drop_file_on(file) {
  const source = spawn(drag_source, [file, '1380', '40'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let said = '';
  source.stdout.on('data', (chunk) => (said += chunk));
  try {
    const source_window = await until(() => window_named('qmd drag source'), { what: 'the drag source' });
    await run('xdotool', ['windowmove', '--sync', source_window, '1380', '40']);
    await run('xdotool', ['mousemove', '--sync', '1460', '80', 'mousedown', '1']);
    for (const [x, y] of [[1420, 120], [1200, 300], [900, 400], [640, 420]])
      await run('xdotool', ['mousemove', '--sync', String(x), String(y), 'sleep', '0.2']);
    await run('xdotool', ['mouseup', '1']);
    await until(() => said.trim(), { what: 'the end of the drag' });
    return said.trim();
  } finally {
    source.kill();
  }
}

test('the window stays on its own origin: addresses elsewhere go to the default handler, or nowhere', async () => {
  const opened = await install_test_handler(['http', 'https', 'mailto']);
  const run_ = await launch();
  const { session } = run_;
  await session.execute('window.qmd_same_page = true');
  const stays = async () => {
    assert.equal(await session.url(), 'quorvix://localhost/');
    assert.equal(await session.execute('return window.qmd_same_page'), true, 'the page was never left');
  };
  // The page goes there itself, or a form asks for a new window (which the link script leaves to the web view); the
  // handler's list shows when each has been dealt with.
  const go = (address) => session.execute('location.href = arguments[0]', [address]);
  const submit_to_new_window = async (address) => {
    await session.execute(
      `const form = Object.assign(document.createElement('form'), { id: 'outside-form', target: '_blank' });
       form.action = arguments[0];
       form.append(Object.assign(document.createElement('button'), { textContent: 'send' }));
       document.body.prepend(form);`,
      [address],
    );
    await session.click('#outside-form button');
  };
  const handed = [
    [go, `http://127.0.0.1:${stub_port}/elsewhere?from=qmd`],
    [go, 'mailto:orders@example.test'],
    [submit_to_new_window, 'https://example.org/catalogue?'],
  ];
  for (const [count, [way, address]] of handed.entries()) {
    await way(address);
    await until(() => opened_so_far(opened), {
      is: (urls) => urls.split('\n').length > count + 1,
      what: `the handler to get ${address}`,
    });
    await stays();
  }
  // Addresses for nobody: the driver's navigation returns once the load has ended.
  for (const address of ['quorvix://localhost.example/', 'ftp://127.0.0.1/catalogue.csv']) {
    await session.navigate(address);
    await stays();
  }
  assert.equal(await readFile(opened, 'utf8'), handed.map(([, address]) => `${address}\n`).join(''));
  // What the top frame shows without a response to stop it is replaced by the page.
  await session.navigate('about:blank');
  await workbench_drawn(session, { what: 'the page instead of about:blank' });
  assert.equal(await session.url(), 'quorvix://localhost/');
  assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
});

test('a page whose web process ends comes back with its library', async () => {
  const run_ = await launch_attached(program);
  let session = await run_.attach();
  const name = '重启后还在的商品';
  await save_new_product(session, name);

  await kill_web_process(run_);
  // The driver drops a session whose page ended; a new one finds the page loaded again.
  await until(() => session.url().then((url) => `still at ${url}`, (error) => error.message), {
    is: (answer) => /invalid session/.test(answer),
    what: 'the driver to drop the session',
  });
  session = await run_.attach();
  assert.match(await session.text('.product-list'), new RegExp(name));
  assert.equal(await session.url(), 'quorvix://localhost/');
  // The line was written before the page came back, but reaches this process on a pipe of its own.
  await until(run_.stderr, { is: (text) => text.endsWith('\n'), what: 'the line on standard error' });
  assert.equal(run_.stderr(), ENDED_LINE);
  process.kill(run_.pid, 'SIGTERM');
  await run_.ended();
});

test('a page whose web process ends again within 10 s of being loaded again ends the program', async () => {
  const run_ = await launch_attached(program);
  await run_.attach();
  const first = await kill_web_process(run_);
  // The page is loaded again in a new web process at once; killed as soon as the program knows it, well within the
  // 10 s (however long a busy machine takes to draw the page again), it makes a crash loop: the dialog, then status
  // 101 and the report.
  const [second] = await until(async () => (await web_processes_of(run_.pid)).filter((pid) => pid !== first), {
    is: (found) => found.length > 0,
    what: 'the new web process',
  });
  await pid_given(second);
  process.kill(second, 'SIGKILL');
  await press_escape_on(await until(() => window_named('Error'), { what: 'the error dialog' }));
  const ended = await run_.ended();
  assert.equal(ended.status, 101, ended.stderr);
  assert.equal(ended.stdout, '');
  assert.match(
    ended.stderr,
    new RegExp(
      `^${literal(ENDED_LINE)}\nthread 'main' \\(\\d+\\) panicked at src/shell/gtk/window\\.cpp:\\d+:\\d+:\n` +
        "the page's web process ended again \\(it crashed\\) \\d+ ms after the page was loaded again\n",
    ),
  );
});

test('a file dropped on the window reaches neither the page nor the address, and the keys do what they should', async () => {
  const run_ = await launch();
  const { session } = run_;
  await session.execute(`
    window.seen_drag_events = 0;
    for (const name of ['dragenter', 'dragover', 'drop']) window.addEventListener(name, () => window.seen_drag_events++, true);`);
  const before = await session.text('.app-shell');
  const dropped = path.join(session_dir, 'products.csv');
  await writeFile(dropped, '商品名称,条码\n拖进来的商品,8430000000999\n');
  const window_id = await window_named('Zarvelle 商家本地商品库');
  await run('xdotool', ['windowmove', '--sync', window_id, '0', '0']);
  assert.equal(await drop_file_on(dropped), 'delivered', 'the window took the drop');
  assert.equal(await session.url(), 'quorvix://localhost/');
  assert.equal(await session.execute('return window.seen_drag_events'), 0);
  assert.equal(await session.text('.app-shell'), before);

  // Ctrl with plus, minus and the wheel leave the page as it is; F5 loads it again.
  await session.execute(`
    window.seen_keys = [];
    window.addEventListener('keydown', (event) => window.seen_keys.push(event.key));
    window.addEventListener('wheel', (event) => event.ctrlKey && window.seen_keys.push('ctrl-wheel'));`);
  // Real key presses to the focused web view: focus the window, then click on the page's background.
  await run('xdotool', ['windowfocus', '--sync', window_id, 'mousemove', '--sync', '640', '8', 'click', '1']);
  await run('xdotool', ['mousemove', '--sync', '640', '420']);
  await run('xdotool', ['key', 'ctrl+plus', 'ctrl+minus', 'ctrl+equal', 'ctrl+0']);
  await run('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '5', 'keyup', 'ctrl']);
  // The plain key goes last: once the page has it, it has had everything sent before it.
  await run('xdotool', ['key', 'a']);
  await until(() => session.execute('return window.seen_keys'), { is: (keys) => keys.includes('a'), what: 'the plain key' });
  const keys = await session.execute("return window.seen_keys.filter((key) => key !== 'Control' && key !== 'Shift')");
  assert.deepEqual(keys, ['a']);
  await run('xdotool', ['key', 'F5']);
  await until(() => session.execute('return window.seen_keys ?? null'), {
    is: (keys) => keys === null,
    what: 'the page to load again',
  });
  await workbench_drawn(session, { what: 'the workbench again' });
  assert.deepEqual(await run_.close(), { status: 0, stdout: '', stderr: '' });
});

// A mount of its own, for the program only: read-only for root as well.
const read_only_mount = (place) => [
  'unshare', ...(process.getuid() === 0 ? ['--mount'] : ['--mount', '--map-root-user']),
  'sh', '-c', 'mount --bind -o ro "$1" "$1" && exec "$2"', 'sh', place,
];

test('a data folder that cannot be made ends start-up with status 101 and its report', async () => {
  const cases = [
    { what: 'a plain file in place of the data home', prepare: (home) => writeFile(home, ''), fault: 'Not a directory' },
    { what: 'a read-only data home', prepare: (home) => mkdir(home), through: read_only_mount, fault: 'Read-only file system' },
  ];
  for (const { what, prepare, through, fault } of cases) {
    const home = path.join(await mkdtemp(path.join(session_dir, 'unmade-')), 'data-home');
    await prepare(home);
    const ended = await run_alone({ XDG_DATA_HOME: home }, { through: through?.(home) });
    assert.equal(ended.status, 101, `${what}: ${ended.stderr}`);
    assert.equal(ended.stdout, '');
    const report = `^\nthread 'main' \\(\\d+\\) panicked at src/shell/application\\.cpp:\\d+:\\d+:\n`;
    const folder = path.join(home, 'app.quorvix.merchant');
    assert.match(ended.stderr, new RegExp(`${report}Failed to setup app: ${fault}: ${literal(folder)}\n`), what);
  }
});

test('a data folder whose writes would be lost ends start-up with status 101 and its report', async () => {
  const stored = (folder) => path.join(folder, 'localstorage', 'quorvix_localhost_0.localstorage');
  const cases = [
    { what: 'a read-only mount', through: read_only_mount, fault: (folder) => `Read-only file system: ${folder}` },
    {
      what: "the web view's local storage folder made a plain file",
      prepare: (folder) => writeFile(path.join(folder, 'localstorage'), ''),
      fault: (folder) => `Not a directory: ${folder}/localstorage`,
    },
    {
      what: 'a stored local storage file that cannot be written',
      prepare: async (folder) => {
        await mkdir(path.dirname(stored(folder)));
        await writeFile(stored(folder), '');
      },
      through: (folder) => read_only_mount(stored(folder)),
      fault: (folder) => `Read-only file system: ${stored(folder)}`,
    },
  ];
  for (const { what, prepare, through, fault } of cases) {
    const data_home = await mkdtemp(path.join(session_dir, 'unwritable-'));
    const folder = path.join(data_home, 'app.quorvix.merchant');
    await mkdir(folder);
    await prepare?.(folder);
    const ended = await run_alone({ XDG_DATA_HOME: data_home }, { through: through?.(folder) });
    assert.equal(ended.status, 101, `${what}: ${ended.stderr}`);
    assert.equal(ended.stdout, '');
    const report = `^\nthread 'main' \\(\\d+\\) panicked at src/shell/application\\.cpp:\\d+:\\d+:\n`;
    assert.match(ended.stderr, new RegExp(`${report}Failed to setup app: ${literal(fault(folder))}\n`), what);
  }
});

test('without the web view runtime the dialog comes first, then status 101 with its report', async () => {
  const data_home = await mkdtemp(path.join(session_dir, 'no-runtime-'));
  const ended = await run_alone(
    { XDG_DATA_HOME: data_home, QMD_TEST_WEBKIT_HELPER_DIR: path.join(session_dir, 'no-webkit-here') },
    {
      while_running: async () => {
        await press_escape_on(await until(() => window_named('Error'), { what: 'the missing-runtime dialog' }));
      },
    },
  );
  assert.equal(ended.status, 101, ended.stderr);
  assert.match(
    ended.stderr,
    /\nFailed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n/,
  );
  assert.ok((await stat(path.join(data_home, 'app.quorvix.merchant'))).isDirectory(), 'the data folder is made first');
});
