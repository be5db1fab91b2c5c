import fs from 'node:fs/promises';
import type { GitChangedFile, GitLaneDiff } from '@tellaro/protocol/git-lanes';
import { readEntryInside, type EntryRead } from '../files/inside-folder.js';
import { HttpError } from '../http/errors.js';
import { withReason, type Git } from './git.js';

/** The most diff text one answer carries; past it the diff is cut with a note. */
export const DIFF_TEXT_LIMIT = 200 * 1024;
/** The most files one answer lists. */
export const DIFF_FILE_LIMIT = 2000;
/** New files larger than this are named, not shown. */
const NEW_FILE_SHOWN_LIMIT = 512 * 1024;
/** How much of a new file is looked at for a NUL byte, as Git does. */
const BINARY_PROBE_BYTES = 8000;
/** New files read at once: enough to keep the thread pool busy, few enough to bound what is held. */
const READ_BATCH = 16;

const STATUS_WORDS: Record<string, string> = { A: 'added', M: 'modified', D: 'deleted', R: 'renamed', C: 'copied', T: 'modified', U: 'conflicted' };

/**
 * Everything a lane changed since its last commit, staged or not, new files
 * included: the list of files and one unified diff. Binary files are named,
 * never dumped; a long diff is cut at a file boundary where possible.
 */
export async function laneDiff(options: { git: Git; folder: string; branchName: string }): Promise<GitLaneDiff> {
  const { git, folder, branchName } = options;
  const [status, numstat, tracked] = await Promise.all([
    git.run(folder, ['status', '--porcelain=v1', '-z', '--untracked-files=all']),
    git.run(folder, ['diff', 'HEAD', '--numstat', '-z', '-M', '--no-ext-diff', '--no-textconv']),
    git.run(folder, ['diff', 'HEAD', '--no-color', '--no-ext-diff', '--no-textconv', '-M'], { maxOutput: DIFF_TEXT_LIMIT + 1 }),
  ]);
  for (const outcome of [status, numstat, tracked]) {
    if (outcome.code !== 0 && !outcome.cut) throw new HttpError(409, withReason(`Git could not read the changes of ${branchName}`, outcome.stderr));
  }

  const counts = parseNumstat(numstat.stdout);
  const files: GitChangedFile[] = [];
  const untracked: string[] = [];
  for (const entry of parseStatus(status.stdout)) {
    if (entry.code === '??') {
      untracked.push(entry.path);
      continue;
    }
    const letter = entry.code[0] !== ' ' ? entry.code[0] : entry.code[1];
    const count = counts.get(entry.path);
    files.push({
      path: entry.path,
      status: STATUS_WORDS[letter] ?? 'modified',
      binary: count?.binary ?? false,
      ...(count && !count.binary ? { additions: count.additions, deletions: count.deletions } : {}),
    });
  }

  let diff = tracked.stdout;
  let truncated = tracked.cut || diff.length > DIFF_TEXT_LIMIT;
  // Past the list's end new files are only counted: a folder of thousands is not read through.
  const room = Math.max(0, DIFF_FILE_LIMIT - files.length);
  const unlisted = Math.max(0, untracked.length - room);
  const realFolder = await fs.realpath(folder);
  for (let start = 0; start < Math.min(untracked.length, room); start += READ_BATCH) {
    const batch = untracked.slice(start, Math.min(start + READ_BATCH, room));
    // Once the text is cut, a new file is only looked at for being binary.
    const whole = !truncated;
    const shown = await Promise.all(batch.map((file) => newFileDiff(realFolder, file, { whole })));
    batch.forEach((file, i) => {
      files.push({
        path: file,
        status: 'untracked',
        binary: shown[i].binary,
        ...(shown[i].binary || shown[i].lines === undefined ? {} : { additions: shown[i].lines, deletions: 0 }),
      });
      if (truncated) return;
      if (diff.length + shown[i].text.length > DIFF_TEXT_LIMIT) truncated = true;
      else diff += shown[i].text;
    });
  }

  const notes: string[] = [];
  if (truncated) {
    diff = cutAtLine(diff, DIFF_TEXT_LIMIT);
    notes.push(`The diff is longer than ${DIFF_TEXT_LIMIT / 1024} KB and was cut; open the lane to see the rest.`);
  }
  const listed = files.slice(0, DIFF_FILE_LIMIT);
  const total = files.length + unlisted;
  if (total > listed.length) notes.push(`${total} files changed; the first ${DIFF_FILE_LIMIT} are listed.`);
  return { branchName, files: listed, diff, truncated: truncated || total > listed.length, ...(notes.length ? { note: notes.join(' ') } : {}) };
}

