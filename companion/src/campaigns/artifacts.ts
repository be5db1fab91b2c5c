import path from 'node:path';
import type { CampaignOperation, CampaignRecord } from '@tellaro/protocol/campaigns';
import { writeFilesInside } from '../files/inside-folder.js';
import { OUTPUT_FOLDER } from './store.js';

/** Lower-case words joined by dashes: safe as one path segment whatever the title holds. */
function slug(text: string, fallback: string): string {
  const words = text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40).replace(/-+$/, '');
  return words || fallback;
}

/**
 * Where an operation's result is saved: one folder per campaign inside the
 * project's output folder, one file per operation, named by stage and type.
 */
export function artifactPathFor(campaign: CampaignRecord, operation: CampaignOperation): string {
  const root = campaign.workspacePath ?? '';
  const folder = `${slug(campaign.title, 'campaign')}-${campaign.id.slice(0, 8)}`;
  const file = `${String(operation.stage + 1).padStart(2, '0')}-${slug(operation.type, 'result')}-${slug(operation.workerId, 'worker')}.md`;
  return path.join(root, OUTPUT_FOLDER, folder, file);
}

/**
 * Written whole or not at all: a reader never finds half a result. The file
 * goes only into real folders inside the workspace: a link planted there (by
 * a cloned repository or a turn) is refused, not written through.
 */
export function writeArtifact(options: { workspacePath: string | undefined; file: string; content: string }): void {
  const root = path.resolve(options.workspacePath ?? '');
  writeFilesInside(root, [{ path: path.relative(root, path.resolve(options.file)), content: options.content }]);
}
