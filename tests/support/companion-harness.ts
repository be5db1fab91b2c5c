/**
 * Starts the BUILT companion (build/app/companion/server.mjs, run by build/app/node) for a test,
 * fully isolated from the user's machine:
 *
 *   const companion = await startCompanion();            // needs `make build` (or `node companion/build.mjs`)
 *   companion.fakeModel.enqueue(message('Hello from Codex.'));
 *   await companion.api('/local-api/executions', {...});  // fetch with the app's secret
 *   await companion.stop();                                // ends the companion and removes the temp root
 *
 * What it sets up, all under one temp root inside build/test-tmp (never /tmp: Codex's sandbox refuses
 * helper binaries under the temp dir), with TMPDIR pointing inside it as well:
 *   - HOME, XDG_CONFIG_HOME / XDG_DATA_HOME / XDG_STATE_HOME / XDG_CACHE_HOME / XDG_RUNTIME_DIR;
 *   - CODEX_HOME whose config.toml points Codex at a fake model server (tests/fake-model/server.ts)
 *     and registers the office's MCP server `quorvane_manager` (build/app/companion/quorvane-mcp.mjs,
 *     told the companion's URL through QUORVANE_COMPANION_URL);
 *   - QUORVANE_DATA_DIR, QUORVANE_WORKSPACE (an existing empty folder), QUORVANE_CODEX_ENTRYPOINT
 *     (build/app/codex/bin/codex, else the npm binary), QUORVANE_CLOUDFLARED_ENTRYPOINT,
 *     QUORVANE_COMPANION_PORT=0 and QUORVANE_EVENTS_PORT=0 (ephemeral; the bound ports are read from the
 *     companion's log line),
 *     QUORVANE_EXIT_WITH_STDIN=1 (the companion ends when this test process goes away, even without stop()).
 *
 * Options:
 *   env          extra or replacing environment variables for the companion (e.g. DISPLAY)
 *   pathPrepend  folders put in front of PATH (e.g. a folder holding a stand-in `zenity` script)
 *   fakeModel    an already started fake model to use instead of a new one (not closed by stop())
 *   officeDir    QUORVANE_OFFICE_DIR (default: build/app/office, as the companion would find it)
 *   codexConfig  extra TOML appended to config.toml
 *   mcpToolsApproval  'approve' (default) lets Codex run the office's MCP tools unattended;
 *                'prompt' leaves Codex's default so the call asks for approval
 *
 * The companion creates the app's secret in QUORVANE_DATA_DIR/local-api-token, as it does when started
 * without the shell; `token` is that secret, `api(pathname, init)` a fetch that sends it.
 *
 * Returns { origin, port, pid, token, api, dataDir, workspace, root, home, codexHome, env, fakeModel, logs(), stop() }.
 * `logs()` gives everything the companion printed so far (pino JSON lines), handy in failure messages.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { startFakeModel, type FakeModel } from '../fake-model/server.ts';
import { codexBinaryPath } from '../../scripts/codex-package.mjs';
import { localApiFetch, secretHeaders, type LocalApiFetch } from './local-api.ts';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const APP_DIR = path.join(REPO_ROOT, 'build', 'app');

export interface CompanionOptions {
  env?: Record<string, string | undefined>;
  pathPrepend?: string[];
  fakeModel?: FakeModel;
  officeDir?: string;
  codexConfig?: string;
  mcpToolsApproval?: 'approve' | 'prompt';
}

export interface RunningCompanion {
  origin: string;
  port: number;
  /** The event receiver for outside tools (its port is ephemeral in tests). */
  eventsOrigin: string;
  /** The companion's process, for tests of how it ends. */
  pid: number;
  /** The app's secret the companion created in its data folder. */
  token: string;
  /** fetch of a /local-api path on this companion, with the secret. */
  api: LocalApiFetch;
  /** The secret as a header object ({authorization}). */
  auth: Record<string, string>;
  root: string;
  home: string;
  codexHome: string;
  dataDir: string;
  workspace: string;
  env: Record<string, string>;
  fakeModel: FakeModel;
  logs(): string;
  stop(): Promise<void>;
}

function firstExisting(...candidates: string[]): string {
  return candidates.find((candidate) => fs.existsSync(candidate)) ?? candidates[candidates.length - 1];
}

export function codexBinary(): string {
  const built = path.join(APP_DIR, 'codex', 'bin', 'codex');
  return fs.existsSync(built) ? built : codexBinaryPath();
}

export function nodeBinary(): string {
  return firstExisting(path.join(APP_DIR, 'node'), process.execPath);
}

/** A temp root outside /tmp for HOME, CODEX_HOME and friends. */
export function makeTestRoot(prefix = 'companion'): string {
  const base = path.join(REPO_ROOT, 'build', 'test-tmp');
  fs.mkdirSync(base, { recursive: true });
  return fs.mkdtempSync(path.join(base, `${prefix}-`));
}

const tomlString = (value: string) => JSON.stringify(value);

