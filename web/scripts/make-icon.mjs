// Draws the application icon (a rounded indigo tile with three stacked white bars)
// at each size the page and the desktop need, as plain RGBA PNGs.
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(size, pixel) {
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    for (let x = 0; x < size; x++) {
      const [r, g, b, a] = pixel(x, y);
      const o = y * (size * 4 + 1) + 1 + x * 4;
      raw[o] = r;
      raw[o + 1] = g;
      raw[o + 2] = b;
      raw[o + 3] = a;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Signed distance to a rounded rectangle centred at (cx, cy).
function roundRect(px, py, cx, cy, hw, hh, r) {
  const dx = Math.abs(px - cx) - hw + r;
  const dy = Math.abs(py - cy) - hh + r;
  return Math.hypot(Math.max(dx, 0), Math.max(dy, 0)) + Math.min(Math.max(dx, dy), 0) - r;
}
const coverage = (d, px) => Math.min(1, Math.max(0, 0.5 - d / px));

function icon(size) {
  const s = (v) => (v / 256) * size;
  const aa = 1; // one output pixel of antialiasing
  const bars = [
    { cy: 92, hw: 70, alpha: 0.55 },
    { cy: 132, hw: 84, alpha: 0.8 },
    { cy: 172, hw: 98, alpha: 1 },
  ];
  return png(size, (x, y) => {
    const px = x + 0.5;
    const py = y + 0.5;
    const tile = coverage(roundRect(px, py, s(128), s(128), s(120), s(120), s(54)), aa);
    if (tile === 0) return [0, 0, 0, 0];
    const t = py / size;
    let r = 91 + (129 - 91) * t;
    let g = 91 + (135 - 91) * t;
    let b = 240 + (255 - 240) * t;
    for (const bar of bars) {
      const c = coverage(roundRect(px, py, s(128), s(bar.cy), s(bar.hw), s(13), s(13)), aa) * bar.alpha;
      r += (255 - r) * c;
      g += (255 - g) * c;
      b += (255 - b) * c;
    }
    return [Math.round(r), Math.round(g), Math.round(b), Math.round(tile * 255)];
  });
}

const outputs = [
  ['../public/icon.png', 256],
  ['../../icons/icon.png', 256],
  ['../../icons/32x32.png', 32],
  ['../../icons/128x128.png', 128],
  ['../../icons/128x128@2x.png', 256],
];
for (const [path, size] of outputs) {
  const file = resolve(here, path);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, icon(size));
  console.log(`${file} ${size}x${size}`);
}
