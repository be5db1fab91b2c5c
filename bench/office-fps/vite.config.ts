import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

// Builds the bench pages exactly as the product is built (same bundler, same target):
// the office, and the clear-only reference that gives the machine's ceiling.
export default defineConfig({
  root: here('./page'),
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: here('./dist'),
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
    rollupOptions: { input: { office: here('./page/index.html'), clearOnly: here('./page/clear-only.html') } },
  },
});
