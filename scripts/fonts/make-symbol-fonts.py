#!/usr/bin/env python3
"""Makes the symbol fonts the office view ships beside DM Sans.

The view's texts use arrows, shapes and technical symbols that DM Sans lacks and
that a Debian machine's own fonts draw as empty boxes. This takes every character
of the view's sources that DM Sans does not draw, finds each in a Noto symbol font
(Debian's fonts-noto-core), and writes one small subset per source font with a
stylesheet that names them all one family, each face limited to its characters.
Run it again after a text gains a symbol; `office/app/glyph-coverage.test.ts`
fails until then.

Needs Debian's python3-fonttools, python3-brotli and fonts-noto-core (installed
here when missing).
"""
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
PACKAGES = ['python3-fonttools', 'python3-brotli', 'fonts-noto-core']
NOTO = '/usr/share/fonts/truetype/noto'
# In order of preference: a character comes from the first of these that has it.
SOURCES = [
    ('symbols2', 'NotoSansSymbols2-Regular.ttf'),
    ('symbols', 'NotoSansSymbols-Regular.ttf'),
    ('math', 'NotoSansMath-Regular.ttf'),
]
# Fullwidth forms no Noto symbol font has: drawn with the glyph of their ASCII form.
STAND_INS = {0xFF0B: 0x2B}
DM_SANS = os.path.join(ROOT, 'node_modules/@fontsource-variable/dm-sans/files')
DM_SANS_FILES = ['dm-sans-latin-wght-normal.woff2', 'dm-sans-latin-ext-wght-normal.woff2']
OUT = os.path.join(ROOT, 'office/static/fonts')
FAMILY = 'Tellaro Symbols'


def ensure_packages():
    missing = [p for p in PACKAGES if subprocess.run(['dpkg-query', '-W', '-f=${Status}', p], capture_output=True, text=True).stdout != 'install ok installed']
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ['sudo']
    subprocess.run(sudo + ['apt-get', 'update', '-qq'], check=True)
    subprocess.run(sudo + ['apt-get', 'install', '-y', '-qq', '--no-install-recommends', *missing], check=True)


def view_characters():
    """Every character of the view's own sources (tests left out) beyond ASCII."""
    chars = set()
    for base in ['office/app', 'office/core', 'office/hub', 'office/panel', 'office/world', 'office/static']:
        for folder, _, files in os.walk(os.path.join(ROOT, base)):
            for name in files:
                if re.search(r'\.(ts|html|css)$', name) and '.test.' not in name:
                    with open(os.path.join(folder, name), encoding='utf8') as source:
                        chars |= {ord(c) for c in source.read() if ord(c) > 0x7E}
    return chars


def same_line_height(font, text_font):
    """Gives the subset DM Sans' vertical metrics: a symbol in a line of text must not make the line taller."""
    scale = font['head'].unitsPerEm / text_font['head'].unitsPerEm
    for table, fields in [('hhea', ['ascent', 'descent', 'lineGap']),
                          ('OS/2', ['sTypoAscender', 'sTypoDescender', 'sTypoLineGap', 'usWinAscent', 'usWinDescent'])]:
        for field in fields:
            setattr(font[table], field, round(getattr(text_font[table], field) * scale))
    font['OS/2'].fsSelection |= 1 << 7  # USE_TYPO_METRICS, as DM Sans sets it


def main():
    ensure_packages()
    from fontTools import subset
    from fontTools.ttLib import TTFont

    drawn = set()
    for name in DM_SANS_FILES:
        drawn |= set(TTFont(os.path.join(DM_SANS, name)).getBestCmap())
    text_font = TTFont(os.path.join(DM_SANS, DM_SANS_FILES[0]))
    wanted = sorted(c for c in view_characters() if c not in drawn)

    left = set(wanted)
    faces = []
    for key, file in SOURCES:
        path = os.path.join(NOTO, file)
        cmap = TTFont(path).getBestCmap()
        mine = sorted(c for c in left if c in cmap or (c in STAND_INS and STAND_INS[c] in cmap))
        if not mine:
            continue
        left -= set(mine)
        font = TTFont(path)
        options = subset.Options()
        options.flavor = 'woff2'
        options.layout_features = []
        options.name_IDs = ['*']
        options.notdef_outline = True
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=[STAND_INS.get(c, c) if c not in cmap else c for c in mine])
        subsetter.subset(font)
        for table in font['cmap'].tables:
            if table.isUnicode():
                for char, ascii_form in STAND_INS.items():
                    if char in mine and ascii_form in table.cmap:
                        table.cmap[char] = table.cmap[ascii_form]
        same_line_height(font, text_font)
        out = f'tellaro-symbols-{key}.woff2'
        font.save(os.path.join(OUT, out))
        faces.append((out, mine))
    if left:
        sys.exit('no bundled font draws: ' + ''.join(chr(c) for c in sorted(left)))

    with open(os.path.join(OUT, 'tellaro-symbols.css'), 'w', encoding='utf8') as css:
        css.write('/* Made by scripts/fonts/make-symbol-fonts.py from Debian\'s Noto symbol fonts (SIL Open Font License 1.1, see NOTICE.txt). */\n')
        for out, chars in faces:
            ranges = ','.join(f'U+{c:04X}' for c in chars)
            css.write(f"\n@font-face {{\n  font-family: '{FAMILY}';\n  font-style: normal;\n  font-display: swap;\n  font-weight: 400;\n"
                      f"  src: url(./{out}) format('woff2');\n  unicode-range: {ranges};\n}}\n")
    shutil.copyfile('/usr/share/doc/fonts-noto-core/copyright', os.path.join(OUT, 'NOTICE.txt'))
    for out, chars in faces:
        print(f'{out}: {len(chars)} characters, {os.path.getsize(os.path.join(OUT, out))} bytes')


if __name__ == '__main__':
    main()
