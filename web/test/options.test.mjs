// The conversions' options on the page, each against d88conv with the same
// options: raw's fill byte, HFE's rate, speed and double step, the
// writers' --force, fix's --disk, d88's geometry, media and name; refusals
// that name the option that would write the disk; flat images opened as
// d88conv d88 reads them, the page's own raw output among them; the cut
// disabled where it has nothing to cut; edited copies named NAME-edited.d88.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {d88conv, d88cut, demo, done, downloaded, drop, load, newPage, setUp, text, tools, upload, work} from './harness.mjs';

setUp();

const bytesOf = (name) => fs.readFileSync(path.join(work, name));

// What d88info --json says of the first disk of an image, as the page's
// report holds it.
function geometryOf(image) {
  const json = JSON.parse(execFileSync(path.join(tools, 'd88info'), ['--json', image]).toString());
  return json.disks[0].geometry;
}

// The page's state: its report of the shown image, and the D88 bytes it
// shows (what the module has at /work/image.d88).
const shown = (page) => page.evaluate(() => ({
  name: current.name, geometry: current.report.disks[0].geometry,
  bytes: Array.from(module.FS.readFile('/work/image.d88')),
}));

async function setValue(page, selector, value) {
  await page.$eval(selector, (e, v) => { e.value = v; }, value);
}

test('raw with a fill byte, HFE with rate, speed and double step, a writer with --force: d88conv\'s bytes', async () => {
  const page = await newPage();
  await load(page);
  const bad = demo('fill.d88', 'damaged');
  await upload(page, bad);
  // --fill 0x00: the missing sectors are zeros, as the tool fills them.
  await setValue(page, '#rawFill', '0x00');
  await page.click('#raw');
  const raw = await downloaded(page, 'fill.img');
  d88conv('raw', bad, 'fill-tool.img', '--fill', '0x00');
  assert.ok(raw.equals(bytesOf('fill-tool.img')));
  d88conv('raw', bad, 'fill-e5.img');
  assert.ok(!raw.equals(bytesOf('fill-e5.img')), 'the fill byte reached the image');
  assert.match(await text(page, '#convertLog'), /R9: missing, filled with 0x00/);
  // A fill that is no byte is refused before anything is made.
  await setValue(page, '#rawFill', '256');
  await page.click('#raw');
  assert.equal(await text(page, '#convertLog'), 'The fill byte "256" is not a byte: give 0 to 255, or 0x00 to 0xFF.');
  // In decimal too, as --fill takes it.
  const second = path.join(work, 'decimal.d88');
  fs.copyFileSync(bad, second);
  await upload(page, second);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('decimal'));
  await setValue(page, '#rawFill', '200');
  await page.click('#raw');
  const decimal = await downloaded(page, 'decimal.img');
  d88conv('raw', bad, 'fill-200.img', '--fill', '200');
  assert.ok(decimal.equals(bytesOf('fill-200.img')));

  // --force writes a disk whose sectors would not read back the same; the
  // refusal without it names it, in either language.
  await page.click('#imd');
  assert.deepEqual((await text(page, '#convertLog')).split('\n'), [
    'This disk cannot be an IMD image: track 78 would not read back as the same sectors; nothing is written.',
    'Tick "write it all the same" (--force) to write it with each loss named.']);
  await page.click('#language');
  assert.equal((await text(page, '#convertLog')).split('\n')[1],
      '「同じセクタとして読み戻せなくても書く（--force）」を選ぶと、失われるものを示したうえで書きます。');
  await page.click('#language');
  await page.click('#containerForce');
  await page.click('#imd');
  const imd = await downloaded(page, 'decimal.imd');
  d88conv('imd', bad, 'fill-tool.imd', '--force');
  assert.ok(imd.equals(bytesOf('fill-tool.imd')));
  assert.match(await text(page, '#convertLog'), /^the IMD image does not keep /);

  // HFE at 300 kbit/s and 360 rpm, double-stepped.
  const image = demo('step.d88');
  await upload(page, image);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('step'));
  await page.select('#hfeRate', '300');
  await page.select('#hfeRpm', '360');
  await page.click('#hfeDoubleStep');
  await page.click('#hfe');
  const hfe = await downloaded(page, 'step.hfe');
  d88conv('hfe', image, 'step-tool.hfe', '--rate', '300', '--rpm', '360', '--double-step');
  assert.ok(hfe.equals(bytesOf('step-tool.hfe')));
  d88conv('hfe', image, 'step-plain.hfe');
  assert.ok(!hfe.equals(bytesOf('step-plain.hfe')));
  assert.equal(await text(page, '#convertLog'),
      'Wrote step.hfe (40 cylinders, 2 sides, 300 kbit/s, 360 rpm, double step).');
  // 360 rpm at the media's 250 kbit/s: no revolution holds track 0, and
  // the page names the option with which it fits.
  await page.select('#hfeRate', '0');
  await page.click('#hfe');
  assert.deepEqual((await text(page, '#convertLog')).split('\n'), [
    'Not converted: track 0 (C0 H0) is 154 bytes longer than a revolution at 250 kbit/s and 360 rpm, ' +
      'even with gap 3 of 8 bytes',
    'It fits at 300 rpm (--rpm 300).']);
  // A rate chosen is kept in what is named, and d88conv takes it.
  await page.select('#hfeRate', '250');
  await page.click('#hfe');
  assert.equal((await text(page, '#convertLog')).split('\n')[1], 'It fits at 250 kbit/s, 300 rpm (--rate 250 --rpm 300).');
  d88conv('hfe', image, 'step-named.hfe', '--rate', '250', '--rpm', '300');
  await page.select('#hfeRate', '0');
  await page.click('#hfe');
  await page.click('#language');
  assert.equal((await text(page, '#convertLog')).split('\n')[1], '300 rpm なら収まります（--rpm 300）。');
  await done(page);
});

