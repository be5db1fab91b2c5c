// Every character the view's texts use is drawn by a font the view ships: a
// character no bundled font has falls to whatever the machine has, which on a
// plain Debian machine is an empty box.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import * as fontkit from 'fontkit';
import { describe, expect, it } from 'vitest';

const OFFICE = join(new URL('.', import.meta.url).pathname, '..');
const require = createRequire(import.meta.url);
/** The stylesheets the view imports for its fonts (see main.ts). */
const STYLESHEETS = [require.resolve('@fontsource-variable/dm-sans/index.css'), join(OFFICE, 'static/fonts/tellaro-symbols.css')];

/** Every character of the view's own sources, tests and test helpers left out. */
function viewCharacters(): Set<number> {
  const chars = new Set<number>();
  const walk = (folder: string) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (/\.(ts|html|css)$/.test(entry.name) && !entry.name.includes('.test.')) {
        for (const char of readFileSync(path, 'utf8')) if (char.codePointAt(0)! > 0x20) chars.add(char.codePointAt(0)!);
      }
    }
  };
  for (const part of ['app', 'core', 'hub', 'panel', 'world', 'static']) walk(join(OFFICE, part));
  return chars;
}

interface Face {
  file: string;
  ranges: [number, number][];
  font: fontkit.Font;
}

/** The @font-face rules of a stylesheet: each file with the characters the browser asks it for. */
function faces(stylesheet: string): Face[] {
  const css = readFileSync(stylesheet, 'utf8');
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const file = join(dirname(stylesheet), /url\(([^)]+)\)/.exec(body)![1].replace(/['"]/g, ''));
    const ranges = /unicode-range:\s*([^;]+);/
      .exec(body)![1]
      .split(',')
      .map((range) => {
        const [from, to = from] = range.trim().replace(/^U\+/i, '').split('-');
        return [parseInt(from, 16), parseInt(to, 16)] as [number, number];
      });
    return { file, ranges, font: fontkit.create(readFileSync(file)) as fontkit.Font };
  });
}

describe('the fonts the view ships', () => {
  it('draw every character of the view\'s texts, each from a face whose range asks for it', () => {
    const all = STYLESHEETS.flatMap(faces);
    const drawn = (char: number) =>
      all.some((face) => face.ranges.some(([from, to]) => char >= from && char <= to) && face.font.hasGlyphForCodePoint(char));
    const missing = [...viewCharacters()].filter((char) => !drawn(char)).map((char) => String.fromCodePoint(char));
    // Run scripts/fonts/make-symbol-fonts.py to bring a new symbol in.
    expect(missing.join('')).toBe('');
  });

  it('are named in the font stacks the view\'s texts use', () => {
    const style = readFileSync(join(OFFICE, 'static/style.css'), 'utf8');
    for (const stack of ['--font', '--mono']) expect(new RegExp(`${stack}:[^;]*'Tellaro Symbols'`).test(style), stack).toBe(true);
  });
});
