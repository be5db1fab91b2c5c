// The application's version lives in the root package.json alone: the shell
// (CMake), the office view (Vite) and the companion build read it from there.
// Fails when a workspace package or the lock file states a different one, or
// when the Node.js that the toolchain pins differs between processors or is
// not one the root package.json's engines field allows.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const readJson = (file) => JSON.parse(readFileSync(join(root, file), 'utf8'));

const { version, workspaces = [], engines = {} } = readJson('package.json');
const problems = [];
if (!/^\d+\.\d+\.\d+$/.test(version ?? '')) problems.push(`package.json: "${version}" is not a version like 1.2.3`);

for (const workspace of workspaces) {
  const file = join(workspace, 'package.json');
  if (!existsSync(join(root, file))) continue;
  const own = readJson(file).version;
  if (own !== undefined && own !== version) {
    problems.push(`${file}: version ${own}, but the application is ${version} (remove the field)`);
  }
}

const lock = readJson('package-lock.json');
for (const [where, stated] of [
  ['package-lock.json', lock.version],
  ['package-lock.json (root package)', lock.packages?.['']?.version],
  ...workspaces.map((w) => [`package-lock.json (${w})`, lock.packages?.[w]?.version]),
]) {
  if (stated !== undefined && stated !== version) problems.push(`${where}: version ${stated}, not ${version} (run npm install)`);
}

const toolchain = readJson('scripts/toolchain/package-lock.json').packages ?? {};
const pinnedNode = [...new Set(Object.entries(toolchain).filter(([name]) => /^node_modules\/node-linux-[^/]+$/.test(name)).map(([, p]) => p.version))];
const least = /^>=\s*(\d+)(?:\.(\d+))?(?:\.(\d+))?$/.exec(engines.node ?? '');
if (pinnedNode.length !== 1) {
  problems.push(`scripts/toolchain/package-lock.json: Node.js pinned as ${pinnedNode.join(', ') || 'nothing'}, not one version for every processor`);
} else if (!least) {
  problems.push(`package.json: engines.node "${engines.node}" is not of the form >=24 or >=24.1.0`);
} else {
  const have = pinnedNode[0].split('.').map(Number);
  const want = least.slice(1).map((part) => Number(part ?? 0));
  const order = have.map((n, i) => n - want[i]).find((d) => d !== 0) ?? 0;
  if (order < 0) problems.push(`the toolchain pins Node.js ${pinnedNode[0]}, but package.json's engines ask for ${engines.node}`);
}

if (problems.length > 0) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log(`versions: ${version} everywhere; Node.js ${pinnedNode[0]}`);
