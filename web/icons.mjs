// The page's icon, a 3.5-inch floppy disk on the page's blue, drawn from one
// list of rounded rectangles as SVG (for browsers that take it) and as PNG
// at the sizes an installed application asks for. The disk keeps inside the
// middle 80 %, so the icon also serves where a system crops it to a circle
// (purpose "maskable"). Run at build:
//   node icons.mjs <folder>
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

// x, y, width, height, corner radius, in a 100-unit square; later shapes
// paint over earlier ones.
const SHAPES = [
  [0, 0, 100, 100, 0, '#2456a6'],    // the background, full bleed
  [22, 22, 56, 56, 4, '#1d2430'],    // the disk's case
  [34, 22, 30, 20, 1.5, '#c9ced8'],  // the metal shutter
  [53, 25, 6, 14, 1, '#1d2430'],     // its window onto the disk
  [29, 49, 42, 25, 2, '#f4f6fa'],    // the label
  [33, 55, 34, 2.5, 1, '#2456a6'],   // lines written on it
  [33, 62, 26, 2.5, 1, '#2456a6'],
  [72, 71, 3, 3, 0.5, '#f4f6fa'],    // the write-protect hole's tab
];
const SIZES = [192, 512];

function svg() {
  const rects = SHAPES.map(([x, y, w, h, r, fill]) =>
    `<rect x="${x}" y="${y}" width="${w}" height="${h}"${r ? ` rx="${r}"` : ''} fill="${fill}"/>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">${rects.join('')}</svg>\n`;
}

function inside([x, y, w, h, r], px, py) {
  if (px < x || py < y || px >= x + w || py >= y + h) return false;
  // In a corner square, within the radius of its centre.
  const cx = Math.min(Math.max(px, x + r), x + w - r);
  const cy = Math.min(Math.max(py, y + r), y + h - r);
  return (px - cx) ** 2 + (py - cy) ** 2 <= r * r;
}

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

// Each pixel the mean of 4 x 4 samples: smooth edges without a renderer.
function pixels(size) {
  const rows = Buffer.alloc(size * (1 + 3 * size));
  const colours = SHAPES.map((s) => rgb(s[5]));
  const n = 4;
  for (let y = 0; y < size; ++y) {
    const row = y * (1 + 3 * size);  // each row starts with its filter, 0
    for (let x = 0; x < size; ++x) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < n; ++sy) {
        for (let sx = 0; sx < n; ++sx) {
          const px = ((x + (sx + 0.5) / n) * 100) / size;
          const py = ((y + (sy + 0.5) / n) * 100) / size;
          let top = 0;
          for (let i = SHAPES.length - 1; i > 0; --i) {
            if (inside(SHAPES[i], px, py)) {
              top = i;
              break;
            }
          }
          for (let k = 0; k < 3; ++k) sum[k] += colours[top][k];
        }
      }
      for (let k = 0; k < 3; ++k) rows[row + 1 + 3 * x + k] = Math.round(sum[k] / (n * n));
    }
  }
  return rows;
}

const CRC = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An opaque 8-bit RGB PNG.
function png(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits a channel
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(pixels(size), {level: 9})),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const out = process.argv[2];
if (!out) {
  console.error('usage: node icons.mjs <folder>');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});
fs.writeFileSync(path.join(out, 'icon.svg'), svg());
for (const size of SIZES) fs.writeFileSync(path.join(out, `icon-${size}.png`), png(size));