test('fix of one disk alone (--disk), as d88conv fix --disk 0 makes it, and the edited copies\' name', async () => {
  const page = await newPage();
  await load(page);
  const base = Buffer.from(fs.readFileSync(demo('alone.d88')));
  base[0x1A] = 0x01;
  const image = path.join(work, 'alone.d88');
  fs.writeFileSync(image, Buffer.concat([base, Buffer.from('after the disk')]));
  await upload(page, image);
  assert.equal(await page.$eval('#fixDisk', (e) => e.checked), false);
  await page.click('#fixDisk');
  await page.click('#fix');
  const fixed = await downloaded(page, 'alone-edited.d88');
  d88conv('fix', image, 'alone-tool.d88', '--disk', '0');
  assert.ok(fixed.equals(bytesOf('alone-tool.d88')));
  d88conv('fix', image, 'alone-whole.d88');
  assert.ok(!fixed.equals(bytesOf('alone-whole.d88')), 'the bytes after the disk are left out');
  assert.equal(await text(page, '#nowShown'),
      'The page now shows the copy, alone-edited.d88; the file you opened is unchanged.');
  assert.match(await text(page, '#summary'), /^alone-edited\.d88: /);
  // An edit of the copy keeps its name: no -edited-edited.
  await page.select('#editProtect', '0');
  await page.click('#set');
  await page.waitForFunction(() => document.getElementById('setLog').textContent.startsWith('Wrote'));
  assert.match(await text(page, '#summary'), /^alone-edited\.d88: /);
  assert.equal(await text(page, '#setLog'), 'Wrote alone-edited.d88: write protection off.');
  await page.click('#language');
  assert.equal(await text(page, '#nowShown'), 'いま表示しているのはコピーの alone-edited.d88 です。開いたファイルはそのままです。');
  await done(page);
});

