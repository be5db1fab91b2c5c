import { fileURLToPath } from 'node:url';
import { benchPageConfig } from '../lib/page-build.ts';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

// The office, and the clear-only reference that gives the machine's ceiling.
export default benchPageConfig(import.meta.url, {
  chunkSizeWarningLimit: 4096,
  rollupOptions: { input: { office: here('./page/index.html'), clearOnly: here('./page/clear-only.html') } },
});
