import fs from 'node:fs';
import path from 'node:path';
import { createHash } from 'node:crypto';
import { Value } from 'typebox/value';
import { Type } from '@tellaro/protocol/type';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';

/**
 * The folder older milestones are imported from:
 *
 *   <data folder>/ferrowind-import/milestones.json
 *
 * a JSON array of { title, content?, type?, artifactPath?, workspacePath?, createdAt? }
 * (createdAt as ISO date text). Each entry is imported once: its id is a hash
 * of its content, so importing the same file again adds nothing.
 */
export const IMPORT_FOLDER = 'ferrowind-import';
export const IMPORT_FILE = 'milestones.json';

const ImportedMilestone = Type.Object({
  title: Type.String({ minLength: 1, maxLength: 500 }),
  content: Type.Optional(Type.String({ maxLength: 200_000 })),
  type: Type.Optional(Type.String({ maxLength: 100 })),
  artifactPath: Type.Optional(Type.String({ maxLength: 4096 })),
  workspacePath: Type.Optional(Type.String({ maxLength: 4096 })),
  createdAt: Type.Optional(Type.String({ maxLength: 40 })),
});
const ImportFile = Type.Array(ImportedMilestone, { maxItems: 100_000 });

/** Imports the milestones found in the import folder; 0 when there is none. Returns how many were new. */
export function importMilestones(options: { db: Db; dataDir: string; now?: () => Date }): number {
  const file = path.join(options.dataDir, IMPORT_FOLDER, IMPORT_FILE);
  let text: string;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') return 0;
    throw error;
  }
  let entries: unknown;
  try {
    entries = JSON.parse(text);
  } catch {
    throw new HttpError(400, `${file} is not valid JSON; nothing was imported.`);
  }
  if (!Value.Check(ImportFile, entries)) throw new HttpError(400, `${file} is not a list of milestones with a title each; nothing was imported.`);
  const stamp = (options.now ?? (() => new Date()))().toISOString();
  const insert = options.db.prepare(
    `INSERT OR IGNORE INTO milestones (id, title, type, source, content, artifact_path, workspace_path, created_at)
     VALUES (?, ?, ?, 'ferrowind', ?, ?, ?, ?)`,
  );
  let added = 0;
  options.db.transaction(() => {
    for (const entry of entries) {
      const id = `imported-${createHash('sha256').update(JSON.stringify(entry)).digest('hex').slice(0, 32)}`;
      added += insert.run(id, entry.title, entry.type ?? 'result', entry.content ?? null, entry.artifactPath ?? null, entry.workspacePath ?? null, entry.createdAt ?? stamp).changes;
    }
    if (added) options.db.prepare('UPDATE campaign_state_version SET version = version + 1 WHERE id = 1').run();
  })();
  return added;
}
