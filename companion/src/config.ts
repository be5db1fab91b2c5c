import path from 'node:path';
import { fileURLToPath } from 'node:url';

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
}

export function configFromEnv(env: NodeJS.ProcessEnv = process.env, moduleUrl = import.meta.url): CompanionConfig {
  const here = path.dirname(fileURLToPath(moduleUrl));
  const portText = env.QUORVANE_COMPANION_PORT;
  const port = portText === undefined || portText === '' ? 8787 : Number(portText);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`QUORVANE_COMPANION_PORT must be a port number, not "${portText}".`);
  }
  const dataDir = env.QUORVANE_DATA_DIR || path.join(process.cwd(), 'data');
  return {
    port,
    dataDir: path.resolve(dataDir),
    workspace: path.resolve(env.QUORVANE_WORKSPACE || path.join(process.cwd(), 'workspace')),
    codexEntrypoint: env.QUORVANE_CODEX_ENTRYPOINT || 'codex',
    cloudflaredEntrypoint: env.QUORVANE_CLOUDFLARED_ENTRYPOINT || 'cloudflared',
    officeDir: path.resolve(env.QUORVANE_OFFICE_DIR || path.join(here, '..', 'office')),
    modelRetryLimitMs: Number(env.QUORVANE_MODEL_RETRY_LIMIT_MS) || 60_000,
  };
}
