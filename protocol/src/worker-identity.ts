// How worker names and aliases are cleaned, wherever they come from: the
// office's own editors, or plans sent by other clients of the companion.
import { singleLine } from './single-line.js';

export const MAX_ALIASES = 12;
export const MAX_DISPLAY_NAME = 40;

/** One typed alias as a handle: lower case, one leading "@" dropped, only a-z, 0-9 and "-" kept. */
export function cleanAlias(entry: string): string {
  return String(entry)
    .trim()
    .toLowerCase()
    .replace(/^@/, '')
    .replace(/[^a-z0-9-]/g, '');
}

/** Turns typed aliases into the stored form: lower-case handles, unique, not the worker's own id. */
export function normaliseAliases(workerId: string, entries: readonly string[]): string[] {
  const result: string[] = [];
  for (const entry of entries) {
    const alias = cleanAlias(entry);
    if (!alias || alias === workerId || result.includes(alias)) continue;
    result.push(alias);
    if (result.length === MAX_ALIASES) break;
  }
  return result;
}

/** A display name as shown: on one line, trimmed and cut to 40 characters; empty means "no name". */
export function normaliseDisplayName(name: string): string {
  return singleLine(String(name ?? '')).slice(0, MAX_DISPLAY_NAME);
}
