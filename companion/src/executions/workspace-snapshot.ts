import type { Dirent } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';

const SKIP = new Set(['.git', 'node_modules', '.venv', '__pycache__', '.cache']);
const MAX_ENTRIES = 20_000;
const MAX_DEPTH = 8;
/** Stat calls in flight at once: enough to keep the thread pool busy, few enough to leave it to others too. */
const STAT_BATCH = 64;

export type Snapshot = Map<string, string>;

/** The files of a workspace, depth first, up to the entry budget; folders that hold tools' caches are skipped. */
async function listFiles(root: string): Promise<string[]> {
  const files: string[] = [];
  let budget = MAX_ENTRIES;
  const walk = async (dir: string, depth: number): Promise<void> => {
    if (depth > MAX_DEPTH || budget <= 0) return;
    let entries: Dirent[];
    try {
      entries = await fs.readdir(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (--budget <= 0) return;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        if (!SKIP.has(entry.name)) await walk(full, depth + 1);
      } else if (entry.isFile()) {
        files.push(full);
      }
    }
  };
  await walk(root, 0);
  return files;
}

/**
 * Modification stamps of the files in a workspace, bounded so a huge folder
 * costs little; used to report files a turn produced through shell commands.
 * Reads the folder asynchronously: the companion keeps serving meanwhile.
 */
export async function snapshotWorkspace(root: string): Promise<Snapshot> {
  const stamps: Snapshot = new Map();
  const files = await listFiles(root);
  for (let start = 0; start < files.length; start += STAT_BATCH) {
    const batch = files.slice(start, start + STAT_BATCH);
    // lstat: an entry swapped for a link since it was listed is not followed out of the workspace.
    const stats = await Promise.all(batch.map((file) => fs.lstat(file).catch(() => null)));
    batch.forEach((file, i) => {
      const stat = stats[i];
      // A file that vanished meanwhile, or is no longer a regular file, has no stamp.
      if (stat?.isFile()) stamps.set(file, `${stat.mtimeMs}:${stat.size}`);
    });
  }
  return stamps;
}

export function changedFiles(before: Snapshot, after: Snapshot): Array<{ path: string; kind: 'add' | 'update' }> {
  const changes: Array<{ path: string; kind: 'add' | 'update' }> = [];
  for (const [file, stamp] of after) {
    const previous = before.get(file);
    if (previous === undefined) changes.push({ path: file, kind: 'add' });
    else if (previous !== stamp) changes.push({ path: file, kind: 'update' });
  }
  return changes.sort((a, b) => a.path.localeCompare(b.path));
}