interface StatusEntry {
  code: string;
  path: string;
}

/** `git status --porcelain=v1 -z`: "XY path", a rename followed by its old path as one more field. */
export function parseStatus(output: string): StatusEntry[] {
  const fields = output.split('\0').filter(Boolean);
  const entries: StatusEntry[] = [];
  for (let i = 0; i < fields.length; i++) {
    const code = fields[i].slice(0, 2);
    entries.push({ code, path: fields[i].slice(3) });
    if (/^[RC]/.test(code)) i += 1;
  }
  return entries;
}

/** `git diff --numstat -z`: "added\tdeleted\tpath", or for a rename "added\tdeleted\t" then old and new path; "-" for binaries. */
function parseNumstat(output: string): Map<string, { binary: boolean; additions: number; deletions: number }> {
  const counts = new Map<string, { binary: boolean; additions: number; deletions: number }>();
  const fields = output.split('\0');
  for (let i = 0; i < fields.length; i++) {
    const match = /^(-|\d+)\t(-|\d+)\t(.*)$/s.exec(fields[i]);
    if (!match) continue;
    let file = match[3];
    if (file === '') {
      file = fields[i + 2] ?? '';
      i += 2;
    }
    const binary = match[1] === '-';
    counts.set(file, { binary, additions: binary ? 0 : Number(match[1]), deletions: binary ? 0 : Number(match[2]) });
  }
  return counts;
}

/**
 * A new entry as git would show it, read directly: git only diffs files it
 * tracks. Nothing is followed, since a turn in the lane can plant any link: a
 * link is shown as Git shows one (its target as the only line), anything but
 * a regular file is named and never opened for reading, and a regular file is
 * read asynchronously, no more of it than the caps let through.
 */
async function newFileDiff(realFolder: string, file: string, options: { whole: boolean }): Promise<{ text: string; binary: boolean; lines?: number }> {
  let entry: EntryRead;
  try {
    entry = await readEntryInside(realFolder, file, { maxBytes: (size) => (options.whole && size <= NEW_FILE_SHOWN_LIMIT ? size : BINARY_PROBE_BYTES) });
  } catch {
    entry = { kind: 'other', what: 'reached through a link' };
  }
  if (entry.kind === 'missing') return { text: '', binary: false, lines: 0 };
  if (entry.kind === 'link') {
    const text = options.whole ? `diff --git a/${file} b/${file}\nnew file mode 120000\n--- /dev/null\n+++ b/${file}\n@@ -0,0 +1 @@\n+${entry.target}\n\\ No newline at end of file\n` : '';
    return { text, binary: false, lines: 1 };
  }
  if (entry.kind !== 'file') {
    const what = entry.kind === 'folder' ? 'a folder' : entry.what;
    return { text: options.whole ? `diff --git a/${file} b/${file}\n(${what}, not a regular file: not shown)\n` : '', binary: false };
  }

  const { size, bytes } = entry;
  const header = `diff --git a/${file} b/${file}\nnew file mode 100644\n`;
  // Git's own test: a NUL byte early in the file makes it binary.
  if (bytes.subarray(0, BINARY_PROBE_BYTES).includes(0)) return { text: `${header}Binary files /dev/null and b/${file} differ\n`, binary: true };
  if (!options.whole) return { text: '', binary: false };
  if (size > NEW_FILE_SHOWN_LIMIT) {
    return { text: `${header}--- /dev/null\n+++ b/${file}\n(new file of ${Math.round(size / 1024)} KB, too large to show)\n`, binary: false };
  }
  const content = bytes.toString('utf8');
  if (content === '') return { text: header, binary: false, lines: 0 };
  const lines = content.split('\n');
  const endsWithNewline = lines.at(-1) === '';
  if (endsWithNewline) lines.pop();
  const body = lines.map((line) => `+${line}`).join('\n');
  const tail = endsWithNewline ? '\n' : '\n\\ No newline at end of file\n';
  return { text: `${header}--- /dev/null\n+++ b/${file}\n@@ -0,0 +1${lines.length === 1 ? '' : `,${lines.length}`} @@\n${body}${tail}`, binary: false, lines: lines.length };
}

/** The text cut to `limit`, at the end of its last whole line. */
function cutAtLine(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = text.slice(0, limit);
  const lastLine = cut.lastIndexOf('\n');
  return lastLine > 0 ? cut.slice(0, lastLine + 1) : cut;
}