test('flat images of two sizes open as d88conv d88 reads them, and the page reads its own raw output back', async () => {
  const page = await newPage();
  await load(page);
  // A 1D image (163840 bytes, 40x1x16x256), which no container's reader
  // takes by its size; and a 655360-byte image whose first sector says 512
  // bytes a sector, which every tool (d88conv d88 too) reads by that record
  // as 80x2x8x512 through the flat reader.
  const oneSide = Buffer.alloc(163840);
  for (let i = 0; i < oneSide.length; ++i) oneSide[i] = (i * 7 + (i >> 8)) & 0xFF;
  const fat = Buffer.alloc(655360, 0xE5);
  fat.writeUInt16LE(512, 0x0B);
  fat[0x0D] = 2;
  for (const [name, bytes, geometry] of [['side.1d', oneSide, '40x1x16x256'], ['fat.2dd', fat, '']]) {
    const file = path.join(work, name);
    fs.writeFileSync(file, bytes);
    await upload(page, file);
    await page.waitForFunction((n) => document.getElementById('summary').textContent.startsWith(n), {}, name);
    d88conv('d88', file, name + '.d88');
    const state = await shown(page);
    // The page makes D88 bytes of a flat image it reads by its size alone;
    // one the flat reader takes it opens as every tool does, its disk that of
    // d88conv d88.
    if (geometry) assert.ok(Buffer.from(state.bytes).equals(bytesOf(name + '.d88')), name + ': the D88 bytes d88conv d88 makes');
    assert.deepEqual(state.geometry, geometryOf(path.join(work, name + '.d88')), name);
    if (geometry) {
      assert.equal(await text(page, '#fromFlat'), `Read as a flat image of ${geometry} (by its size, as d88conv d88 ` +
        'reads it): shown as the D88 disk it makes.');
    } else {
      assert.match(await text(page, '#readFrom'), /^Read from a flat image \(known by its size\)/);
      assert.match(execFileSync(path.join(tools, 'd88info'), [file]).toString(), /80 cylinders, 2 heads, 8 sectors/);
    }
    assert.equal(await page.$eval('#verdict', (e) => e.hidden), true, name);
  }
  // A size of the BKDSK family that d88conv d88 leaves to the flat reader
  // (HDB: N88-BASIC's 2HD, track 0 of 26 x 128 in FM) opens through it, as
  // every tool reads it.
  const hdb = path.join(work, 'bk.hdb');
  fs.writeFileSync(hdb, Buffer.alloc(1021696, 0x4E));
  await upload(page, hdb);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('bk.hdb'));
  d88conv('d88', hdb, 'bk.d88');
  assert.deepEqual((await shown(page)).geometry, geometryOf(path.join(work, 'bk.d88')));
  assert.match(await text(page, '#readFrom'), /^Read from a flat image \(known by its size\)/);
  assert.equal(await page.$eval('#fromFlat', (e) => e.hidden), true);
  await upload(page, path.join(work, 'fat.2dd'));
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('fat.2dd'));
  // The flat image as D88 with another geometry, a media and a name, as
  // d88conv d88 --geometry --media --name writes it.
  await setValue(page, '#d88Geometry', '80x2x8x512');
  await page.select('#d88Media', '2DD');
  await setValue(page, '#d88Name', 'ベタ');
  await page.click('#d88');
  const made = await downloaded(page, 'fat.d88');
  d88conv('d88', path.join(work, 'fat.2dd'), 'fat-tool.d88', '--geometry', '80x2x8x512', '--media', '2DD', '--name', 'ベタ');
  assert.ok(made.equals(bytesOf('fat-tool.d88')));
  assert.equal(await text(page, '#convertLog'), `Wrote fat.d88 (80x2x8x512, ${made.length.toLocaleString('en-US')} bytes).`);
  assert.match(await text(page, '#disks'), /Disk 1: ベタ/);
  assert.equal(await page.$eval('#d88', (e) => e.disabled), true, 'a D88 image is D88 already');
  assert.equal(await page.$eval('#fromFlat', (e) => e.hidden), true);

  // The page's own raw output opened again: the same disk, and raw of it
  // the same bytes.
  const image = demo('own.d88');
  await upload(page, image);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('own.d88'));
  const before = await shown(page);
  await page.click('#raw');
  const raw = await downloaded(page, 'own.img');
  const back = path.join(work, 'back.2d');
  fs.writeFileSync(back, raw);
  await upload(page, back);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('back.2d'));
  const again = await shown(page);
  assert.deepEqual(again.geometry, before.geometry);
  d88conv('d88', back, 'back-tool.d88');
  assert.ok(Buffer.from(again.bytes).equals(bytesOf('back-tool.d88')));
  assert.equal(await text(page, '#fromFlat'), 'Read as a flat image of 40x2x16x256 (by its size, as d88conv d88 ' +
    'reads it): shown as the D88 disk it makes.');
  await page.click('#raw');
  assert.ok((await downloaded(page, 'back.img')).equals(raw));
  await page.click('#language');
  assert.equal(await text(page, '#fromFlat'),
      'ベタイメージとして読みました（大きさから 40x2x16x256、d88conv d88 と同じ読み方）。それを D88 にしたディスクを示しています。');
  await done(page);
});

