// The application's version lives in the root package.json alone: the shell
// (CMake), the office view (Vite) and the companion build read it from there.
// Fails when a workspace package or the lock file states a different one.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const readJson = (file) => JSON.parse(readFileSync(join(root, file), 'utf8'));

const { version, workspaces = [] } = readJson('package.json');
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

if (problems.length > 0) {
  console.error(problems.join('\n'));
  process.exit(1);
}
console.log(`versions: ${version} everywhere`);
