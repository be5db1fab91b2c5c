import fs from 'node:fs';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { LOCAL_API_TOKEN_FILE, LOCAL_API_TOKEN_PATTERN } from '@tellaro/protocol/local-api-secret';

/**
 * The app's secret in `<data folder>/local-api-token`: read by the companion
 * and the MCP script, created by whichever of the shell and the companion
 * comes first. Kept free of other companion code, so the MCP script stays small.
 */

/** Temporary copies of a new secret are named so, by the shell and the companion alike. */
const TEMPORARY_PREFIX = `.${LOCAL_API_TOKEN_FILE}.`;

export function tokenFilePath(dataDir: string): string {
  return path.join(dataDir, LOCAL_API_TOKEN_FILE);
}

type FileState = { kind: 'valid'; token: string } | { kind: 'missing' } | { kind: 'invalid' };

function inspect(file: string): FileState {
  let text: string;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return { kind: 'missing' };
    throw error;
  }
  const token = text.trim();
  return LOCAL_API_TOKEN_PATTERN.test(token) ? { kind: 'valid', token } : { kind: 'invalid' };
}

function pause(ms: number): void {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

/** The secret as the MCP script needs it: read only, with a sentence for every way it can fail. */
export function readTokenFile(dataDir: string): string {
  const file = tokenFilePath(dataDir);
  let state: FileState;
  try {
    state = inspect(file);
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    const why = code === 'EACCES' ? 'permission denied' : (error as Error).message;
    throw new Error(`Tellaro's local API secret in ${file} cannot be read: ${why}.`);
  }
  if (state.kind === 'missing') {
    throw new Error(
      `Tellaro's local API secret is missing: ${file} does not exist. Start Tellaro once (it creates the file), or set QUORVANE_DATA_DIR to Tellaro's data folder.`,
    );
  }
  if (state.kind === 'invalid') {
    throw new Error(`Tellaro's local API secret in ${file} is not valid (it must be 64 hex characters); restart Tellaro to renew it.`);
  }
  return state.token;
}

/**
 * The secret from the file, created when missing (32 random bytes as hex,
 * mode 0600). The new file appears complete or not at all: it is written
 * under a temporary name and linked into place, and a link fails when the
 * shell or another companion made the file first, whose secret then wins.
 * An invalid file is replaced, after one short look again in case its
 * writer was still writing.
 */
export function ensureTokenFile(dataDir: string): string {
  const file = tokenFilePath(dataDir);
  let state = inspect(file);
  if (state.kind === 'invalid') {
    pause(100);
    state = inspect(file);
  }
  if (state.kind === 'valid') {
    // A secret others can read is no secret: keep the file to its owner.
    if ((fs.statSync(file).mode & 0o077) !== 0) fs.chmodSync(file, 0o600);
    return state.token;
  }

  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const token = randomBytes(32).toString('hex');
  const temporary = path.join(dataDir, `${TEMPORARY_PREFIX}${process.pid}.${randomBytes(6).toString('hex')}`);
  try {
    fs.writeFileSync(temporary, token, { mode: 0o600, flag: 'wx' });
    if (state.kind === 'invalid') {
      fs.renameSync(temporary, file);
      return token;
    }
    try {
      fs.linkSync(temporary, file);
      return token;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
      const theirs = inspect(file);
      if (theirs.kind === 'valid') return theirs.token;
      fs.renameSync(temporary, file);
      return token;
    }
  } finally {
    fs.rmSync(temporary, { force: true });
  }
}

/**
 * Removes temporary copies of the secret that a crash or a full disk left
 * beside the secret file; run at start, once the secret is in place.
 */
export function removeTokenLeftovers(dataDir: string): string[] {
  let names: fs.Dirent[];
  try {
    names = fs.readdirSync(dataDir, { withFileTypes: true });
  } catch {
    return [];
  }
  const leftovers = names.filter((entry) => entry.isFile() && entry.name.startsWith(TEMPORARY_PREFIX)).map((entry) => entry.name);
  for (const name of leftovers) fs.rmSync(path.join(dataDir, name), { force: true });
  return leftovers;
}
