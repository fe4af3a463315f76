import { defineConfig } from 'vitest/config';

// Browser tests: real Chromium against the built interface served on 127.0.0.1, one file at a time.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
