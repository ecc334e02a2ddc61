import { build } from 'vite';
import { writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const web_dir = fileURLToPath(new URL('../..', import.meta.url));

/**
 * Builds a page that carries only the supplier client (see supplier_client_entry.ts), against `supplier_origin`,
 * into a folder of its own; the shipped page stays free of test hooks.
 */
export async function build_supplier_client_page(supplier_origin: string): Promise<string> {
  const out_dir = path.join(web_dir, 'node_modules', `.e2e-supplier-client-${new URL(supplier_origin).port}`);
  await build({
    root: web_dir,
    configFile: false,
    logLevel: 'warn',
    define: { __SUPPLIER_BASE_URL__: JSON.stringify(supplier_origin) },
    build: {
      outDir: out_dir,
      emptyOutDir: true,
      lib: {
        entry: fileURLToPath(new URL('./supplier_client_entry.ts', import.meta.url)),
        formats: ['es'],
        fileName: () => 'supplier_client.js',
      },
    },
  });
  await writeFile(
    path.join(out_dir, 'index.html'),
    '<!doctype html><meta charset="utf-8"><title>supplier client</title><script type="module" src="/supplier_client.js"></script>\n',
  );
  return out_dir;
}
