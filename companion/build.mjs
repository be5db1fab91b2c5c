// Bundles the companion's entry points into the runnable application folder.
// Pure-JavaScript packages are bundled in (one file loads much faster than a
// module graph of hundreds); the native SQLite binding stays external and its
// production closure is placed in node_modules beside the bundle, as real
// files, so the application folder runs wherever it is copied.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import { copyFileSync, existsSync, linkSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { builtinModules } from 'node:module';
import { dirname, join, relative } from 'node:path';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const repo = here('..');
const outdir = process.env.TELLARO_APP_DIR
  ? `${process.env.TELLARO_APP_DIR}/companion`
  : here('../build/app/companion');
// Packages that cannot be bundled: loaded from node_modules at run time.
const external = ['better-sqlite3'];
mkdirSync(outdir, { recursive: true });

// Node built-ins imported as ES modules get a module facade whose exports are
// all read when it is made: node:http's lazy WebSocket and fetch getters then
// load the whole bundled fetch client (~18 ms of start on Node 24). Reached
// through require(), as the bundled CommonJS packages already do, no facade is made.
const builtins = new Set(builtinModules.flatMap((name) => (name.startsWith('node:') ? [name] : [name, `node:${name}`])));
const builtinsThroughRequire = {
  name: 'builtins-through-require',
  setup(plugin) {
    plugin.onResolve({ filter: /^[a-z_:/0-9]+$/ }, (args) =>
      args.kind === 'import-statement' && builtins.has(args.path) ? { path: args.path, namespace: 'builtin-require' } : undefined,
    );
    plugin.onLoad({ filter: /.*/, namespace: 'builtin-require' }, (args) => ({
      contents: `module.exports = require(${JSON.stringify(args.path)});`,
      loader: 'js',
    }));
  },
};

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
  target: 'node24',
  external,
  plugins: [builtinsThroughRequire],
  // @fastify/static loads glob at start only for a mode we do not use; leaving it
  // out saves about 35 ms of start-up CPU (measured on the bundled plugin).
  alias: { glob: here('./build-stubs/glob.mjs') },
  // Bundled CommonJS packages call require() for Node built-ins.
  banner: { js: "import { createRequire as __createRequire } from 'node:module'; const require = __createRequire(import.meta.url);" },
  sourcemap: 'linked',
  logLevel: 'warning',
});

const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));

/** The folder Node would load `name` from when required inside `fromDir`. */
function resolvePackage(name, fromDir) {
  for (let dir = fromDir; ; dir = dirname(dir)) {
    const candidate = join(dir, 'node_modules', name);
    if (existsSync(join(candidate, 'package.json'))) return candidate;
    if (dir === repo || dir === dirname(dir)) return null;
  }
}

/** Every installed package the external ones need at run time, as folders of the repository. */
function productionClosure(names) {
  const found = new Set();
  const pending = names.map((name) => ({ name, from: repo, required: true }));
  while (pending.length > 0) {
    const { name, from, required } = pending.pop();
    const dir = resolvePackage(name, from);
    if (!dir) {
      if (required) throw new Error(`${name} (needed by ${relative(repo, from) || 'the companion'}) is not installed`);
      continue;
    }
    if (found.has(dir)) continue;
    found.add(dir);
    const manifest = readJson(join(dir, 'package.json'));
    for (const dep of Object.keys(manifest.dependencies ?? {})) pending.push({ name: dep, from: dir, required: true });
    for (const dep of Object.keys(manifest.optionalDependencies ?? {})) pending.push({ name: dep, from: dir, required: false });
  }
  return [...found];
}

/** A package folder's files (its own node_modules aside) as hard links, copies across file systems. */
// better-sqlite3 ships a prebuilt binding for every platform; the folder runs
// on this kind of machine only (Debian: glibc), and the package tools can read
// neither another processor's binding nor one linked against musl.
const ownPrebuilds = new Set([`${process.platform}-${process.arch}.node`]);
const foreignPrebuild = (dir, entry) => dir.endsWith('/prebuilds') && entry.endsWith('.node') && !ownPrebuilds.has(entry);

function placePackage(source, target) {
  mkdirSync(target, { recursive: true });
  for (const entry of readdirSync(source)) {
    if (entry === 'node_modules' || foreignPrebuild(source, entry)) continue;
    const from = join(source, entry);
    const to = join(target, entry);
    const stat = lstatSync(from);
    if (stat.isDirectory()) placePackage(from, to);
    else if (stat.isSymbolicLink()) symlinkSync(readlinkSync(from), to);
    else {
      try {
        linkSync(from, to);
      } catch {
        copyFileSync(from, to);
      }
    }
  }
}

const modules = join(outdir, 'node_modules');
rmSync(modules, { recursive: true, force: true });
for (const dir of productionClosure(external)) placePackage(dir, join(outdir, relative(repo, dir)));

// What the folder holds, for anyone (or npm) looking at it.
const dependencies = Object.fromEntries(
  external.map((name) => [name, readJson(join(resolvePackage(name, repo), 'package.json')).version]),
);
writeFileSync(
  join(outdir, 'package.json'),
  JSON.stringify({ name: 'tellaro-companion', version: readJson(join(repo, 'package.json')).version, private: true, type: 'module', dependencies }, null, 2) + '\n',
);
