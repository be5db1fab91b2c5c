import fs from 'node:fs';
import path from 'node:path';

const SKIP = new Set(['.git', 'node_modules', '.venv', '__pycache__', '.cache']);
const MAX_ENTRIES = 20_000;
const MAX_DEPTH = 8;

export type Snapshot = Map<string, string>;

/**
 * Modification stamps of the files in a workspace, bounded so a huge folder
 * costs little; used to report files a turn produced through shell commands.
 */
export function snapshotWorkspace(root: string): Snapshot {
  const stamps: Snapshot = new Map();
  let budget = MAX_ENTRIES;
  const walk = (dir: string, depth: number) => {
    if (depth > MAX_DEPTH || budget <= 0) return;
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      if (--budget <= 0) return;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        if (!SKIP.has(entry.name)) walk(full, depth + 1);
      } else if (entry.isFile()) {
        try {
          const stat = fs.statSync(full);
          stamps.set(full, `${stat.mtimeMs}:${stat.size}`);
        } catch {
          // vanished meanwhile
        }
      }
    }
  };
  walk(root, 0);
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
