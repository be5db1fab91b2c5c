/** The part of a branch name made from free text: lower-case words joined by "-", at most `max` characters. */
export function slug(text: string, max = 48): string {
  const words = text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return words.slice(0, max).replace(/-+$/g, '');
}

/**
 * A lane's branch: the worker, then the title, e.g. "alex/fix-login-bug".
 * Only [a-z0-9-] survive, so the name is always a valid ref and never reads as an option.
 */
export function laneBranchBase(workerId: string, title: string): string {
  return `${slug(workerId, 32) || 'worker'}/${slug(title) || 'lane'}`;
}

/** The first of base, base-2, base-3, … that `taken` says is free. */
export async function firstFree(base: string, taken: (candidate: string) => Promise<boolean>, tries = 100): Promise<string> {
  for (let n = 1; n <= tries; n++) {
    const candidate = n === 1 ? base : `${base}-${n}`;
    if (!(await taken(candidate))) return candidate;
  }
  throw new Error(`No free name like ${base} after ${tries} tries.`);
}
