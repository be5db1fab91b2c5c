// Draws the brand mark (the geometry of tellaro.svg) as PNGs of the hicolor
// sizes, without image tooling: 4x4 samples per pixel smooth the corners.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';

const BROWN = [0x7a, 0x52, 0x30];
const CREAM = [0xff, 0xfd, 0xf9];

// In the 128-unit space of the SVG.
function colourAt(x, y) {
  const r = 28;
  const cx = Math.min(Math.max(x, r), 128 - r);
  const cy = Math.min(Math.max(y, r), 128 - r);
  if ((x - cx) ** 2 + (y - cy) ** 2 > r * r) return null;
  const bar = y >= 30 && y < 46 && x >= 28 && x < 100;
  const stem = x >= 56 && x < 72 && y >= 30 && y < 100;
  return bar || stem ? CREAM : BROWN;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type), data]);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc(body));
  return Buffer.concat([len, body, sum]);
};

export function iconPng(size) {
  const samples = 4;
  const row = size * 4 + 1;
  const px = Buffer.alloc(size * row);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const c = colourAt(((x + (sx + 0.5) / samples) * 128) / size, ((y + (sy + 0.5) / samples) * 128) / size);
          if (!c) continue;
          sum[0] += c[0];
          sum[1] += c[1];
          sum[2] += c[2];
          sum[3] += 1;
        }
      }
      const o = y * row + 1 + x * 4;
      if (sum[3] > 0) px.set([sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]].map(Math.round), o);
      px[o + 3] = Math.round((255 * sum[3]) / (samples * samples));
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(px, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

// node make-icons.mjs <hicolor folder>
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  for (const size of ICON_SIZES) {
    const folder = join(process.argv[2], `${size}x${size}`, 'apps');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'tellaro.png'), iconPng(size));
  }
}
