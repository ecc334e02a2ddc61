import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium through playwright-core against built pages; they share ports, so files run one at a time.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['e2e/support/page_build.ts'],
    passWithNoTests: true,
    fileParallelism: false,
    testTimeout: 60_000,
    // Real work in a real browser (workers starting, files read) can take seconds on a loaded two-core machine.
    expect: { poll: { timeout: 20_000 } },
    hookTimeout: 120_000,
  },
});
