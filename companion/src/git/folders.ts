import fs from 'node:fs';
import path from 'node:path';
import { HttpError } from '../http/errors.js';

/**
 * A folder named by the view: a full path to an existing folder, returned
 * normalised (no "..", no trailing slash). Relative paths would depend on
 * where the companion was started, so they are refused.
 */
export function existingFolder(given: string, what = 'workspace folder'): string {
  if (!path.isAbsolute(given)) throw new HttpError(400, `The ${what} ${given} is not a full path.`);
  const resolved = path.resolve(given);
  let isFolder = false;
  try {
    isFolder = fs.statSync(resolved).isDirectory();
  } catch {
    // reported below
  }
  if (!isFolder) throw new HttpError(400, `The ${what} ${resolved} does not exist.`);
  return resolved;
}

/** The folder with symbolic links followed, for comparing two names of one place. */
export function realFolder(folder: string): string {
  try {
    return fs.realpathSync(folder);
  } catch {
    return path.resolve(folder);
  }
}

/**
 * Whether two resolved paths name the same folder. Linux file systems tell
 * letter case apart, so paths are compared exactly here; only a platform
 * whose file system ignores case compares them without it.
 */
export function samePath(a: string, b: string, platform: NodeJS.Platform = process.platform): boolean {
  const x = path.resolve(a);
  const y = path.resolve(b);
  return platform === 'win32' || platform === 'darwin' ? x.toLowerCase() === y.toLowerCase() : x === y;
}

export function folderExists(folder: string): boolean {
  try {
    return fs.statSync(folder).isDirectory();
  } catch {
    return false;
  }
}
