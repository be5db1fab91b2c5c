import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

/** The app's secret lives in this file of the data folder; the shell and the companion both read it. */
export const LOCAL_API_TOKEN_FILE = 'local-api-token';

const TOKEN_PATTERN = /^[0-9a-f]{64}$/;
const MAX_FILE_BYTES = 256;

/** 32 random bytes as 64 lower-case hex characters; a trailing line feed is tolerated. */
export function isLocalApiToken(text: string): boolean {
  return TOKEN_PATTERN.test(text.endsWith('\n') ? text.slice(0, -1) : text);
}

function ownedPrivateFile(stat: fs.Stats): boolean {
  const uid = process.getuid?.();
  return stat.isFile() && (uid === undefined || stat.uid === uid) && (stat.mode & 0o077) === 0 && stat.size <= MAX_FILE_BYTES;
}

/**
 * The secret from `<dataDir>/local-api-token`, or null when the file is
 * missing or unusable: not a regular file of ours (a link is not followed),
 * readable by others, or not a token.
 */
export function readLocalApiTokenFile(dataDir: string): string | null {
  let fd: number;
  try {
    fd = fs.openSync(path.join(dataDir, LOCAL_API_TOKEN_FILE), fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
  } catch {
    return null;
  }
  try {
    if (!ownedPrivateFile(fs.fstatSync(fd))) return null;
    const text = fs.readFileSync(fd, 'utf8');
    return isLocalApiToken(text) ? text.slice(0, 64) : null;
  } catch {
    return null;
  } finally {
    fs.closeSync(fd);
  }
}

function writeNewTokenFile(dataDir: string): { temporary: string; token: string } {
  const token = randomBytes(32).toString('hex');
  const temporary = path.join(dataDir, `.${LOCAL_API_TOKEN_FILE}.${process.pid}.${randomBytes(4).toString('hex')}`);
  const fd = fs.openSync(temporary, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL | fs.constants.O_NOFOLLOW, 0o600);
  try {
    fs.fchmodSync(fd, 0o600);
    fs.writeSync(fd, token);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  return { temporary, token };
}

/**
 * Reads the secret, creating the file when it is missing and replacing it
 * when it is unusable. A new file appears whole: it is written under a
 * private name and then linked into place, which fails if another process
 * (the shell, another companion) created it meanwhile; that one is used.
 */
export function readOrCreateLocalApiTokenFile(dataDir: string): string {
  const existing = readLocalApiTokenFile(dataDir);
  if (existing) return existing;
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const target = path.join(dataDir, LOCAL_API_TOKEN_FILE);
  const { temporary, token } = writeNewTokenFile(dataDir);
  try {
    try {
      fs.linkSync(temporary, target);
      return token;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
    }
    const raced = readLocalApiTokenFile(dataDir);
    if (raced) return raced;
    // Present but unusable: replaced in one step.
    fs.renameSync(temporary, target);
    return token;
  } finally {
    fs.rmSync(temporary, { force: true });
  }
}
