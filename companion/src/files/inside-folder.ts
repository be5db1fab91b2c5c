import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { HttpError } from '../http/errors.js';

/**
 * Files under a folder that a user or a Codex turn controls are opened here
 * and nowhere else: never through a symbolic link, and only when they are
 * regular files. A link planted in a lane or a cloned repository could
 * otherwise lead a read to another user file, a FIFO (an open that never
 * returns) or /dev/zero (a read that never ends), and a write onto a file
 * far outside the folder.
 */

/** A refusal: the sentence names the entry and why Tellaro left it alone. */
export class LinkedPathError extends HttpError {
  constructor(message: string) {
    super(409, message);
  }
}

/** What an entry is, looked at without following a link. */
export type EntryKind =
  | { kind: 'missing' }
  | { kind: 'file'; size: number }
  | { kind: 'folder'; size: number }
  | { kind: 'link'; target: string }
  | { kind: 'other'; what: string };

// O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting for
// a writer; O_NOCTTY: a terminal device never becomes ours.
const READ_FLAGS = fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK | fs.constants.O_NOCTTY;
const CREATE_FLAGS = fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL | fs.constants.O_NOFOLLOW;

function describeOther(stat: fs.Stats): string {
  if (stat.isFIFO()) return 'a FIFO';
  if (stat.isSocket()) return 'a socket';
  if (stat.isCharacterDevice() || stat.isBlockDevice()) return 'a device';
  return 'not a regular file';
}

function kindOf(stat: fs.Stats, target: () => string): EntryKind {
  if (stat.isSymbolicLink()) return { kind: 'link', target: target() };
  if (stat.isFile()) return { kind: 'file', size: stat.size };
  if (stat.isDirectory()) return { kind: 'folder', size: stat.size };
  return { kind: 'other', what: describeOther(stat) };
}

/** `relative` resolved under the root's real path; a name that climbs out of it is refused. */
function placeUnder(realRoot: string, relative: string): string {
  const full = path.resolve(realRoot, relative);
  if (full !== realRoot && !full.startsWith(realRoot + path.sep)) {
    throw new LinkedPathError(`The name ${relative} leads outside ${realRoot}; Tellaro reads and writes only inside it.`);
  }
  return full;
}

function realRootSync(root: string): string {
  return fs.realpathSync(path.resolve(root));
}

/** Where an open descriptor really is: the kernel's answer, whatever links the name went through. */
function openedPath(fd: number): string {
  return fs.readlinkSync(`/proc/self/fd/${fd}`);
}

/** An entry under `root`, not followed when it is a link. Only a missing entry is not an error. */
export async function inspectInside(root: string, relative: string): Promise<EntryKind> {
  const full = placeUnder(await fsp.realpath(path.resolve(root)), relative);
  let stat: fs.Stats;
  try {
    stat = await fsp.lstat(full);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT' || (error as NodeJS.ErrnoException).code === 'ENOTDIR') return { kind: 'missing' };
    throw error;
  }
  const target = stat.isSymbolicLink() ? await fsp.readlink(full) : '';
  return kindOf(stat, () => target);
}

/** The refusal for an opened entry that is not a regular file really inside the root, or nothing. */
function refusalFor(fd: number, expected: string, relative: string, stat: fs.Stats): string | undefined {
  if (openedPath(fd) !== expected) return `The entry ${relative} is reached through a link; Tellaro does not follow links out of a folder.`;
  if (!stat.isFile()) return `The entry ${relative} is ${describeOther(stat)}, not a regular file; Tellaro does not read it.`;
  return undefined;
}

function openFailure(error: unknown, relative: string): unknown {
  // O_NOFOLLOW answers a link as the last part of the name with ELOOP.
  if ((error as NodeJS.ErrnoException).code === 'ELOOP') return new LinkedPathError(`The entry ${relative} is a link; Tellaro does not follow links out of a folder.`);
  return error;
}

/** An entry read under a folder: a regular file's first bytes, or what the entry is instead. */
export type EntryRead = Exclude<EntryKind, { kind: 'file' }> | { kind: 'file'; size: number; bytes: Buffer };

/**
 * One entry under `realRoot` (a path `fs.realpath` gave) in as few calls as
 * possible, for callers that go through many: a link is answered with its
 * target, anything but a regular file with what it is, and a regular file with
 * at most `maxBytes(size)` of its bytes. Nothing is followed; an entry reached
 * through a linked folder is refused like any link.
 */
export async function readEntryInside(realRoot: string, relative: string, options: { maxBytes: (size: number) => number }): Promise<EntryRead> {
  const full = placeUnder(realRoot, relative);
  let handle: fsp.FileHandle;
  try {
    handle = await fsp.open(full, READ_FLAGS);
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    if (code === 'ENOENT' || code === 'ENOTDIR') return { kind: 'missing' };
    if (code !== 'ELOOP') throw error;
    return { kind: 'link', target: await fsp.readlink(full) };
  }
  try {
    if (openedPath(handle.fd) !== full) throw new LinkedPathError(`The entry ${relative} is reached through a link; Tellaro does not follow links out of a folder.`);
    const stat = await handle.stat();
    if (!stat.isFile()) return stat.isDirectory() ? { kind: 'folder', size: stat.size } : { kind: 'other', what: describeOther(stat) };
    const bytes = Buffer.alloc(Math.max(0, Math.min(stat.size, options.maxBytes(stat.size))));
    const { bytesRead } = await handle.read(bytes, 0, bytes.length, 0);
    return { kind: 'file', size: stat.size, bytes: bytes.subarray(0, bytesRead) };
  } finally {
    await handle.close();
  }
}

