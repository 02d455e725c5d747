// Archives and several images on the page: a zip's disk images and several
// files listed and each chosen, with the tools' bytes; the listed images
// joined as d88conv join joins them; hostile zips refused without a hang;
// and the page's zips with Japanese names that Info-ZIP's unzip reads.
//   node --test web/test/archive.test.mjs
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {Deflate, deflateSync, unzipSync, zipSync} from 'fflate';

import {d88conv, d88cut, demo, done, downloaded, images, load, newPage, sameFiles, setUp, text, tools,
  work} from './harness.mjs';

setUp();

const sos = path.join(images, 'SOS_TEST.d88');

function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// A zip laid out by hand, so that names, flags and sizes are what the test
// says: each member {name (its bytes), data (as stored), method, crc, size
// (the size it claims), flags}.
function zipOfMembers(members) {
  const locals = [];
  const centrals = [];
  let at = 0;
  for (const m of members) {
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034B50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(m.flags || 0, 6);
    local.writeUInt16LE(m.method, 8);
    local.writeUInt32LE(m.crc, 14);
    local.writeUInt32LE(m.data.length, 18);
    local.writeUInt32LE(m.size, 22);
    local.writeUInt16LE(m.name.length, 26);
    const extra = m.extra || Buffer.alloc(0);
    local.writeUInt16LE(extra.length, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014B50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(m.flags || 0, 8);
    central.writeUInt16LE(m.method, 10);
    central.writeUInt32LE(m.crc, 16);
    central.writeUInt32LE(m.data.length, 20);
    central.writeUInt32LE(m.size, 24);
    central.writeUInt16LE(m.name.length, 28);
    central.writeUInt16LE(extra.length, 30);
    central.writeUInt32LE(at, 42);
    locals.push(local, m.name, extra, m.data);
    centrals.push(central, m.name, extra);
    at += 30 + m.name.length + extra.length + m.data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054B50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(at, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A member deflated, its name in code page 932 and no UTF-8 flag, as
// Japanese Windows zips name them.
function deflated(name, bytes) {
  return {name: cp932(name), data: Buffer.from(deflateSync(bytes)), method: 8, crc: crc32(bytes), size: bytes.length};
}

// The few names the tests use, in code page 932.
function cp932(name) {
  const table = {'デ': [0x83, 0x66], 'ィ': [0x83, 0x42], 'ス': [0x83, 0x58], 'ク': [0x83, 0x4E],
    'ゲ': [0x83, 0x51], 'ー': [0x81, 0x5B], 'ム': [0x83, 0x80]};
  const bytes = [];
  for (const c of name) bytes.push(...(table[c] || [c.charCodeAt(0)]));
  return Buffer.from(bytes);
}

// Drops files ({name, bytes}) on the drop zone at once, as a user's drag
// does.
async function dropFiles(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, data] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    }
    document.getElementById('drop').dispatchEvent(
        new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, files.map((f) => [f.name, Buffer.from(f.bytes).toString('base64')]));
}

const shown = (page, name) => page.waitForFunction(
    (n) => document.getElementById('summary').textContent.startsWith(n + ':'), {timeout: 20000}, name);

const rowsOf = (page) => page.$$eval('#listedImages tbody tr',
    (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));

const pressed = (page) => page.$$eval('#listedImages button', (b) => b.map((e) => e.getAttribute('aria-pressed')));

function tool(name, args) {
  return spawnSync(path.join(tools, name), args, {cwd: work});
}

function filesOf(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
  return files;
}

test('a zip of two disks: both listed, each chosen by click or keyboard, with the tools\' bytes, and joined', async () => {
  const page = await newPage();
  await load(page);
  const plan = demo('plan.d88');
  const nfd = path.join(work, 'sos.nfd');
  d88conv('nfd', sos, nfd);
  const zip = zipOfMembers([
    deflated('ゲーム/ディスクA.d88', fs.readFileSync(plan)),
    {name: cp932('ゲーム/'), data: Buffer.alloc(0), method: 0, crc: 0, size: 0},
    deflated('ゲーム/ディスクB.nfd', fs.readFileSync(nfd)),
    deflated('readme.txt', Buffer.from('Disk A first, then disk B.\r\n'.repeat(40))),
  ]);
  await dropFiles(page, [{name: 'game.zip', bytes: zip}]);
  await shown(page, 'ディスクA.d88');
  assert.equal(await page.$eval('#listed', (e) => e.hidden), false);
  assert.deepEqual(await rowsOf(page), [
    ['game.zip/ゲーム/ディスクA.d88', 'D88', '1'],
    ['game.zip/ゲーム/ディスクB.nfd', 'NFD', '1'],
  ]);
  assert.equal(await text(page, '#listLog'),
      '2 images opened; choose one to see it. 1 file skipped: no disk image.');
  assert.deepEqual(await pressed(page), ['true', 'false']);
  // The first, as d88cut cuts it.
  await page.click('#cut');
  sameFiles(await downloaded(page, 'ディスクA.zip'), d88cut(plan));
  // The second by the keyboard alone: its files as d88fs gets them, its raw
  // image as d88conv makes it.
  await page.focus('#listedImages button');
  await page.keyboard.press('ArrowDown');
  await shown(page, 'ディスクB.nfd');
  assert.deepEqual(await pressed(page), ['false', 'true']);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'game.zip/ゲーム/ディスクB.nfd');
  assert.match(await text(page, '#readFrom'), /NFD/);
  await page.click('#files-zip');
  const got = fs.mkdtempSync(path.join(work, 'fs-'));
  assert.equal(tool('d88fs', ['get', nfd, '--all', '--to', got]).status, 0);
  sameFiles(await downloaded(page, 'ディスクB-files.zip'), filesOf(got));
  await page.click('#raw');
  d88conv('raw', nfd, 'sos.img');
  assert.ok((await downloaded(page, 'ディスクB.img')).equals(fs.readFileSync(path.join(work, 'sos.img'))));
  // Back to the first by a click, then by the keyboard's Enter on it.
  await (await page.$$('#listedImages button'))[0].click();
  await shown(page, 'ディスクA.d88');
  await page.focus('#listedImages button');
  await page.keyboard.press('ArrowDown');
  await shown(page, 'ディスクB.nfd');
  await page.keyboard.press('ArrowUp');
  await shown(page, 'ディスクA.d88');
  // Tab to the next, Enter on it: the keyboard stays where it was.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await shown(page, 'ディスクB.nfd');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'game.zip/ゲーム/ディスクB.nfd');
  await page.keyboard.press('ArrowUp');
  await shown(page, 'ディスクA.d88');
  // Both joined: the NFD as the D88 disk d88conv d88 reads it into, then
  // joined as d88conv join joins them.
  await page.click('#join');
  d88conv('d88', nfd, 'sos-nfd.d88');
  d88conv('join', 'joined.d88', plan, 'sos-nfd.d88');
  const joined = await downloaded(page, 'game-joined.d88');
  assert.ok(joined.equals(fs.readFileSync(path.join(work, 'joined.d88'))));
  assert.equal(await text(page, '#joinLog'),
      `Joined 2 disks of 2 images into game-joined.d88 (${joined.length.toLocaleString('en-US')} bytes).`);
  await page.click('#language');
  assert.equal(await text(page, '#listLog'),
      '2 個のイメージを開きました。見たいものを選んでください。ディスクイメージでない 1 個のファイルは飛ばしました。');
  assert.equal(await text(page, '#joinLog'),
      `2 個のイメージの 2 枚のディスクを game-joined.d88（${joined.length.toLocaleString('ja-JP')} バイト）に結合しました。`);
  // The list's words all Japanese too.
  assert.deepEqual(await page.$eval('#listed', (e) => e.innerText.match(/[A-Za-z][a-z']+(?:[ ,]+[a-z][a-z']+)+/g)), null);
  // One image on its own afterwards: shown as before, with no list.
  await (await page.$('#file')).uploadFile(sos);
  await shown(page, 'SOS_TEST.d88');
  assert.equal(await page.$eval('#listed', (e) => e.hidden), true);
  await done(page);
});

