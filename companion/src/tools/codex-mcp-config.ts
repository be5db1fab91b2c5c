import fs from 'node:fs';
import path from 'node:path';
import { parse } from 'smol-toml';
import type { DiscoveredMcpServer } from '@tellaro/protocol/workspace-tools';
import { HttpError } from '../http/errors.js';

/** Codex's folder for its configuration: CODEX_HOME, else ~/.codex. */
export function codexHome(env: NodeJS.ProcessEnv): string {
  return env.CODEX_HOME || path.join(env.HOME || '', '.codex');
}

export function userConfigFile(env: NodeJS.ProcessEnv): string {
  return path.join(codexHome(env), 'config.toml');
}

/** The office's own server, which the Codex integration registers for every session: never offered, never switched off. */
export const OFFICE_MCP_SERVER = 'quorvane_manager';

/** Codex accepts these server names only. */
const SERVER_ID = /^[A-Za-z0-9_-]+$/;

/**
 * The MCP servers of the user's Codex configuration, read with a TOML
 * parser. Nothing is started: a server's command is only looked up on the
 * PATH to tell "ready" from "offline". Secrets in the entries (env values,
 * headers) are not part of the answer.
 */
export function discoverMcpServers(env: NodeJS.ProcessEnv): DiscoveredMcpServer[] {
  const file = userConfigFile(env);
  const tables = readServerTables(file);
  const servers: DiscoveredMcpServer[] = [];
  for (const [id, entry] of Object.entries(tables)) {
    if (!SERVER_ID.test(id) || id === OFFICE_MCP_SERVER || !entry || typeof entry !== 'object') continue;
    const table = entry as Record<string, unknown>;
    const command = typeof table.command === 'string' ? table.command : undefined;
    const url = typeof table.url === 'string' ? table.url : undefined;
    if (!command && !url) continue;
    let status = command ? (findProgram(command, env) ? 'ready' : 'offline') : 'configured';
    if (table.enabled === false) status = 'disabled';
    servers.push({ id, name: id, icon: command ? '⌁' : '◎', status, transport: command ? 'stdio' : 'http', scope: 'user' });
  }
  return servers;
}

/** The ids of the servers the configuration holds now (installed ones may have been removed since). */
export function configuredServerIds(env: NodeJS.ProcessEnv): Set<string> {
  try {
    return new Set(discoverMcpServers(env).map((server) => server.id));
  } catch {
    return new Set();
  }
}

function readServerTables(file: string): Record<string, unknown> {
  let text: string;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return {};
    throw new HttpError(500, `Your Codex configuration ${file} cannot be read: ${(error as Error).message}.`);
  }
  let config: Record<string, unknown>;
  try {
    config = parse(text) as Record<string, unknown>;
  } catch (error) {
    const first = String((error as Error).message).split('\n')[0].replace(/\.$/, '');
    throw new HttpError(422, `Your Codex configuration ${file} is not valid TOML: ${first}.`);
  }
  const servers = config.mcp_servers;
  return servers && typeof servers === 'object' && !Array.isArray(servers) ? (servers as Record<string, unknown>) : {};
}

function isExecutable(file: string): boolean {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

/** Whether a command resolves to a program, the way a shell would look it up; nothing is run. */
export function findProgram(command: string, env: NodeJS.ProcessEnv): boolean {
  if (command.includes('/')) return isExecutable(path.resolve(codexHome(env), command));
  return (env.PATH ?? '')
    .split(path.delimiter)
    .filter(Boolean)
    .some((dir) => isExecutable(path.join(dir, command)));
}