/** A regular file under `root` opened for reading, reached through no link, with its size from the open file; the caller closes it. */
export function openInsideSync(root: string, relative: string): { fd: number; size: number } {
  const expected = placeUnder(realRootSync(root), relative);
  let fd: number;
  try {
    fd = fs.openSync(expected, READ_FLAGS);
  } catch (error) {
    throw openFailure(error, relative);
  }
  try {
    const stat = fs.fstatSync(fd);
    const refusal = refusalFor(fd, expected, relative, stat);
    if (refusal) throw new LinkedPathError(refusal);
    return { fd, size: stat.size };
  } catch (error) {
    fs.closeSync(fd);
    throw error;
  }
}

export interface FileToWrite {
  /** The file's name under the root, with the folders it goes in. */
  path: string;
  content: string | Buffer;
}

export interface WriteInsideOptions {
  /** Mode of the new files (before the umask); 0600 for secrets. */
  mode?: number;
}

/** Everything on the way to `full` below `realRoot`: each folder, then the file. */
function partsBelow(realRoot: string, full: string): string[] {
  const parts: string[] = [];
  let current = full;
  while (current !== realRoot) {
    parts.unshift(current);
    current = path.dirname(current);
  }
  return parts;
}

function lstatOrMissing(file: string): fs.Stats | undefined {
  try {
    return fs.lstatSync(file);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return undefined;
    throw error;
  }
}

/** Why `full` cannot be written as a regular file reached through real folders, or nothing. */
function writeRefusal(realRoot: string, full: string): string | undefined {
  const parts = partsBelow(realRoot, full);
  for (const [index, part] of parts.entries()) {
    const stat = lstatOrMissing(part);
    if (!stat) return undefined; // from here on everything is created by us
    const last = index === parts.length - 1;
    const shown = path.relative(realRoot, part);
    if (stat.isSymbolicLink()) return `In ${realRoot}, ${shown} is a link; Tellaro writes nothing through a link. Remove the link and try again.`;
    if (!last && !stat.isDirectory()) return `In ${realRoot}, ${shown} is not a folder; Tellaro wrote nothing.`;
    if (last && !stat.isFile()) return `In ${realRoot}, ${shown} is not a regular file; Tellaro wrote nothing.`;
  }
  return undefined;
}

function makeFolders(realRoot: string, folder: string): void {
  for (const part of partsBelow(realRoot, folder)) {
    try {
      fs.mkdirSync(part);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EEXIST') throw error;
    }
  }
}

/**
 * Throws the refusal `writeFilesInside` would give for these names, before a
 * caller changes anything else: a refused write then leaves everything as it was.
 */
export function checkWritableInside(root: string, relatives: readonly string[]): void {
  const realRoot = realRootSync(root);
  for (const relative of relatives) {
    const refusal = writeRefusal(realRoot, placeUnder(realRoot, relative));
    if (refusal) throw new LinkedPathError(refusal);
  }
}

/**
 * Writes files under `root` whole or not at all: each through a new temporary
 * file in its own folder (created with O_EXCL and O_NOFOLLOW) renamed into
 * place. Every folder on the way must be a real folder inside the root's real
 * path and every file a regular file or absent; when any is not, nothing at
 * all is written and the refusal says which.
 */
export function writeFilesInside(root: string, files: readonly FileToWrite[], options: WriteInsideOptions = {}): void {
  const realRoot = realRootSync(root);
  const targets = files.map((file) => ({ full: placeUnder(realRoot, file.path), content: file.content }));
  for (const { full } of targets) {
    const refusal = writeRefusal(realRoot, full);
    if (refusal) throw new LinkedPathError(refusal);
  }
  for (const { full, content } of targets) {
    const folder = path.dirname(full);
    makeFolders(realRoot, folder);
    const temporary = path.join(folder, `${temporaryPrefix(path.basename(full))}${process.pid}.${randomBytes(6).toString('hex')}.tmp`);
    const fd = fs.openSync(temporary, CREATE_FLAGS, options.mode ?? 0o666);
    try {
      try {
        // A folder swapped for a link since it was checked puts the file elsewhere: undo and refuse.
        if (openedPath(fd) !== temporary) {
          fs.unlinkSync(openedPath(fd));
          throw new LinkedPathError(`In ${realRoot}, ${path.relative(realRoot, folder)} became a link; Tellaro writes nothing through a link.`);
        }
        fs.writeFileSync(fd, content);
      } finally {
        fs.closeSync(fd);
      }
      fs.renameSync(temporary, full);
    } catch (error) {
      fs.rmSync(temporary, { force: true });
      throw error;
    }
  }
}

/** The start of a temporary file's name for `name`; a crash may leave one, which the owner's next start removes. */
export function temporaryPrefix(name: string): string {
  return `.${name}.`;
}
