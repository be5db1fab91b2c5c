import fs from 'node:fs';
import path from 'node:path';

export interface PruneOptions {
  folder: string;
  /** A file never removed (the capture just saved), even when it alone is over the bounds. */
  keep: string;
  maxBytes: number;
  maxFiles: number;
}

/** Removes the oldest files of a folder until the rest fit within the bounds; returns the removed paths. */
export function pruneFolder({ folder, keep, maxBytes, maxFiles }: PruneOptions): string[] {
  const files = fs
    .readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => {
      const file = path.join(folder, entry.name);
      const stat = fs.statSync(file, { throwIfNoEntry: false });
      return stat ? { file, bytes: stat.size, mtimeMs: stat.mtimeMs } : null;
    })
    .filter((entry) => entry !== null)
    // Newest first; the kept file first of all.
    .sort((a, b) => Number(b.file === keep) - Number(a.file === keep) || b.mtimeMs - a.mtimeMs);
  const removed: string[] = [];
  let bytes = 0;
  let kept = 0;
  let full = false;
  for (const entry of files) {
    // Once one file does not fit, every older one goes too: the oldest always go first.
    if (entry.file === keep || (!full && kept < maxFiles && bytes + entry.bytes <= maxBytes)) {
      bytes += entry.bytes;
      kept += 1;
      continue;
    }
    full = true;
    fs.rmSync(entry.file, { force: true });
    removed.push(entry.file);
  }
  return removed;
}
