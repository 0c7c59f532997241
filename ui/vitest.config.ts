import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// A station time zone away from UTC, so that local-time formatting shows.
process.env.TZ = 'America/Managua';

export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // Generous: a loaded machine only slows the tests down.
    testTimeout: 60_000,
    hookTimeout: 120_000,
    teardownTimeout: 60_000,
    // A worker has a fixed minute to start (jsdom and the set-up file): half
    // the cores this process may use (taskset counts), so that the workers do
    // not starve each other, nor the other tests beside them, past it.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
});
