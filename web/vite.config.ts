import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const DEFAULT_SUPPLIER_BASE_URL = 'https://supplier.quorvix.example';

// The supplier service's base URL is fixed at build time: an https origin without a trailing slash.
function supplierBaseUrl(): string {
  const value = process.env.SUPPLIER_BASE_URL || DEFAULT_SUPPLIER_BASE_URL;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`SUPPLIER_BASE_URL is not a URL: ${value}`);
  }
  const loopback = url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === 'localhost');
  if ((url.protocol !== 'https:' && !loopback) || url.origin !== value) {
    throw new Error(`SUPPLIER_BASE_URL must be an https origin without path or trailing slash: ${value}`);
  }
  return value;
}

export default defineConfig({
  plugins: [react()],
  define: {
    __SUPPLIER_BASE_URL__: JSON.stringify(supplierBaseUrl()),
  },
  build: {
    outDir: process.env.PAGE_OUT_DIR || fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['test/**/*.test.{ts,tsx}'],
    setupFiles: ['test/setup.ts'],
    // A test that takes 0.2 s on an idle machine has been seen to take over 5 s with every core busy.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
