import { defineConfig } from 'vitest/config';

// The page in Debian's Chromium, served by serve-assets, talking to the stand-in agent.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 180_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
