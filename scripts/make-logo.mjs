// Writes the brand mark PNG (a brown rounded tile with a cream "T"-shaped glyph)
// without any image tooling, so a fresh machine needs nothing extra: the same
// drawing as the package's icons.
import { writeFileSync } from 'node:fs';
import { iconPng } from '../packaging/make-icons.mjs';

writeFileSync(process.argv[2], iconPng(128));
