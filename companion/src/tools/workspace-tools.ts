import path from 'node:path';
import type { McpInstallBody, WorkspaceToolBody, WorkspaceToolRecord, WorkspaceToolState } from '@tellaro/protocol/workspace-tools';
import { checkWritableInside, writeFilesInside } from '../files/inside-folder.js';
import { existingFolder, realFolder } from '../git/folders.js';
import type { GitHubCli } from '../git/github-cli.js';
import { HttpError } from '../http/errors.js';
import { catalogueTool, TOOL_CATALOGUE } from './catalogue.js';
import { configuredServerIds, discoverMcpServers, OFFICE_MCP_SERVER } from './codex-mcp-config.js';
import type { StoredTool, ToolStore } from './tool-store.js';

/** Where a workspace's installed tools are written for Codex tasks and people to read. */
export const TOOLS_FILE = path.join('.tellaro', 'tools.json');

/** What a Codex task in a workspace gets of its tools. */
export interface TaskTools {
  /** Sentences for the task's prompt; empty when nothing is installed for the worker. */
  promptLines: string[];
  /** `-c` overrides for `codex app-server`: MCP servers switched on or off for this worker. */
  codexArgs: string[];
}

const unique = (ids: readonly string[]) => [...new Set(ids)];

/**
 * Workspace tools: the catalogue merged with what the user installed in a
 * workspace folder, on which desks, for which workers. The database holds the
 * state; `.tellaro/tools.json` in the workspace mirrors the installed tools.
 */
export class WorkspaceTools {
  private readonly store: ToolStore;
  private readonly github: GitHubCli;
  private readonly env: NodeJS.ProcessEnv;
  /** Maps a lane's folder to its repository, whose tools the lane shares. */
  private readonly laneRepository: (folder: string) => string | undefined;

  constructor(options: { store: ToolStore; github: GitHubCli; env: NodeJS.ProcessEnv; laneRepository?: (folder: string) => string | undefined }) {
    this.store = options.store;
    this.github = options.github;
    this.env = options.env;
    this.laneRepository = options.laneRepository ?? (() => undefined);
  }

  async state(workspacePath: string): Promise<WorkspaceToolState> {
    const folder = existingFolder(workspacePath);
    const stored = new Map(this.store.withPlanAssignments(realFolder(folder)).map((tool) => [tool.toolId, tool]));
    const github = (await this.github.availability(folder)).available;
    const tools: WorkspaceToolRecord[] = TOOL_CATALOGUE.map((entry) => {
      const saved = stored.get(entry.id);
      return {
        id: entry.id,
        name: entry.name,
        icon: entry.icon,
        description: entry.description,
        capabilities: entry.capabilities,
        installed: saved?.installed ?? false,
        available: entry.needs === 'local' || (entry.needs === 'github' && github),
        allowedWorkerIds: saved?.allowedWorkerIds ?? [],
        installedWorkstationIds: saved?.installedWorkstationIds ?? [],
        kind: 'catalogue',
      };
    });
    const present = configuredServerIds(this.env);
    for (const saved of stored.values()) {
      if (saved.kind !== 'mcp' || !saved.installed) continue;
      const server = saved.server ?? { name: saved.toolId, transport: 'stdio', scope: 'user' };
      tools.push({
        id: saved.toolId,
        name: server.name,
        icon: server.transport === 'http' ? '◎' : '⌁',
        description: `MCP server from your ${server.scope} Codex configuration (${server.transport}).`,
        capabilities: ['mcp', server.transport],
        installed: true,
        // Removed from the configuration since: shown, but Codex could not start it.
        available: present.has(saved.toolId),
        allowedWorkerIds: saved.allowedWorkerIds,
        installedWorkstationIds: saved.installedWorkstationIds,
        kind: 'mcp',
      });
    }
    return { workspacePath: folder, tools };
  }

  async update(body: WorkspaceToolBody): Promise<WorkspaceToolState> {
    const folder = existingFolder(body.workspacePath);
    const key = realFolder(folder);
    const current = this.store.forWorkspace(key).find((tool) => tool.toolId === body.toolId);
    const entry = catalogueTool(body.toolId);
    if (!entry && current?.kind !== 'mcp') throw new HttpError(404, `There is no tool ${body.toolId} in this workspace.`);
    const desks = body.enabled ? unique(body.installedWorkstationIds) : [];
    const installing = desks.some((desk) => !current?.installedWorkstationIds.includes(desk)) || (body.enabled && !current?.installed);
    if (entry && installing) {
      const state = await this.state(folder);
      if (!state.tools.find((tool) => tool.id === entry.id)?.available) {
        throw new HttpError(409, `${entry.name} needs its connector set up before it can be installed.`);
      }
    }
    checkToolsFileWritable(folder);
    this.store.save(key, {
      toolId: body.toolId,
      kind: entry ? 'catalogue' : 'mcp',
      installed: body.enabled,
      allowedWorkerIds: unique(body.allowedWorkerIds),
      installedWorkstationIds: desks,
      ...(current?.server ? { server: current.server } : {}),
    });
    return this.written(folder);
  }