/** config.toml for Codex against the fake model, with the office's MCP server registered. */
export function codexConfigToml(opts: {
  modelUrl: string;
  companionUrl?: string;
  /** The companion's data folder, where the office's MCP server reads the app's secret. */
  dataDir?: string;
  mcpToolsApproval?: 'approve' | 'prompt';
  /** The provider takes no key from the environment: Codex must be signed in, as for OpenAI's own. */
  needsSignIn?: boolean;
  extra?: string;
}): string {
  const lines = [
    'model = "fake-model"',
    'model_provider = "fake"',
    '',
    '[model_providers.fake]',
    'name = "Fake local model"',
    `base_url = ${tomlString(opts.modelUrl)}`,
    opts.needsSignIn ? 'requires_openai_auth = true' : 'env_key = "FAKE_API_KEY"',
    'wire_api = "responses"',
    'request_max_retries = 0',
    'stream_max_retries = 0',
  ];
  if (opts.companionUrl) {
    lines.push(
      '',
      '[mcp_servers.quorvane_manager]',
      `command = ${tomlString(nodeBinary())}`,
      `args = [${tomlString(path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs'))}]`,
      'startup_timeout_sec = 30',
      'tool_timeout_sec = 120',
      // A turn starts only once the server is up: on a busy machine the model's first call could
      // otherwise come before its tools are listed, and Codex would not know them.
      'required = true',
    );
    if ((opts.mcpToolsApproval ?? 'approve') === 'approve') lines.push('default_tools_approval_mode = "approve"');
    lines.push('', '[mcp_servers.quorvane_manager.env]', `QUORVANE_COMPANION_URL = ${tomlString(opts.companionUrl)}`);
    if (opts.dataDir) lines.push(`QUORVANE_DATA_DIR = ${tomlString(opts.dataDir)}`);
  }
  if (opts.extra) lines.push('', opts.extra);
  return `${lines.join('\n')}\n`;
}

export async function startCompanion(options: CompanionOptions = {}): Promise<RunningCompanion> {
  const serverScript = path.join(APP_DIR, 'companion', 'server.mjs');
  if (!fs.existsSync(serverScript)) {
    throw new Error(`${serverScript} is missing: run "make build" (or "node companion/build.mjs") first.`);
  }
  const root = makeTestRoot();
  const dirs = {
    home: path.join(root, 'home'),
    codexHome: path.join(root, 'home', '.codex'),
    config: path.join(root, 'xdg', 'config'),
    data: path.join(root, 'xdg', 'data'),
    state: path.join(root, 'xdg', 'state'),
    cache: path.join(root, 'xdg', 'cache'),
    runtime: path.join(root, 'xdg', 'runtime'),
    tmp: path.join(root, 'tmp'),
    appData: path.join(root, 'xdg', 'data', 'com.brimwick.quorvane'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const defaultDataDir = path.join(dirs.appData, 'data');
  const workspace = path.join(dirs.appData, 'workspace');
  fs.mkdirSync(workspace, { recursive: true });

  const fakeModel = options.fakeModel ?? (await startFakeModel());
  const ownModel = !options.fakeModel;
  // Written again with the MCP server once the companion's port is known.
  fs.writeFileSync(path.join(dirs.codexHome, 'config.toml'), codexConfigToml({ modelUrl: fakeModel.url, extra: options.codexConfig }));

  const basePath = process.env.PATH ?? '/usr/bin:/bin';
  const env: Record<string, string> = {};
  for (const [key, value] of Object.entries(process.env)) if (value !== undefined) env[key] = value;
  delete env.RUST_BACKTRACE;
  Object.assign(env, {
    HOME: dirs.home,
    CODEX_HOME: dirs.codexHome,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_STATE_HOME: dirs.state,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    TMPDIR: dirs.tmp,
    FAKE_API_KEY: 'fake-key',
    PATH: [...(options.pathPrepend ?? []), basePath].join(':'),
    QUORVANE_DATA_DIR: defaultDataDir,
    QUORVANE_WORKSPACE: workspace,
    QUORVANE_CODEX_ENTRYPOINT: codexBinary(),
    QUORVANE_CLOUDFLARED_ENTRYPOINT: path.join(APP_DIR, 'cloudflared', 'cloudflared'),
    QUORVANE_COMPANION_PORT: '0',
    QUORVANE_EVENTS_PORT: '0',
    QUORVANE_OFFICE_DIR: options.officeDir ?? path.join(APP_DIR, 'office'),
    // If the test process dies without stop(), the closed pipe ends the companion and its Codex runs.
    QUORVANE_EXIT_WITH_STDIN: '1',
  });
  for (const [key, value] of Object.entries(options.env ?? {})) {
    if (value === undefined) delete env[key];
    else env[key] = value;
  }
  // A test may hand a second companion the first one's data folder.
  const dataDir = env.QUORVANE_DATA_DIR || defaultDataDir;

  const child: ChildProcess = spawn(nodeBinary(), [serverScript], {
    cwd: dirs.appData,
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let output = '';
  let eventsPort = 0;
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`companion did not start within 20 s:\n${output}`)), 20_000);
    const onData = (chunk: Buffer) => {
      output += chunk.toString('utf8');
      const match = /"port":(\d+)[^\n]*"msg":"companion listening"/.exec(output);
      if (match) {
        clearTimeout(timer);
        eventsPort = Number(/"eventsPort":(\d+)/.exec(match[0])?.[1] ?? 0);
        resolve(Number(match[1]));
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString('utf8')));
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`companion exited with ${code} before listening:\n${output}`));
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  const token = fs.readFileSync(path.join(dataDir, 'local-api-token'), 'utf8').trim();
  fs.writeFileSync(
    path.join(dirs.codexHome, 'config.toml'),
    codexConfigToml({
      modelUrl: fakeModel.url,
      companionUrl: origin,
      dataDir,
      mcpToolsApproval: options.mcpToolsApproval,
      extra: options.codexConfig,
    }),
  );

  let stopped = false;
  return {
    origin,
    port,
    eventsOrigin: `http://127.0.0.1:${eventsPort}`,
    pid: child.pid!,
    token,
    api: localApiFetch(origin, token),
    auth: secretHeaders(token),
    root,
    home: dirs.home,
    codexHome: dirs.codexHome,
    dataDir,
    workspace,
    env,
    fakeModel,
    logs: () => output,
    async stop() {
      if (stopped) return;
      stopped = true;
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      if (ownModel) await fakeModel.close();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}
