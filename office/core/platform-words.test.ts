import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const OFFICE = join(import.meta.dirname, '..');
const TABLE = join('core', 'platform-words.ts');

/** Windows wording that must come from the platform words table instead. */
const WINDOWS_WORDING = [/[A-Z]:\\\\?[A-Za-z]/, /Windows taskbar/i, /\bExplorer\b/, /\bMy Documents\b/];

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return ['node_modules', 'dist', 'test-support'].includes(entry.name) ? [] : sources(path);
    return /\.(ts|html|css)$/.test(entry.name) && !entry.name.endsWith('.test.ts') ? [path] : [];
  });
}

describe('platform words', () => {
  it('leaves no Windows wording in the office outside the platform words table', () => {
    const found = sources(OFFICE)
      .filter((file) => relative(OFFICE, file) !== TABLE)
      .flatMap((file) =>
        readFileSync(file, 'utf8')
          .split('\n')
          .filter((line) => WINDOWS_WORDING.some((pattern) => pattern.test(line)))
          .map((line) => `${relative(OFFICE, file)}: ${line.trim()}`),
      );
    expect(found).toEqual([]);
  });
});
