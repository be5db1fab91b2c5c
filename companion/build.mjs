// Bundles the companion's entry points into the runnable application folder.
// Native and heavyweight runtime packages stay external and are resolved from
// the node_modules placed beside the bundle.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import { mkdirSync } from 'node:fs';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const outdir = process.env.TELLARO_APP_DIR
  ? `${process.env.TELLARO_APP_DIR}/companion`
  : here('../build/app/companion');
mkdirSync(outdir, { recursive: true });

await build({
  entryPoints: {
    server: here('./src/server.ts'),
    'quorvane-mcp': here('./src/mcp/main.ts'),
  },
  outdir,
  outExtension: { '.js': '.mjs' },
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: 'node20',
  packages: 'external',
  sourcemap: 'linked',
  logLevel: 'warning',
});
