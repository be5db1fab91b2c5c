// Bundles the companion's entry points into the runnable application folder.
// Pure-JavaScript packages are bundled in (one file loads much faster than a
// module graph of hundreds); the native SQLite binding stays external and is
// resolved from the node_modules placed beside the bundle.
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
  external: ['better-sqlite3'],
  // @fastify/static loads glob at start only for a mode we do not use; leaving it
  // out saves about 35 ms of start-up CPU (measured on the bundled plugin).
  alias: { glob: here('./build-stubs/glob.mjs') },
  // Bundled CommonJS packages call require() for Node built-ins.
  banner: { js: "import { createRequire as __createRequire } from 'node:module'; const require = __createRequire(import.meta.url);" },
  sourcemap: 'linked',
  logLevel: 'warning',
});
