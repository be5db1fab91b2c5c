import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { writeScript, type TestApp } from './support.ts';

/**
 * A home of its own for git and gh: an identity in a private global config,
 * and a stand-in `gh` whose answers a test switches with files:
 * `gh auth status` succeeds while `signed-in` exists; `gh pr create` writes
 * its arguments to `pr-args` and prints a pull request address.
 */
export interface GitWorld {
  root: string;
  bin: string;
  env: NodeJS.ProcessEnv;
  signIn(signedIn: boolean): void;
  /** Takes `gh` off the PATH, or puts it back. */
  installGh(installed: boolean): void;
  prArgs(): string[];
  git(cwd: string, ...args: string[]): string;
  /** A repository with one commit on main. */
  repository(name: string): string;
  /** A bare repository to push to. */
  bare(name: string): string;
  close(): void;
}

export function makeGitWorld(prefix = 'git'): GitWorld {
  const root = makeTestRoot(prefix);
  const bin = path.join(root, 'bin');
  const home = path.join(root, 'home');
  const codexHome = path.join(root, 'codex-home');
  for (const dir of [bin, home, codexHome]) fs.mkdirSync(dir, { recursive: true });
  const globalConfig = path.join(home, '.gitconfig');
  fs.writeFileSync(globalConfig, '[user]\n\tname = Test Person\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n');
  const state = path.join(root, 'gh-state');
  fs.mkdirSync(state);
  const ghScript = [
    'case "$1 $2" in',
    `  "auth status") [ -e "${state}/signed-in" ] && exit 0; echo "You are not logged into any GitHub hosts." >&2; exit 1 ;;`,
    `  "pr create") printf '%s\\n' "$@" > "${state}/pr-args"; echo "https://github.com/acme/app/pull/7" ;;`,
    '  *) echo "unexpected gh $*" >&2; exit 2 ;;',
    'esac',
  ].join('\n');
  const ghPath = path.join(bin, 'gh');
  writeScript(ghPath, ghScript);
  const env: NodeJS.ProcessEnv = {
    PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    HOME: home,
    CODEX_HOME: codexHome,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    GIT_CONFIG_GLOBAL: globalConfig,
    GIT_CONFIG_NOSYSTEM: '1',
    // The temp root lies inside this project's own checkout: Git must not find that repository above it.
    GIT_CEILING_DIRECTORIES: root,
  };
  const git = (cwd: string, ...args: string[]) =>
    execFileSync('git', args, { cwd, env: { ...env, LC_ALL: 'C' }, encoding: 'utf8' }).toString();
  return {
    root,
    bin,
    env,
    signIn(signedIn) {
      const flag = path.join(state, 'signed-in');
      if (signedIn) fs.writeFileSync(flag, '');
      else fs.rmSync(flag, { force: true });
    },
    installGh(installed) {
      const away = path.join(root, 'gh-away');
      if (installed && fs.existsSync(away)) fs.renameSync(away, ghPath);
      if (!installed && fs.existsSync(ghPath)) fs.renameSync(ghPath, away);
    },
    prArgs() {
      const file = path.join(state, 'pr-args');
      return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trimEnd().split('\n') : [];
    },
    git,
    repository(name) {
      const dir = path.join(root, name);
      fs.mkdirSync(dir, { recursive: true });
      git(dir, 'init', '--quiet');
      fs.writeFileSync(path.join(dir, 'README.md'), '# App\n');
      fs.writeFileSync(path.join(dir, 'app.js'), 'console.log("one");\nconsole.log("two");\n');
      git(dir, 'add', '--all');
      git(dir, 'commit', '--quiet', '-m', 'First commit');
      return dir;
    },
    bare(name) {
      const dir = path.join(root, name);
      git(root, 'init', '--quiet', '--bare', dir);
      return dir;
    },
    close() {
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

/** A JSON request with the app's secret; the answer's status and parsed body. */
export async function callJson(app: Pick<TestApp, 'api'>, method: string, pathname: string, body?: unknown) {
  const response = await app.api(pathname, {
    method,
    ...(body === undefined ? {} : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
  });
  return { status: response.status, body: (await response.json()) as any };
}