  /** Installs a server of the user's Codex configuration, read again here: the request only names it. */
  async installMcp(body: McpInstallBody): Promise<WorkspaceToolState> {
    const folder = existingFolder(body.workspacePath);
    const server = discoverMcpServers(this.env).find((candidate) => candidate.id === body.id);
    if (!server) throw new HttpError(404, `Your Codex configuration has no MCP server named ${body.id}.`);
    if (catalogueTool(server.id)) throw new HttpError(409, `The MCP server ${server.id} has the name of an office tool; rename it in your Codex configuration to install it.`);
    if (server.id === OFFICE_MCP_SERVER) throw new HttpError(409, `${OFFICE_MCP_SERVER} is the office's own server: every Codex session has it already.`);
    const key = realFolder(folder);
    const current = this.store.forWorkspace(key).find((tool) => tool.toolId === server.id);
    checkToolsFileWritable(folder);
    this.store.save(key, {
      toolId: server.id,
      kind: 'mcp',
      installed: true,
      allowedWorkerIds: unique([...(current?.installed ? current.allowedWorkerIds : []), ...body.allowedWorkerIds]),
      installedWorkstationIds: unique([...(current?.installed ? current.installedWorkstationIds : []), ...body.installedWorkstationIds]),
      server: { name: server.name, transport: server.transport, scope: server.scope },
    });
    return this.written(folder);
  }

  /** The new state, after mirroring it into the workspace's tools file. */
  private async written(folder: string): Promise<WorkspaceToolState> {
    const state = await this.state(folder);
    writeToolsFile(folder, state);
    return state;
  }

  /**
   * What a task of `workerId` in `workspace` gets: a note on its installed
   * tools, and each installed MCP server switched on when the worker may use
   * it (no list of allowed workers means everyone), off when not. Servers no
   * longer in the configuration are left out: Codex refuses a server without
   * a command or address.
   */
  forTask(workspace: string, workerId: string | undefined): TaskTools {
    let key = realFolder(workspace);
    let stored = this.store.withPlanAssignments(key);
    if (!stored.length) {
      const repository = this.laneRepository(key);
      if (repository) {
        key = repository;
        stored = this.store.withPlanAssignments(key);
      }
    }
    const installed = stored.filter((tool) => tool.installed);
    // A server the office installed and then removed stays off: the loadout no longer shows it.
    const removed = stored.filter((tool) => tool.kind === 'mcp' && !tool.installed);
    if (!installed.length && !removed.length) return { promptLines: [], codexArgs: [] };
    const allowed = (tool: StoredTool) => !tool.allowedWorkerIds.length || (workerId !== undefined && tool.allowedWorkerIds.includes(workerId));
    const present = installed.some((tool) => tool.kind === 'mcp') || removed.length ? configuredServerIds(this.env) : new Set<string>();
    const codexArgs = [...installed, ...removed]
      .filter((tool) => tool.kind === 'mcp' && present.has(tool.toolId) && tool.toolId !== OFFICE_MCP_SERVER)
      .flatMap((tool) => ['-c', `mcp_servers.${tool.toolId}.enabled=${tool.installed && allowed(tool)}`]);
    const names = installed.filter(allowed).map((tool) => catalogueTool(tool.toolId)?.name ?? tool.server?.name ?? tool.toolId);
    const promptLines = names.length
      ? [`Tools installed for you in this workspace (listed in ${path.join(key, TOOLS_FILE)}): ${names.join(', ')}.`]
      : [];
    return { promptLines, codexArgs };
  }
}

/** The folder Tellaro keeps its own files in, inside a workspace; it ignores itself in Git. */
const OWN_FOLDER_IGNORE = path.join('.tellaro', '.gitignore');

/**
 * `.tellaro/tools.json`: the installed tools, for Codex tasks and people.
 * The folder ignores itself in Git, so lanes and commits never pick it up.
 * A cloned repository may carry `.tellaro` or either file as a link: then
 * nothing is written and the refusal says why.
 */
export function writeToolsFile(folder: string, state: WorkspaceToolState): void {
  const installed = state.tools
    .filter((tool) => tool.installed)
    .map(({ id, name, kind, capabilities, allowedWorkerIds, installedWorkstationIds }) => ({
      id,
      name,
      kind,
      capabilities,
      allowedWorkerIds,
      installedWorkstationIds,
    }));
  writeFilesInside(folder, [
    { path: OWN_FOLDER_IGNORE, content: '*\n' },
    { path: TOOLS_FILE, content: `${JSON.stringify({ workspacePath: state.workspacePath, tools: installed }, null, 2)}\n` },
  ]);
}

/** Refuses, before anything is stored, a workspace whose tools file could not be written. */
function checkToolsFileWritable(folder: string): void {
  checkWritableInside(folder, [OWN_FOLDER_IGNORE, TOOLS_FILE]);
}
