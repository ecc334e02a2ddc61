import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const web_dir = fileURLToPath(new URL('../..', import.meta.url));

/** Builds the shipped page, as the desktop host serves it, into a fresh temp folder. */
export async function build_screen(): Promise<string> {
  const out_dir = await mkdtemp(path.join(tmpdir(), 'quorvix-screen-bench-'));
  process.env.PAGE_OUT_DIR = out_dir;
  await build({ root: web_dir, logLevel: 'warn', configFile: path.join(web_dir, 'vite.config.ts') });
  return out_dir;
}
