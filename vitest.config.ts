import { defineConfig } from 'vitest/config';

// One project per program, the shared wire contract, plus the cross-program end-to-end suite.
export default defineConfig({
  test: {
    projects: ['protocol/vitest.config.ts', 'office/vite.config.ts', 'companion/vitest.config.ts', 'tests/vitest.config.ts'],
  },
});