test('several files at once: each listed and chosen, a zip\'s among them, and joined as d88conv join', async () => {
  const page = await newPage();
  await load(page);
  const plan = demo('several.d88');
  // Bytes after the last disk, which join leaves out and says so.
  const tail = path.join(work, 'tail.d88');
  fs.writeFileSync(tail, Buffer.concat([fs.readFileSync(sos), Buffer.from('trailing bytes')]));
  const note = path.join(work, 'note.txt');
  fs.writeFileSync(note, 'not a disk\n'.repeat(200));
  // fflate's zips name members in UTF-8 with the flag.
  const zipped = path.join(work, 'more.zip');
  fs.writeFileSync(zipped, zipSync({'ディスク3.d88': fs.readFileSync(plan), 'x/': new Uint8Array(0)}));
  // An HFE file, shown as the D88 disk d88conv d88 reads it into.
  const hfe = path.join(work, 'several.hfe');
  d88conv('hfe', plan, hfe);
  await (await page.$('#file')).uploadFile(plan, note, tail, zipped, hfe);
  await shown(page, 'several.d88');
  assert.deepEqual(await rowsOf(page), [['several.d88', 'D88', '1'], ['tail.d88', 'D88', '1'],
    ['more.zip/ディスク3.d88', 'D88', '1'], ['several.hfe', 'HFE', '1']]);
  assert.equal(await text(page, '#listLog'),
      '4 images opened; choose one to see it. 1 file skipped: no disk image.');
  for (const [i, name] of [[1, 'tail.d88'], [2, 'ディスク3.d88'], [3, 'several.d88'], [0, 'several.d88']]) {
    await (await page.$$('#listedImages button'))[i].click();
    await shown(page, name);
    assert.deepEqual(await pressed(page), [0, 1, 2, 3].map((j) => String(j === i)));
    assert.equal(await page.$eval('#fromHfe', (e) => e.hidden), i !== 3);
  }
  await page.click('#join');
  const out = path.join(work, 'several-joined.d88');
  d88conv('d88', hfe, 'several-hfe.d88');
  d88conv('join', out, plan, tail, plan, 'several-hfe.d88');
  assert.ok((await downloaded(page, 'several-joined.d88')).equals(fs.readFileSync(out)));
  assert.equal(await text(page, '#joinLog'), 'tail.d88: 14 bytes after the last disk are left out.\n' +
      `Joined 4 disks of 4 images into several-joined.d88 (${fs.statSync(out).size.toLocaleString('en-US')} bytes).`);
  // An edit of a listed image stays in the list: joined as edited.
  await (await page.$$('#listedImages button'))[1].click();
  await shown(page, 'tail.d88');
  await page.select('#editProtect', '1');
  await page.click('#set');
  fs.writeFileSync(path.join(work, 'tail-edited.d88'), await downloaded(page, 'tail-edited.d88'));
  await page.click('#join');
  d88conv('join', 'edited-joined.d88', plan, 'tail-edited.d88', plan, 'several-hfe.d88');
  const rejoined = await page.evaluate(() => Array.from(module.FS.readFile('/work/joined.d88')));
  assert.ok(Buffer.from(rejoined).equals(fs.readFileSync(path.join(work, 'edited-joined.d88'))));
  assert.ok(!Buffer.from(rejoined).equals(fs.readFileSync(out)));
  // A disk whose size field falls short of its tracks: refused as d88conv
  // join refuses it, in either language.
  const short = Buffer.from(fs.readFileSync(plan));
  short.writeUInt32LE(1000, 0x1C);
  await dropFiles(page, [{name: 'one.d88', bytes: fs.readFileSync(plan)}, {name: 'short.d88', bytes: short}]);
  await shown(page, 'one.d88');
  await page.click('#join');
  assert.equal(await text(page, '#joinLog'), 'short.d88 cannot be joined: the size field of disk 1 (1000 bytes) ' +
      'falls short of its tracks; a disk of a joined file must give its own size.');
  await page.click('#language');
  assert.equal(await text(page, '#joinLog'), 'short.d88 は結合できません: ディスク 1 のディスクサイズ欄（1000 バイト）が' +
      'トラックに足りません。結合するディスクは自分の大きさを正しく持っていなければなりません。');
  await page.click('#language');
  // More than 64 disks: refused as d88conv join refuses them, nothing
  // downloaded.
  const many = path.join(work, 'many.d88');
  fs.writeFileSync(many, Buffer.concat(Array(64).fill(fs.readFileSync(plan))));
  await dropFiles(page, [{name: 'many.d88', bytes: fs.readFileSync(many)}, {name: 'one.d88', bytes: fs.readFileSync(plan)}]);
  await shown(page, 'many.d88');
  assert.deepEqual(await rowsOf(page), [['many.d88', 'D88', '64'], ['one.d88', 'D88', '1']]);
  await page.click('#join');
  assert.equal(await text(page, '#joinLog'),
      'one.d88 cannot be joined: the disks would be more than the 64 a D88 file holds.');
  assert.equal(await page.$eval('#joinLog', (e) => e.className), 'log bad');
  assert.notEqual(tool('d88conv', ['join', 'too-many.d88', many, plan]).status, 0);
  assert.equal(fs.existsSync(path.join(page.downloads, 'many-joined.d88')), false);
  // Nothing that is an image: said so, no list.
  await dropFiles(page, [{name: 'a.txt', bytes: Buffer.from('text')}, {name: 'b.txt', bytes: Buffer.from('more')}]);
  await page.waitForFunction(() => document.getElementById('status').className === 'bad');
  assert.equal(await text(page, '#status'), 'None of the 2 files is a disk image.');
  assert.equal(await page.$eval('#listed', (e) => e.hidden), true);
  await done(page);
});

