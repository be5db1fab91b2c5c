import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LOCAL_API_TOKEN_ENV, LOCAL_API_TOKEN_PATTERN } from '@tellaro/protocol/local-api-secret';
import { EVENT_RECEIVER_PORT } from '@tellaro/protocol/tunnel';
import { ensureTokenFile } from './local-api-token.js';

/** Everything the companion reads from its environment, resolved once at start. */
export interface CompanionConfig {
  port: number;
  /** The event receiver for outside tools (8788; 0 picks a free port, for tests). */
  eventsPort: number;
  dataDir: string;
  workspace: string;
  codexEntrypoint: string;
  /** The relay that connects the threads of the companion's Codex to the office's MCP server inside it. */
  mcpRelayEntrypoint: string;
  cloudflaredEntrypoint: string;
  officeDir: string;
  /** How long Codex may keep retrying an unreachable model before the task fails. */
  modelRetryLimitMs: number;
  /** A turn whose model shows no progress for this long is stopped. */
  turnStallMs: number;
  /** The app's secret every /local-api request must carry. */
  localApiToken: string;
  /** Sentences the shell could only tell on its standard error, for the office to show once. */
  startupNotices?: string[];
}

/**
 * The app's secret: handed over by the shell in the environment, else read
 * from (or created in) the data folder's token file. The variable is removed
 * from `env` once read, so no program the companion starts inherits it.
 */
export function loadLocalApiToken(dataDir: string, env: NodeJS.ProcessEnv = process.env): string {
  const given = env[LOCAL_API_TOKEN_ENV];
  delete env[LOCAL_API_TOKEN_ENV];
  if (given === undefined || given === '') return ensureTokenFile(dataDir);
  if (!LOCAL_API_TOKEN_PATTERN.test(given)) {
    throw new Error(`${LOCAL_API_TOKEN_ENV} must be 64 lower-case hexadecimal characters.`);
  }
  return given;
}

function portFrom(env: NodeJS.ProcessEnv, name: string, fallback: number): number {
  const text = env[name];
  const port = text === undefined || text === '' ? fallback : Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`${name} must be a port number, not "${text}".`);
  return port;
}

function positiveMs(env: NodeJS.ProcessEnv, name: string, fallback: number): number {
  const text = env[name];
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0) throw new Error(`${name} must be a positive number of milliseconds, not "${text}".`);
  return value;
}

export function configFromEnv(env: NodeJS.ProcessEnv = process.env, moduleUrl = import.meta.url): CompanionConfig {
  const here = path.dirname(fileURLToPath(moduleUrl));
  const port = portFrom(env, 'QUORVANE_COMPANION_PORT', 8787);
  const dataDir = path.resolve(env.QUORVANE_DATA_DIR || path.join(process.cwd(), 'data'));
  return {
    port,
    eventsPort: portFrom(env, 'QUORVANE_EVENTS_PORT', EVENT_RECEIVER_PORT),
    dataDir,
    workspace: path.resolve(env.QUORVANE_WORKSPACE || path.join(process.cwd(), 'workspace')),
    codexEntrypoint: env.QUORVANE_CODEX_ENTRYPOINT || 'codex',
    mcpRelayEntrypoint: path.resolve(env.QUORVANE_MCP_RELAY || path.join(here, '..', 'tellaro-mcp-relay')),
    cloudflaredEntrypoint: env.QUORVANE_CLOUDFLARED_ENTRYPOINT || 'cloudflared',
    officeDir: path.resolve(env.QUORVANE_OFFICE_DIR || path.join(here, '..', 'office')),
    modelRetryLimitMs: Number(env.QUORVANE_MODEL_RETRY_LIMIT_MS) || 60_000,
    turnStallMs: positiveMs(env, 'QUORVANE_TURN_STALL_MS', 10 * 60_000),
    localApiToken: loadLocalApiToken(dataDir, env),
    startupNotices: (env.QUORVANE_STARTUP_NOTICES ?? '')
      .split('\n')
      .map((line) => line.trim())
      .filter(Boolean),
  };
}
