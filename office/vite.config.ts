import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));
// The application's one version source, shared with the shell and the companion.
const { version } = JSON.parse(readFileSync(here('../package.json'), 'utf8')) as { version: string };

export default defineConfig({
  root: here('./static'),
  publicDir: here('./static/public'),
  base: '/',
  define: {
    'import.meta.env.TELLARO_VERSION': JSON.stringify(version),
  },
  build: {
    outDir: here('./dist'),
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: {
      // The wire contract's schemas are built by TypeBox calls at module level. The view
      // reads constants and helpers beside them and never validates with the schemas:
      // marking the builders pure lets unused schemas, and TypeBox with them, drop out of
      // the bundle (about 9 KiB Brotli of the entry chunk).
      treeshake: {
        manualPureFunctions: ['Type', 'boundedText'],
      },
    },
  },
  test: {
    name: 'office',
    root: here('.'),
    include: ['**/*.test.ts'],
    exclude: ['**/node_modules/**', 'dist/**', 'e2e/**'],
  },
});
