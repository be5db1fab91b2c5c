import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { codexBinary, codexConfigToml, makeTestRoot } from '../../tests/support/companion-harness.ts';
import type { FakeModel } from '../../tests/fake-model/server.ts';

/** A terminal Codex user's folders in a temp root: HOME, CODEX_HOME (with its config), XDG and a workspace. */
export function codexUserHome(fakeModel: FakeModel) {
  const root = makeTestRoot('codex-user');
  const home = path.join(root, 'home');
  const codexHome = path.join(home, '.codex');
  const workspace = path.join(root, 'workspace');
  for (const dir of [codexHome, workspace, path.join(root, 'tmp')]) fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(codexHome, 'config.toml'), codexConfigToml({ modelUrl: fakeModel.url }));
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    CODEX_HOME: codexHome,
    TMPDIR: path.join(root, 'tmp'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    FAKE_API_KEY: 'fake',
    LANG: 'C.UTF-8',
  };
  return { root, home, codexHome, workspace, env };
}

/** Runs `codex exec` in the workspace as a terminal user would; resolves with its exit code and stderr. */
export function runCodexExec(user: ReturnType<typeof codexUserHome>, prompt: string): Promise<{ code: number | null; stderr: string }> {
  const codex = spawn(codexBinary(), ['exec', '--json', '--skip-git-repo-check', '-C', user.workspace, prompt], {
    env: user.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  codex.stdout.resume();
  codex.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
  return new Promise((resolve) => codex.once('exit', (code) => resolve({ code, stderr })));
}

/** Every session file under $CODEX_HOME/sessions. */
export function sessionFiles(codexHome: string): string[] {
  const base = path.join(codexHome, 'sessions');
  if (!fs.existsSync(base)) return [];
  return (fs.readdirSync(base, { recursive: true }) as string[]).filter((f) => f.endsWith('.jsonl')).map((f) => path.join(base, f));
}
