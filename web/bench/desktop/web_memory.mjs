// The peak memory of the program's web processes, read from /proc: the processes named WebKitWebProcess that descend
// from this one (the driver, the program, its web processes), each with its peak resident set reset at the start.
import { readFile, readdir, writeFile } from 'node:fs/promises';

async function status_of(pid) {
  try {
    return await readFile(`/proc/${pid}/status`, 'utf8');
  } catch {
    return null;
  }
}

const field = (status, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);

async function web_processes() {
  const parents = new Map();
  const names = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const status = await status_of(entry);
    if (status === null) continue;
    parents.set(entry, /^PPid:\s+(\d+)/m.exec(status)?.[1]);
    names.set(entry, /^Name:\s+(.*)$/m.exec(status)?.[1]);
  }
  const mine = String(process.pid);
  const descends = (pid) => {
    for (let at = parents.get(pid); at !== undefined && at !== '0'; at = parents.get(at)) if (at === mine) return true;
    return false;
  };
  return [...names].filter(([pid, name]) => name === 'WebKitWebProces' && descends(pid)).map(([pid]) => pid);
}

/** Starts watching; `stop` gives the highest peak resident set of any one web process since, in MiB. */
export async function web_memory() {
  const pids = await web_processes();
  if (pids.length === 0) throw new Error('no web process of the program found');
  // Writing 5 resets the peak resident set (VmHWM) to the present one.
  await Promise.all(pids.map((pid) => writeFile(`/proc/${pid}/clear_refs`, '5').catch(() => undefined)));
  let peak_kb = 0;
  const sample = async () => {
    for (const pid of pids) {
      const status = await status_of(pid);
      if (status !== null) peak_kb = Math.max(peak_kb, field(status, 'VmHWM'), field(status, 'VmRSS'));
    }
  };
  const timer = setInterval(() => void sample(), 200);
  return {
    async stop() {
      clearInterval(timer);
      await sample();
      return peak_kb / 1024;
    },
  };
}
