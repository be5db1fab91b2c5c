import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    name: 'protocol',
    root: new URL('.', import.meta.url).pathname,
    include: ['test/**/*.test.ts'],
  },
});
