// Writes the site's service worker from its template: the cache named after
// the project's version and a digest of every file it keeps (so any change
// to the site, even in the same version, makes a new worker and a new
// cache), and the list of those files. Run at build, after the site's files
// are in place:
//   node service-worker.mjs <template> <site folder> <version> <file>...
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [template, site, version, ...files] = process.argv.slice(2);
if (!template || !site || !version || files.length === 0) {
  console.error('usage: node service-worker.mjs <template> <site folder> <version> <file>...');
  process.exit(2);
}
const digest = crypto.createHash('sha256');
for (const name of files) {
  const bytes = fs.readFileSync(path.join(site, name));
  digest.update(name + '\0' + bytes.length + '\0');
  digest.update(bytes);
}
const cache = `d88-tools-${version}-${digest.digest('hex').slice(0, 12)}`;
const text = fs.readFileSync(template, 'utf8')
  .replace('@CACHE@', cache)
  .replace("['@FILES@']", JSON.stringify(files.map((name) => './' + name)));
fs.writeFileSync(path.join(site, path.basename(template)), text);
