// How the real program paints under the test desktop's GL, Mesa's software renderer: without WebKit's GPU painting
// threads and its compositor (whose threads draw with GL too) unless QMD_GPU_PAINTING=on asks for them.
//   node painting.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { end_open_runs, launch, workbench_drawn } from '../../../testkit/program_run.mjs';
import { until } from '../../../testkit/webdriver.mjs';

const program = process.argv[2];
after(end_open_runs);

const GPU_THREAD = 'SkiaGPUWorker';
// The compositor's thread names, cut to their last 15 characters as the kernel keeps them.
const COMPOSITOR_THREAD = /Compositor/;

/** The processes named name that descend from this one (the driver, the program, its web processes). */
async function descendants_named(name) {
  const parents = new Map();
  const names = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const status = await readFile(`/proc/${entry}/status`, 'utf8').catch(() => null);
    if (status === null) continue;
    parents.set(entry, /^PPid:\s+(\d+)/m.exec(status)?.[1]);
    names.set(entry, /^Name:\s+(.*)$/m.exec(status)?.[1]);
  }
  const descends = (pid) => {
    for (let at = parents.get(pid); at !== undefined && at !== '0'; at = parents.get(at))
      if (at === String(process.pid)) return true;
    return false;
  };
  return [...names].filter(([pid, shown]) => shown === name.slice(0, 15) && descends(pid)).map(([pid]) => pid);
}

/** The names of the threads of process pid. */
async function thread_names(pid) {
  const names = [];
  for (const task of await readdir(`/proc/${pid}/task`).catch(() => []))
    names.push((await readFile(`/proc/${pid}/task/${task}/comm`, 'utf8').catch(() => '')).trim());
  return names.filter((name) => name !== '');
}

/** Starts the program, waits for the screen's first painted frame and gives the threads of its one web process. */
async function painted_web_process(env) {
  const run = await launch(program, { env });
  await workbench_drawn(run.session);
  await until(() => run.session.execute("return performance.getEntriesByName('first-contentful-paint').length"), {
    is: (painted) => painted > 0,
    what: 'the first contentful paint',
  });
  const [web_process, ...others] = await until(() => descendants_named('WebKitWebProcess'), {
    is: (found) => found.length > 0,
    what: 'the web process',
  });
  assert.deepEqual(others, [], 'one web process');
  return { run, web_process };
}

for (const { env, gpu } of [
  { env: {}, gpu: false },
  { env: { QMD_GPU_PAINTING: 'off' }, gpu: false },
  { env: { QMD_GPU_PAINTING: 'on' }, gpu: true },
]) {
  test(`${JSON.stringify(env)}: the web process runs ${gpu ? 'GPU painting threads' : 'no GPU painting thread'}`, async () => {
    const { run, web_process } = await painted_web_process(env);
    if (gpu) {
      await until(() => thread_names(web_process), {
        is: (names) => names.includes(GPU_THREAD) && names.some((name) => COMPOSITOR_THREAD.test(name)),
        what: `a ${GPU_THREAD} thread and the compositor in the web process`,
      });
    } else {
      // Drawn again after the first frame: a thread that painting starts would be running by then.
      await run.session.execute("document.querySelector('.product-list .icon-button').click()");
      await until(() => run.session.text('.status-panel > p'), {
        is: (said) => said === '正在编辑一个新的本地商品。',
        what: 'the new product in the editor',
      });
      const threads = await thread_names(web_process);
      assert.ok(threads.length > 1, `the web process's threads were read: ${threads}`);
      const drawing_with_gl = threads.filter((name) => name === GPU_THREAD || COMPOSITOR_THREAD.test(name));
      assert.deepEqual(drawing_with_gl, [], `threads of the web process: ${threads.join(', ')}`);
    }
    assert.deepEqual(await run.close(), { status: 0, stdout: '', stderr: '' });
  });
}
