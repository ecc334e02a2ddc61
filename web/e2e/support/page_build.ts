import { build } from 'vite';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

/** Where the browser tests find the supplier service stub; the page is built against this origin (E2E_STUB_PORT moves it). */
export const STUB_PORT = Number(process.env.E2E_STUB_PORT || 18080);
export const STUB_ORIGIN = `http://127.0.0.1:${STUB_PORT}`;

const web_dir = fileURLToPath(new URL('../..', import.meta.url));
export const E2E_DIST = path.join(web_dir, 'node_modules', `.e2e-dist-${STUB_PORT}`);

/** Builds the page once for all browser test files (vitest global setup). */
export default async function setup(): Promise<void> {
  process.env.SUPPLIER_BASE_URL = STUB_ORIGIN;
  process.env.PAGE_OUT_DIR = E2E_DIST;
  await build({ root: web_dir, logLevel: 'warn', configFile: path.join(web_dir, 'vite.config.ts') });
}
