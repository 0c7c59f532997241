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
  },
});
