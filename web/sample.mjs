// Writes the page's sample disk into a script the page loads as it loads
// its others (so it works from file:// too): the image gzipped, in base64.
//   node sample.mjs IMAGE OUT.js
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [image, out] = process.argv.slice(2);
const packed = zlib.gzipSync(fs.readFileSync(image), {level: 9}).toString('base64');
fs.writeFileSync(out, `// ${path.basename(image)}, gzipped, made by web/sample.mjs.\n'use strict';\n` +
    `const SAMPLE = {name: ${JSON.stringify(path.basename(image))}, gzip: '${packed}'};\n`);
