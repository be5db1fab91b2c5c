import { benchPageConfig } from '../lib/page-build.ts';

// The office bench page with the studio's knobs.
export default benchPageConfig(import.meta.url, { chunkSizeWarningLimit: 4096 });
