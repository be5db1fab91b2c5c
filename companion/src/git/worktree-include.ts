import fs from 'node:fs';
import path from 'node:path';
import { HttpError } from '../http/errors.js';
import { withReason, type Git } from './git.js';

/** The file at a repository's top whose gitignore patterns name the ignored files a new lane gets. */
export const WORKTREE_INCLUDE = '.worktreeinclude';
const INCLUDE_FILE_LIMIT = 64 * 1024;
/** More than this many files or bytes is most likely a pattern that names a dependency folder by mistake. */
export const COPY_FILE_LIMIT = 5000;
export const COPY_BYTE_LIMIT = 512 * 1024 * 1024;
/** Pathspecs per git call, kept well under the system's argument size limit. */
const PATHSPEC_BYTES_PER_CALL = 64 * 1024;

export interface IncludedFile {
  /** Relative to the repository's top, with "/" between folders. */
  path: string;
  size: number;
}

/**
 * The ignored files of the repository that its `.worktreeinclude` names, as
 * regular files only: a link is never copied (nor followed), and neither is
 * a tracked or an untracked-but-not-ignored file. Without the file, nothing.
 * Refuses, before any lane exists, an include file that is not a plain file
 * or a selection past the limits.
 */
export async function plannedIncludes(options: { git: Git; top: string }): Promise<IncludedFile[]> {
  const { git, top } = options;
  const includeFile = path.join(top, WORKTREE_INCLUDE);
  let stat: fs.Stats;
  try {
    stat = fs.lstatSync(includeFile);
  } catch {
    return [];
  }
  if (!stat.isFile()) {
    throw new HttpError(409, `The ${WORKTREE_INCLUDE} of ${top} is not a plain file (a link or a folder); Tellaro reads only a plain file there. No lane was created.`);
  }
  if (stat.size > INCLUDE_FILE_LIMIT) {
    throw new HttpError(409, `The ${WORKTREE_INCLUDE} of ${top} is larger than ${INCLUDE_FILE_LIMIT / 1024} KB. No lane was created.`);
  }

  // Untracked files the patterns name; then, of those, the ones Git ignores.
  const named = splitZ(
    await git.ok(top, ['ls-files', '-z', '--others', '--ignored', `--exclude-from=${includeFile}`], `Git could not read ${WORKTREE_INCLUDE}`),
  );
  const ignored: string[] = [];
  for (const batch of batches(named)) {
    const outcome = await git.run(top, ['--literal-pathspecs', 'ls-files', '-z', '--others', '--ignored', '--exclude-standard', '--', ...batch]);
    if (outcome.code !== 0) throw new HttpError(409, withReason('Git could not tell which files are ignored', outcome.stderr));
    ignored.push(...splitZ(outcome.stdout));
  }

  const files: IncludedFile[] = [];
  let bytes = 0;
  for (const relative of ignored) {
    let entry: fs.Stats;
    try {
      entry = fs.lstatSync(path.join(top, relative));
    } catch {
      continue;
    }
    if (!entry.isFile()) continue;
    files.push({ path: relative, size: entry.size });
    bytes += entry.size;
  }
  if (files.length > COPY_FILE_LIMIT || bytes > COPY_BYTE_LIMIT) {
    throw new HttpError(
      409,
      `The ${WORKTREE_INCLUDE} of ${top} names ${files.length} ignored files (${Math.round(bytes / 1024 / 1024)} MB), more than a lane copies (${COPY_FILE_LIMIT} files, ${COPY_BYTE_LIMIT / 1024 / 1024} MB); name fewer files there. No lane was created.`,
    );
  }
  return files;
}

/**
 * Copies the planned files from the repository into the new lane: real
 * copies, never links. A file is written only into real folders of the lane
 * (a folder that is a link in the lane is not written through) and never
 * over anything already there.
 */
export async function copyIncludes(options: { files: readonly IncludedFile[]; from: string; to: string }): Promise<string[]> {
  const copied: string[] = [];
  for (const file of options.files) {
    const parts = file.path.split('/');
    if (parts.some((part) => part === '' || part === '.' || part === '..')) continue;
    if (!(await realFoldersUpTo(options.to, parts.slice(0, -1)))) continue;
    try {
      await fs.promises.copyFile(path.join(options.from, file.path), path.join(options.to, file.path), fs.constants.COPYFILE_EXCL);
      copied.push(file.path);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === 'EEXIST') continue;
      throw new HttpError(409, `Tellaro could not copy ${file.path} into the new lane: ${(error as Error).message}. No lane was created.`);
    }
  }
  return copied;
}

/** Makes the folders `parts` below `root`; false when one of them exists as something other than a real folder. */
async function realFoldersUpTo(root: string, parts: readonly string[]): Promise<boolean> {
  let current = root;
  for (const part of parts) {
    current = path.join(current, part);
    try {
      const stat = await fs.promises.lstat(current);
      if (!stat.isDirectory()) return false;
    } catch {
      await fs.promises.mkdir(current);
    }
  }
  return true;
}

function splitZ(output: string): string[] {
  return output.split('\0').filter(Boolean);
}

function* batches(paths: readonly string[]): Generator<string[]> {
  let batch: string[] = [];
  let size = 0;
  for (const entry of paths) {
    if (batch.length && size + entry.length > PATHSPEC_BYTES_PER_CALL) {
      yield batch;
      batch = [];
      size = 0;
    }
    batch.push(entry);
    size += entry.length + 1;
  }
  if (batch.length) yield batch;
}
