import { defineConfig } from 'vitest/config';

// One project per program plus the cross-program end-to-end suite.
export default defineConfig({
  test: {
    projects: ['office/vite.config.ts', 'companion/vitest.config.ts', 'tests/vitest.config.ts'],
  },
});
