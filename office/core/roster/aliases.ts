export const MAX_ALIASES = 12;

/** Turns typed aliases into the stored form: lower-case handles, unique, not the worker's own id. */
export function normaliseAliases(workerId: string, entries: readonly string[]): string[] {
  const result: string[] = [];
  for (const entry of entries) {
    const alias = String(entry)
      .trim()
      .toLowerCase()
      .replace(/^@/, '')
      .replace(/[^a-z0-9-]/g, '');
    if (!alias || alias === workerId || result.includes(alias)) continue;
    result.push(alias);
    if (result.length === MAX_ALIASES) break;
  }
  return result;
}