// Zeros deflated a megabyte at a time, never held whole.
function zeros(megabytes) {
  const parts = [];
  const deflate = new Deflate({level: 1}, (chunk) => parts.push(chunk));
  const mb = new Uint8Array(1 << 20);
  for (let i = 0; i < megabytes; ++i) deflate.push(mb, i === megabytes - 1);
  return Buffer.concat(parts);
}

test('hostile zips: a huge claimed size, a bomb of zeros, a bomb that lies and too many files are refused at once', async () => {
  const page = await newPage();
  await load(page);
  const bomb = zeros(300);
  const image = fs.readFileSync(demo('hostile.d88'));
  const cases = [
    ['claims.zip', [{...deflated('big.d88', image), size: 0xFFFFFFF0}],
      'claims.zip is not opened: its files would inflate to 4096 MB, more than the 256 MB the page opens from zips at once.'],
    // A crc the test does not work out: the size stops it first.
    ['zeros.zip', [{name: Buffer.from('zeros.d88'), data: bomb, method: 8, crc: 0, size: 300 << 20}],
      'zeros.zip is not opened: its files would inflate to 300 MB, more than the 256 MB the page opens from zips at once.'],
    ['lies.zip', [deflated('a.d88', image), {name: Buffer.from('zeros.d88'), data: bomb, method: 8, crc: 0, size: 1 << 20}],
      'lies.zip is not opened: zeros.d88 inflates to more than the size the zip gives it.'],
    ['many.zip', Array.from({length: 1025}, (_, i) => ({name: Buffer.from(`f${i}.txt`), data: Buffer.from('x'),
      method: 0, crc: crc32(Buffer.from('x')), size: 1})),
    'many.zip is not opened: it holds 1025 files, more than the 1024 the page looks through.'],
    ['cut.zip', [zipOfMembers([deflated('a.d88', image)]).subarray(0, 100)], null],
  ];
  for (const [name, members, words] of cases) {
    const bytes = words ? zipOfMembers(members) : members[0];
    const started = Date.now();
    await dropFiles(page, [{name, bytes}]);
    if (!words) {
      // No directory at its end: no zip, shown as the file it is.
      await shown(page, name);
      continue;
    }
    await page.waitForFunction(() => document.getElementById('status').className === 'bad', {timeout: 20000});
    assert.ok(Date.now() - started < 5000, name + ' took ' + (Date.now() - started) + ' ms');
    assert.equal(await text(page, '#status'), words);
    assert.equal(await page.$eval('#listed', (e) => e.hidden), true);
    // The page still works.
    await dropFiles(page, [{name: 'after.d88', bytes: image}]);
    await shown(page, 'after.d88');
  }
  // A member whose bytes do not give its CRC is skipped, and counted.
  const damaged = zipOfMembers([deflated('a.d88', image), {...deflated('b.d88', image), crc: 1}]);
  await dropFiles(page, [{name: 'damaged.zip', bytes: damaged}]);
  await shown(page, 'a.d88');
  assert.equal(await text(page, '#listLog'), '1 image opened; choose one to see it. ' +
      '1 file could not be read from the zip (damaged, encrypted or compressed another way).');
  assert.equal(await page.$eval('#join', (e) => e.disabled), true);
  // Zips dropped at once share the bound.
  await dropFiles(page, [{name: 'first.zip', bytes: zipOfMembers([deflated('a.d88', image)])},
    {name: 'second.zip', bytes: zipOfMembers([{...deflated('b.d88', image), size: 256 << 20}])}]);
  await shown(page, 'a.d88');
  assert.equal(await text(page, '#listLog'), 'second.zip is not opened: its files would inflate to 256 MB, ' +
      'more than the 256 MB the page opens from zips at once.\n1 image opened; choose one to see it.');
  assert.equal(await page.$eval('#listLog', (e) => e.className), 'log bad');
  await done(page);
});