test('a file of no standard size: d88 refuses it naming --geometry, and takes the geometry given', async () => {
  const page = await newPage();
  await load(page);
  const odd = path.join(work, 'odd.bin');
  fs.writeFileSync(odd, Buffer.alloc(100000, 0x5A));
  await upload(page, odd);
  assert.equal(await page.$eval('#verdict', (e) => e.hidden), false);
  assert.equal(await page.$eval('#d88', (e) => e.disabled), false);
  await page.click('#d88');
  assert.equal(await text(page, '#convertLog'),
      'Not written: 100,000 bytes is no standard disk size: give its geometry (--geometry), such as 40x2x16x256');
  await page.click('#language');
  assert.equal(await text(page, '#convertLog'),
      '作れません: 100,000 バイトは標準のディスクの大きさではありません。ジオメトリ（--geometry、例 40x2x16x256）を指定してください');
  await page.click('#language');
  await setValue(page, '#d88Geometry', '40x2x16x256');
  await page.click('#d88');
  assert.equal(await text(page, '#convertLog'), 'Not written: the file is 100,000 bytes, but 40x2x16x256 takes 327680');
  // A geometry that gives the file's size is taken.
  const fits = path.join(work, 'fits.bin');
  fs.writeFileSync(fits, Buffer.alloc(35 * 1 * 10 * 256, 0x5A));
  await upload(page, fits);
  await setValue(page, '#d88Geometry', '35x1x10x256');
  await page.click('#d88');
  const made = await downloaded(page, 'fits.d88');
  d88conv('d88', fits, 'fits-tool.d88', '--geometry', '35x1x10x256');
  assert.ok(made.equals(bytesOf('fits-tool.d88')));
  await done(page);
});

test('the disk\'s files and the conversions come first; the cut, disabled where none of its files is on the disk', async () => {
  const page = await newPage();
  await load(page);
  // Files, then the emulator conversions, then the cut.
  const order = await page.evaluate(() => ['fsFiles', 'hfe', 'd88', 'fdi', 'raw', 'plan', 'cut']
      .map((id) => document.getElementById(id))
      .every((e, i, all) => i === 0 || (all[i - 1].compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING)));
  assert.ok(order);
  d88conv('new', 'blank.d88', '2HD');
  const blank = path.join(work, 'blank.d88');
  assert.deepEqual(d88cut(blank), {});
  await upload(page, blank);
  assert.equal(await page.$eval('#cut', (e) => e.disabled), true);
  assert.equal(await page.$eval('#cutWhy', (e) => e.hidden), false);
  assert.equal(await text(page, '#cutWhy'), 'None of the nine files lies on this disk (each row says why), so there ' +
    'is nothing to cut; the disk\'s own files are under "Files on the disk".');
  await page.click('#language');
  assert.equal(await text(page, '#cutWhy'), '9 つのファイルはどれもこのディスクにありません（理由は各行のとおり）。' +
    '切り出すものはありません。ディスク自身のファイルは「ディスクのファイル」にあります。');
  // The demo disk cuts: the button is there and no line says otherwise.
  await drop(page, demo('cuts.d88'));
  assert.equal(await page.$eval('#cut', (e) => e.disabled), false);
  assert.equal(await page.$eval('#cutWhy', (e) => e.hidden), true);
  await done(page);
});
