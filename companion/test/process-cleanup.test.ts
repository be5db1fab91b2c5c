import fs from 'node:fs';
import path from 'node:path';
import { afterAll, expect, test } from 'vitest';
import { AppServerClient } from '../src/codex/app-server-client.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { processesMatching } from './processes.ts';
import { writeScript } from './support.ts';

const root = makeTestRoot('cleanup');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

test('a command that left for a session of its own ends with the run, even after Codex died', async () => {
  const unique = `603.${Date.now() % 100000}`;
  // A stand-in Codex that starts a command in a new session (as a terminal does), then dies.
  const codex = writeScript(path.join(root, 'codex'), `setsid sleep ${unique} </dev/null >/dev/null 2>&1 &\nsleep 0.2\nkill -9 $$`);
  const client = new AppServerClient({ entrypoint: codex, cwd: root });
  await new Promise<void>((resolve) => client.once('exit', () => resolve()));
  await expect.poll(() => processesMatching(`sleep ${unique}`).length).toBe(1);

  await client.kill();
  await expect.poll(() => processesMatching(`sleep ${unique}`), { timeout: 5_000 }).toEqual([]);
});
