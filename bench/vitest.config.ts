import { defineConfig } from 'vitest/config';

// Benchmarks run in real Chromium and print their figures; they are never part of `make test`.
export default defineConfig({
  test: {
    include: ['bench/**/*.mesure.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    reporters: ['verbose'],
  },
});
