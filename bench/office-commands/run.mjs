// Office command plans benchmark: bundles measure.ts as the companion's own
// build does and prints its figures.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const node = fs.existsSync(path.join(repo, 'build', 'app', 'node')) ? path.join(repo, 'build', 'app', 'node') : process.execPath;
fs.mkdirSync(path.join(repo, 'build', 'test-tmp'), { recursive: true });
const root = fs.mkdtempSync(path.join(repo, 'build', 'test-tmp', 'bench-office-commands-'));
const bundle = path.join(root, 'measure.mjs');
await build({
  entryPoints: [path.join(here, 'measure.ts')],
  outfile: bundle,
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: 'node24',
  external: ['better-sqlite3'],
  alias: { glob: path.join(repo, 'companion', 'build-stubs', 'glob.mjs') },
  banner: { js: "import { createRequire as __createRequire } from 'node:module'; const require = __createRequire(import.meta.url);" },
  logLevel: 'warning',
});
const child = spawn(node, [bundle, root], { stdio: 'inherit', cwd: repo });
child.on('exit', (code) => {
  fs.rmSync(root, { recursive: true, force: true });
  process.exit(code ?? 1);
});
