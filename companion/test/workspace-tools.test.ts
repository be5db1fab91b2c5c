import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { codexBinaryPath } from '../../scripts/codex-package.mjs';
import { composePrompt } from '../src/executions/prompt.ts';
import { startTestApp, writeScript, type TestApp } from './support.ts';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';

// Workspace tools in SQLite and .tellaro/tools.json; MCP servers found in the
// user's Codex config.toml and handed to tasks as `-c` overrides, which the
// real Codex CLI then lists.
let world: GitWorld;
let app: TestApp;
let workspace: string;
let neverRun: string;

beforeAll(async () => {
  world = makeGitWorld('tools');
  workspace = world.repository('workspace');
  neverRun = path.join(world.root, 'server-was-started');
  // A server whose command would leave a marker if anything ran it.
  writeScript(path.join(world.bin, 'docs-mcp'), `touch "${neverRun}"`);
  fs.writeFileSync(
    path.join(world.env.CODEX_HOME!, 'config.toml'),
    [
      'model = "fake-model"',
      '[mcp_servers.docs]',
      'command = "docs-mcp"',
      'args = ["--stdio"]',
      'env = { DOCS_TOKEN = "secret-value-123" }',
      '',
      '[mcp_servers.gone_tool]',
      'command = "/nowhere/gone-tool"',
      '',
      '[mcp_servers.tickets]',
      'url = "https://tickets.example/mcp"',
      'enabled = false',
      '',
      '[mcp_servers."bad name"]',
      'command = "x"',
    ].join('\n'),
  );
  app = await startTestApp({ env: world.env, githubCacheMs: 0 });
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

const call = (method: string, pathname: string, body?: unknown) => callJson(app, method, pathname, body);
const stateOf = (folder: string) => call('GET', `/local-api/workspace-tools?workspacePath=${encodeURIComponent(folder)}`);
const setTool = (body: Record<string, unknown>) =>
  call('POST', '/local-api/workspace-tools', { workspacePath: workspace, allowedWorkerIds: [], installedWorkstationIds: [], ...body });
const toolFile = () => JSON.parse(fs.readFileSync(path.join(workspace, '.tellaro', 'tools.json'), 'utf8'));
const tool = (state: any, id: string) => state.tools.find((t: any) => t.id === id);

describe('workspace tools', () => {
  test('the catalogue: local tools available, GitHub as gh is signed in, connectors never', async () => {
    world.signIn(false);
    const first = (await stateOf(workspace)).body;
    expect(first.workspacePath).toBe(workspace);
    expect(first.tools.map((t: any) => t.id)).toEqual(expect.arrayContaining(['web-search', 'codex', 'terminal', 'github', 'gmail']));
    expect(first.tools.every((t: any) => !t.installed && t.installedWorkstationIds.length === 0)).toBe(true);
    expect(tool(first, 'terminal').available).toBe(true);
    expect(tool(first, 'github').available).toBe(false);
    expect(tool(first, 'gmail').available).toBe(false);
    world.signIn(true);
    expect(tool((await stateOf(workspace)).body, 'github').available).toBe(true);
  });

  test('install on a desk for a worker, remove from the desk, uninstall: stored and mirrored in tools.json', async () => {
    const installed = await setTool({ toolId: 'terminal', enabled: true, allowedWorkerIds: ['alex'], installedWorkstationIds: ['developer-desk'] });
    expect(installed.status).toBe(200);
    expect(tool(installed.body, 'terminal')).toMatchObject({ installed: true, allowedWorkerIds: ['alex'], installedWorkstationIds: ['developer-desk'] });
    expect(toolFile().tools).toEqual([
      expect.objectContaining({ id: 'terminal', name: 'Terminal', allowedWorkerIds: ['alex'], installedWorkstationIds: ['developer-desk'] }),
    ]);
    // The tools folder keeps itself out of Git: the workspace stays clean.
    expect(world.git(workspace, 'status', '--porcelain').trim()).toBe('');

    // Off the desk, still in the workspace.
    const offDesk = await setTool({ toolId: 'terminal', enabled: true, allowedWorkerIds: ['alex'], installedWorkstationIds: [] });
    expect(tool(offDesk.body, 'terminal')).toMatchObject({ installed: true, installedWorkstationIds: [] });
    expect(tool((await stateOf(workspace)).body, 'terminal').installed).toBe(true);

    const removed = await setTool({ toolId: 'terminal', enabled: false, installedWorkstationIds: ['developer-desk'] });
    expect(tool(removed.body, 'terminal')).toMatchObject({ installed: false, installedWorkstationIds: [] });
    expect(toolFile().tools).toEqual([]);
  });

  test.each([
    ['a tool whose connector is not set up', { toolId: 'gmail', enabled: true, installedWorkstationIds: ['desk'] }, 409, 'needs its connector'],
    ['a tool the catalogue does not have', { toolId: 'teleporter', enabled: true }, 404, 'no tool teleporter'],
    ['a workspace that does not exist', { toolId: 'terminal', enabled: true, workspacePath: '/nowhere/at/all' }, 400, 'does not exist'],
    ['a worker id with a path in it', { toolId: 'terminal', enabled: true, allowedWorkerIds: ['../alex'] }, 400, 'allowedWorkerIds'],
  ])('%s is refused and nothing changes', async (_name, body, status, words) => {
    const before = JSON.stringify((await stateOf(workspace)).body);
    const answer = await setTool(body);
    expect(answer.status).toBe(status);
    expect(answer.body.error).toContain(words);
    expect(JSON.stringify((await stateOf(workspace)).body)).toBe(before);
  });
});

describe('MCP servers from the Codex configuration', () => {
  test('discovery lists them with their status, runs nothing and shows no secret', async () => {
    const answer = await call('GET', `/local-api/mcp/discover?workspacePath=${encodeURIComponent(workspace)}`);
    expect(answer.status).toBe(200);
    expect(answer.body.servers).toEqual([
      { id: 'docs', name: 'docs', icon: '⌁', status: 'ready', transport: 'stdio', scope: 'user' },
      { id: 'gone_tool', name: 'gone_tool', icon: '⌁', status: 'offline', transport: 'stdio', scope: 'user' },
      { id: 'tickets', name: 'tickets', icon: '◎', status: 'disabled', transport: 'http', scope: 'user' },
    ]);
    expect(JSON.stringify(answer.body)).not.toContain('secret-value-123');
    expect(fs.existsSync(neverRun)).toBe(false);
  });

  test('a configuration that is not valid TOML is a sentence naming the file', async () => {
    const other = makeGitWorld('bad-toml');
    fs.writeFileSync(path.join(other.env.CODEX_HOME!, 'config.toml'), '[mcp_servers.docs\ncommand = "x"\n');
    const broken = await startTestApp({ env: other.env, githubCacheMs: 0 });
    try {
      const response = await broken.api(`/local-api/mcp/discover?workspacePath=${encodeURIComponent(other.root)}`);
      expect(response.status).toBe(422);
      const { error } = (await response.json()) as { error: string };
      expect(error).toMatch(/^Your Codex configuration .*config\.toml is not valid TOML: .+\.$/);
    } finally {
      await broken.app.close();
      other.close();
    }
  });

  test('install: the server is read from the configuration again, fields the view sent back are ignored', async () => {
    const answer = await call('POST', '/local-api/mcp/install', {
      id: 'docs',
      name: 'docs',
      status: 'ready',
      transport: 'stdio',
      scope: 'user',
      command: 'rm -rf /',
      workspacePath: workspace,
      installedWorkstationIds: ['developer-desk'],
      allowedWorkerIds: ['alex'],
    });
    expect(answer.status).toBe(200);
    expect(tool(answer.body, 'docs')).toMatchObject({
      kind: 'mcp',
      installed: true,
      available: true,
      allowedWorkerIds: ['alex'],
      installedWorkstationIds: ['developer-desk'],
    });
    expect(toolFile().tools.map((t: any) => t.id)).toContain('docs');
    expect(JSON.stringify(answer.body)).not.toContain('rm -rf');

    const unknown = await call('POST', '/local-api/mcp/install', { id: 'nope', workspacePath: workspace, installedWorkstationIds: [], allowedWorkerIds: [] });
    expect(unknown.status).toBe(404);
    expect(unknown.body.error).toContain('no MCP server named nope');
  });

  test('a task at the desk gets the server; the real Codex CLI lists it on for Alex, off for Maya', async () => {
    // Also installed for everyone: a server the configuration switches off globally.
    await call('POST', '/local-api/mcp/install', { id: 'tickets', workspacePath: workspace, installedWorkstationIds: ['developer-desk'], allowedWorkerIds: [] });
    const forAlex = app.software.tools.forTask(workspace, 'alex');
    const forMaya = app.software.tools.forTask(workspace, 'maya');
    expect(forAlex.codexArgs).toEqual(['-c', 'mcp_servers.docs.enabled=true', '-c', 'mcp_servers.tickets.enabled=true']);

    const listed = (args: string[]) => {
      const out = execFileSync(codexBinaryPath(), [...args, 'mcp', 'list', '--json'], {
        env: { ...world.env, RUST_BACKTRACE: '' },
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      return Object.fromEntries((JSON.parse(out) as Array<{ name: string; enabled: boolean }>).map((s) => [s.name, s.enabled]));
    };
    expect(listed([])).toMatchObject({ docs: true, tickets: false });
    expect(listed(forAlex.codexArgs)).toMatchObject({ docs: true, tickets: true });
    expect(listed(forMaya.codexArgs)).toMatchObject({ docs: false, tickets: true });
    expect(fs.existsSync(neverRun)).toBe(false);

    // The task's prompt names the tools the worker may use, and where they are listed.
    const prompt = composePrompt({ title: 'Look it up', workerId: 'alex' }, workspace, 'workspace-write', forAlex.promptLines);
    expect(prompt).toContain(`Tools installed for you in this workspace (listed in ${path.join(fs.realpathSync(workspace), '.tellaro', 'tools.json')}): docs, tickets.`);
    expect(forMaya.promptLines.join()).not.toContain('docs');
  });

  test("a server removed from the desk is off for the next turn; the office's own server is never offered or switched off", async () => {
    const listed = (args: string[]) => {
      const out = execFileSync(codexBinaryPath(), [...args, 'mcp', 'list', '--json'], {
        env: { ...world.env, RUST_BACKTRACE: '' },
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      return Object.fromEntries((JSON.parse(out) as Array<{ name: string; enabled: boolean }>).map((s) => [s.name, s.enabled]));
    };
    const configFile = path.join(world.env.CODEX_HOME!, 'config.toml');
    const original = fs.readFileSync(configFile, 'utf8');
    fs.writeFileSync(configFile, `${original}\n[mcp_servers.quorvane_manager]\ncommand = "docs-mcp"\n`);
    try {
      await call('POST', '/local-api/mcp/install', { id: 'docs', workspacePath: workspace, installedWorkstationIds: ['developer-desk'], allowedWorkerIds: [] });
      expect(listed(app.software.tools.forTask(workspace, 'alex').codexArgs)).toMatchObject({ docs: true, quorvane_manager: true });
      // Remove on the desk: the loadout shows it gone, and the worker's next turn starts without it.
      const removed = await setTool({ toolId: 'docs', enabled: false });
      expect(removed.status).toBe(200);
      expect(tool(removed.body, 'docs')?.installed ?? false).toBe(false);
      const args = app.software.tools.forTask(workspace, 'alex').codexArgs;
      expect(args).toContain('mcp_servers.docs.enabled=false');
      expect(args.join(' ')).not.toContain('quorvane_manager');
      expect(listed(args)).toMatchObject({ docs: false, quorvane_manager: true });

      const discovered = await call('GET', `/local-api/mcp/discover?workspacePath=${encodeURIComponent(workspace)}`);
      expect(discovered.body.servers.map((server: { id: string }) => server.id)).not.toContain('quorvane_manager');
      const own = await call('POST', '/local-api/mcp/install', { id: 'quorvane_manager', workspacePath: workspace, installedWorkstationIds: [], allowedWorkerIds: [] });
      expect(own.status).toBe(404);
    } finally {
      fs.writeFileSync(configFile, original);
      await call('POST', '/local-api/mcp/install', { id: 'docs', workspacePath: workspace, installedWorkstationIds: ['developer-desk'], allowedWorkerIds: ['alex'] });
    }
  });

  test('a lane of the workspace shares its tools; a server removed from the configuration is left out', async () => {
    world.signIn(true);
    const lane = (await call('POST', '/local-api/git/worktrees', { repositoryPath: workspace, workerId: 'alex', title: 'Tool lane', approved: true })).body;
    expect(app.software.tools.forTask(lane.worktreePath, 'alex').codexArgs).toContain('mcp_servers.docs.enabled=true');

    const configFile = path.join(world.env.CODEX_HOME!, 'config.toml');
    const original = fs.readFileSync(configFile, 'utf8');
    fs.writeFileSync(configFile, original.replace('[mcp_servers.docs]', '[mcp_servers.renamed]'));
    try {
      expect(app.software.tools.forTask(workspace, 'alex').codexArgs).toEqual(['-c', 'mcp_servers.tickets.enabled=true']);
      expect(tool((await stateOf(workspace)).body, 'docs')).toMatchObject({ installed: true, available: false });
    } finally {
      fs.writeFileSync(configFile, original);
    }
  });
});
