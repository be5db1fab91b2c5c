import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { isLocalApiToken, readOrCreateLocalApiTokenFile } from './local-api-token.js';

/** Everything the companion reads from its environment, resolved once at start. */
export interface CompanionConfig {
  port: number;
  dataDir: string;
  workspace: string;
  codexEntrypoint: string;
  cloudflaredEntrypoint: string;
  officeDir: string;
  /** How long Codex may keep retrying an unreachable model before the task fails. */
  modelRetryLimitMs: number;
  /** The app's secret as the shell handed it over; absent when started without the shell. */
  localApiToken?: string;
  /** Sentences the shell could only tell on its standard error, for the office to show once. */
  startupNotices?: string[];
}

export function configFromEnv(env: NodeJS.ProcessEnv = process.env, moduleUrl = import.meta.url): CompanionConfig {
  const here = path.dirname(fileURLToPath(moduleUrl));
  const portText = env.QUORVANE_COMPANION_PORT;
  const port = portText === undefined || portText === '' ? 8787 : Number(portText);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`QUORVANE_COMPANION_PORT must be a port number, not "${portText}".`);
  }
  const dataDir = env.QUORVANE_DATA_DIR || path.join(process.cwd(), 'data');
  const token = env.QUORVANE_LOCAL_API_TOKEN;
  if (token !== undefined && token !== '' && !isLocalApiToken(token)) {
    throw new Error('QUORVANE_LOCAL_API_TOKEN must be 64 lower-case hexadecimal characters.');
  }
  return {
    port,
    dataDir: path.resolve(dataDir),
    workspace: path.resolve(env.QUORVANE_WORKSPACE || path.join(process.cwd(), 'workspace')),
    codexEntrypoint: env.QUORVANE_CODEX_ENTRYPOINT || 'codex',
    cloudflaredEntrypoint: env.QUORVANE_CLOUDFLARED_ENTRYPOINT || 'cloudflared',
    officeDir: path.resolve(env.QUORVANE_OFFICE_DIR || path.join(here, '..', 'office')),
    modelRetryLimitMs: Number(env.QUORVANE_MODEL_RETRY_LIMIT_MS) || 60_000,
    localApiToken: token ? token.slice(0, 64) : undefined,
    startupNotices: (env.QUORVANE_STARTUP_NOTICES ?? '')
      .split('\n')
      .map((line) => line.trim())
      .filter(Boolean),
  };
}

/**
 * The secret every /local-api request must carry: the one the shell passed,
 * else the one in `<dataDir>/local-api-token`, created when missing. A
 * companion started without the shell (tests, one already running when the
 * shell starts) so agrees with the shell, which reads the same file.
 */
export function loadLocalApiToken(config: Pick<CompanionConfig, 'dataDir' | 'localApiToken'>): string {
  return config.localApiToken ?? readOrCreateLocalApiTokenFile(config.dataDir);
}
