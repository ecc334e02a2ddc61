import { build } from 'vite';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const probe_root = fileURLToPath(new URL('./import_probe_page', import.meta.url));

/** Builds the import probe page (a file chooser wired to `import_file`) into a fresh temp folder. */
export async function build_import_probe(): Promise<string> {
  const out_dir = await mkdtemp(path.join(tmpdir(), 'import-probe-'));
  await build({
    root: probe_root,
    configFile: false,
    logLevel: 'warn',
    build: { outDir: out_dir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  });
  return out_dir;
}
