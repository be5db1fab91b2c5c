// Finds the Codex CLI that npm installed for this machine. @openai/codex pulls
// in one platform package as an optional dependency; its vendor/<target> folder
// is the CLI's whole layout (codex-package.json names the entry point and the
// resource folders the binary finds beside itself), so it is used as one piece.
// Run directly: `node codex-package.mjs dir|binary` prints that path.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);

export function codexPackageDir() {
  const cli = dirname(require.resolve('@openai/codex/package.json'));
  const platformPackage = `@openai/codex-${process.platform}-${process.arch}`;
  let vendor;
  try {
    vendor = join(dirname(require.resolve(`${platformPackage}/package.json`, { paths: [cli] })), 'vendor');
  } catch {
    throw new Error(`${platformPackage} is not installed: run the set-up (npm ci) on this machine`);
  }
  const layouts = readdirSync(vendor)
    .map((target) => join(vendor, target))
    .filter((dir) => existsSync(join(dir, 'codex-package.json')));
  if (layouts.length !== 1) throw new Error(`expected one Codex layout under ${vendor}, found ${layouts.length}`);
  return layouts[0];
}

export function codexBinaryPath() {
  const dir = codexPackageDir();
  return join(dir, JSON.parse(readFileSync(join(dir, 'codex-package.json'), 'utf8')).entrypoint);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const what = process.argv[2];
  if (what !== 'dir' && what !== 'binary') {
    console.error('usage: codex-package.mjs dir|binary');
    process.exit(2);
  }
  console.log(what === 'dir' ? codexPackageDir() : codexBinaryPath());
}
