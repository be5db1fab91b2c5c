import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

// Builds the bench page exactly as the product is built (same bundler, same target).
export default defineConfig({
  root: here('./page'),
  base: '/',
  logLevel: 'warn',
  build: { outDir: here('./dist'), emptyOutDir: true, target: 'es2022' },
});