// The names of a zip's members with their flags and Unicode Path fields.
function membersOf(zip) {
  let at = zip.lastIndexOf(Buffer.from([0x50, 0x4B, 0x05, 0x06]));
  const count = zip.readUInt16LE(at + 10);
  at = zip.readUInt32LE(at + 16);
  const members = [];
  for (let i = 0; i < count; ++i) {
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const name = zip.subarray(at + 46, at + 46 + nameLength);
    const extra = zip.subarray(at + 46 + nameLength, at + 46 + nameLength + extraLength);
    let unicode = null;
    for (let e = 0; e + 4 <= extra.length; e += 4 + extra.readUInt16LE(e + 2)) {
      if (extra.readUInt16LE(e) === 0x7075) unicode = extra.subarray(e + 4, e + 4 + extra.readUInt16LE(e + 2));
    }
    members.push({name: name.toString('utf8'), flags: zip.readUInt16LE(at + 8), crc: crc32(name), unicode});
    at += 46 + nameLength + extraLength + zip.readUInt16LE(at + 32);
  }
  return members;
}

test('the page\'s zips name Japanese files so that Explorer and Info-ZIP\'s unzip both read them', async (t) => {
  const page = await newPage();
  await load(page);
  const image = path.join(work, 'ゲーム.d88');
  fs.writeFileSync(image, Buffer.concat([fs.readFileSync(demo('game.d88')), fs.readFileSync(sos)]));
  await (await page.$('#file')).uploadFile(image);
  await shown(page, 'ゲーム.d88');
  await page.click('#split');
  const zip = await downloaded(page, 'ゲーム-disks.zip');
  const members = membersOf(zip);
  assert.deepEqual(members.map((m) => m.name), ['ゲーム-1.d88', 'ゲーム-2.d88']);
  for (const m of members) {
    assert.equal(m.flags & 0x800, 0x800, m.name + ': the UTF-8 flag');
    // Version 1, the CRC-32 of the name the header holds, the name.
    assert.ok(m.unicode, m.name + ': a Unicode Path field');
    assert.equal(m.unicode[0], 1);
    assert.equal(m.unicode.readUInt32LE(1), m.crc);
    assert.equal(m.unicode.subarray(5).toString('utf8'), m.name);
  }
  sameFiles(zip, {'ゲーム-1.d88': fs.readFileSync(path.join(work, 'game.d88')), 'ゲーム-2.d88': fs.readFileSync(sos)});
  // The disk's own files of the second, ASCII names: no field needed.
  await (await page.$$('#disks button'))[1].click();
  await page.click('#files-zip');
  const files = membersOf(await downloaded(page, 'ゲーム-2-files.zip'));
  assert.equal(files.length, 12);
  assert.ok(files.every((m) => m.unicode === null));
  const unzip = spawnSync('unzip', ['-l', path.join(page.downloads, 'ゲーム-disks.zip')],
      {env: {...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8'}});
  if (unzip.error) {
    t.skip('no unzip');
  } else {
    assert.equal(unzip.status, 0);
    const listed = unzip.stdout.toString('utf8');
    assert.match(listed, /\sゲーム-1\.d88\n/);
    assert.match(listed, /\sゲーム-2\.d88\n/);
  }
  // The page reads its own zip back, names and bytes.
  await (await page.$('#file')).uploadFile(path.join(page.downloads, 'ゲーム-disks.zip'));
  await shown(page, 'ゲーム-1.d88');
  assert.deepEqual((await rowsOf(page)).map((r) => r[0]), ['ゲーム-disks.zip/ゲーム-1.d88', 'ゲーム-disks.zip/ゲーム-2.d88']);
  assert.deepEqual(Object.keys(unzipSync(new Uint8Array(zip))), ['ゲーム-1.d88', 'ゲーム-2.d88']);
  // A zip that gives the UTF-8 name in a Unicode Path field alone, as
  // Info-ZIP's zip writes one: the field read where its CRC is the name's.
  const unicodePath = (name, bytes, headerName, crcOf = headerName) => {
    const utf8 = Buffer.from(name);
    const field = Buffer.alloc(9);
    field.writeUInt16LE(0x7075, 0);
    field.writeUInt16LE(5 + utf8.length, 2);
    field[4] = 1;
    field.writeUInt32LE(crc32(crcOf), 5);
    return {...deflated('x', bytes), name: headerName, extra: Buffer.concat([field, utf8])};
  };
  const disk = fs.readFileSync(sos);
  fs.writeFileSync(path.join(work, 'field.zip'), zipOfMembers([
    unicodePath('ディスク.d88', disk, Buffer.from('ディスク.d88')),
    // A field whose CRC is not the header name's stands for another name.
    unicodePath('古い名前.d88', disk, cp932('ゲーム.d88'), Buffer.from('古い名前.d88')),
  ]));
  await (await page.$('#file')).uploadFile(path.join(work, 'field.zip'));
  await shown(page, 'ディスク.d88');
  assert.deepEqual((await rowsOf(page)).map((r) => r[0]), ['field.zip/ディスク.d88', 'field.zip/ゲーム.d88']);
  await done(page);
});
