// The page in a real browser (Debian's Chromium, headless, driven by
// puppeteer-core): what a user sees, and that cutting and converting give
// the console tools' bytes. Run by `make test-web` after `make web`:
//   node --test web/test/*.test.mjs
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {PLAN, d88conv, d88cut, demo, done, downloaded, drop, english, images, load,
  newPage, origin, requests, root, sameFiles, setUp, shots, site, text, tools, upload, work} from './harness.mjs';

setUp();

test('the demo disk: its name, the plan, and a cut with d88cut\'s bytes', async () => {
  const page = await newPage();
  await load(page);
  const image = demo('demo.d88');
  await upload(page, image);
  assert.match(await text(page, '#summary'), /^demo\.d88: 348,848 bytes, 1 disk$/);
  assert.match(await text(page, '#disks'), /^Disk 1: D88CUT DEMO$/);
  const results = await page.$$eval('#plan tbody td:last-child', (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(results, PLAN.map(() => 'whole'));
  await page.click('#cut');
  sameFiles(await downloaded(page, 'demo.zip'), d88cut(image));
  assert.match(await text(page, '#cutLog'), /cutting \.\.\. PROG\ncutting \.\.\. MUS00/);
  // One by one too.
  const links = await page.$$eval('#files a', (a) => a.map((e) => e.textContent));
  assert.deepEqual(links, PLAN);
  await done(page);
});

test('a damaged disk dropped on the page: Japanese name, map, reasons, cut and raw', async () => {
  const page = await newPage();
  await load(page);
  const image = demo('damaged.d88', 'damaged');
  await drop(page, image);
  assert.match(await text(page, '#disks'), /ゲーム ﾃﾞｨｽｸ/);
  const map = await text(page, '#map');
  assert.match(map, /\n {2}C {2}5 {2}\.{16} {2}\.{4}C\.{11}\n/);
  assert.match(map, /\n {2}C 39 {2}\.{5}~{11} {2}~{16}\n/);
  const prog = await page.$eval('#plan tbody tr:first-child td:last-child', (e) => e.textContent);
  assert.equal(prog, 'stops after 18,432 bytes: C6 H0 R9 N1 not found on track 12; the rest is ' +
    'written as zeros (read as they are: track 11 R5 data CRC error)');
  assert.match(await text(page, '#notes'), /the file ends at offset 341224/);
  // The picture: a row a cylinder, a cell a sector, each saying what it is.
  assert.equal(await page.$$eval('#grid .row', (r) => r.length), 40);
  const cell = (place) => page.$eval(`#grid [data-place="${place}"]`, (e) => [e.className, e.title]);
  assert.deepEqual(await cell('6/0/9'), ['cell missing', 'C6 H0 R9: not on its track']);
  assert.deepEqual(await cell('5/1/5'), ['cell marked', 'C5 H1 R5: N1, 256 bytes, data CRC error']);
  assert.deepEqual(await cell('0/0/1'), ['cell ok', 'C0 H0 R1: N1, 256 bytes']);
  assert.deepEqual(await cell('39/1/1'), ['cell lost side', 'C39 H1 R1: past the end of the file']);
  assert.deepEqual(await cell('39/0/9'), ['cell lost', 'C39 H0 R9: past the end of the file']);
  assert.deepEqual(await cell('26/1/12'), ['cell marked', 'C26 H1 R12: N1, 256 bytes, deleted data']);
  await page.click('#cut');
  sameFiles(await downloaded(page, 'damaged.zip'), d88cut(image));
  await page.click('#raw');
  d88conv('raw', image, 'damaged.img');
  const raw = await downloaded(page, 'damaged.img');
  assert.ok(raw.equals(fs.readFileSync(path.join(work, 'damaged.img'))));
  assert.match(await text(page, '#convertLog'), /track 12 \(C6 H0\) R9: missing, filled with 0xE5/);
  // Japanese, by the switch: the same facts in the user's language.
  await page.click('#language');
  assert.equal(await text(page, 'h1'), 'D88 ディスクツール');
  assert.equal(await page.$eval('#plan tbody tr:first-child td:last-child', (e) => e.textContent),
      '18,432 バイトで途切れます: トラック 12 に C6 H0 R9 N1 がありません。残りはゼロで埋めます' +
      '（そのまま読むセクタ: トラック 11 R5 データ CRC エラー）');
  assert.match(await page.$eval('#plan tbody tr:nth-child(3) td:last-child', (e) => e.textContent),
      /トラック 53 R12 削除データ/);
  assert.match(await text(page, '#cutLog'), /^PROG を切り出しています…\n/);
  await page.click('#raw');
  const convertLog = (await text(page, '#convertLog')).split('\n');
  assert.equal(convertLog[0], 'トラック 11 (C5 H1) R5: データ CRC エラー（読んだとおりに書きました）');
  assert.equal(convertLog[1], 'トラック 12 (C6 H0) R9: ありません。0xE5 で埋めました');
  assert.match(await text(page, '#disk'), /両面、40 シリンダ/);
  assert.deepEqual(await page.$eval('#grid [data-place="6/0/9"]', (e) => e.title), 'C6 H0 R9: トラックにない');
  assert.match(await text(page, '.legend'), /CRC エラー・削除データなどの印/);
  // The notes, worded in Japanese from their codes.
  assert.deepEqual(await page.$$eval('#notes li', (items) => items.map((e) => e.textContent)), [
    'ディスク 1: ディスクサイズ欄は 348576 バイトですが、ファイルはディスクの先頭から 341224 バイトで終わっています',
    'ディスク 1: ファイルはオフセット 341224 で終わっています。トラック 78（C39 H0）の途中で、ヘッダの 16 セクタの' +
      'うち 5 セクタだけがあります。トラック 79 はその後ろです',
  ]);
  // The missing sector chosen by keyboard (the mouse kept off the grid), as
  // the screenshots show it.
  await page.mouse.move(0, 0);
  await page.focus('#grid');
  for (const key of [...Array(6).fill('ArrowDown'), ...Array(8).fill('ArrowRight')]) await page.keyboard.press(key);
  assert.equal(await text(page, '#cellInfo'), 'C6 H0 R9: トラックにない');
  await page.$eval('#grid', (e) => e.blur());
  await page.setViewport({width: 900, height: 1250});
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({path: path.join(shots, 'screenshot.png')});
  await (await page.$('#disk')).screenshot({path: path.join(shots, 'screenshot-disk.png')});
  // Every tool's log, the map in characters, and a cell pointed at: not an
  // English sentence left on the screen, nor in what pointing tells.
  await page.click('#hfe');
  await page.click('#fix');
  await page.click('#disk summary');
  assert.match(await text(page, '#disk .mapLegend'), /C CRC エラー/);
  await page.hover('#grid [data-place="5/1/5"]');
  assert.equal(await text(page, '#cellInfo'), 'C5 H1 R5: N1、256 バイト、データ CRC エラー');
  assert.deepEqual(await english(page), []);
  await done(page);
});

test('repair, edit and a blank disk: each the console tool\'s bytes, in either language', async () => {
  const page = await newPage();
  await load(page);
  const image = demo('broken.d88', 'damaged');
  await upload(page, image);
  await page.click('#fix');
  // The copy is named NAME-edited.d88, and the page shows it from then on.
  const fixed = await downloaded(page, 'broken-edited.d88');
  const run = spawnSync(path.join(tools, 'd88conv'), ['fix', image, path.join(work, 'fixed.d88')]);
  assert.equal(run.status, 0);
  assert.ok(fixed.equals(fs.readFileSync(path.join(work, 'fixed.d88'))));
  // d88conv's lines, less its name and the image's.
  // d88conv's lines, less its name and the image's, counting disks from 1
  // as the page does.
  const said = run.stderr.toString().trim().split('\n')
      .map((line) => line.replace(/^d88conv: [^:]*: /, '').replace(/^disk 0\b/, 'disk 1'));
  assert.equal(said.length, 3);
  assert.deepEqual((await text(page, '#fixLog')).split('\n'),
      [...said, 'Wrote broken-edited.d88: 3 changes.']);
  assert.equal(await text(page, '#nowShown'),
      'The page now shows the copy, broken-edited.d88; the file you opened is unchanged.');
  assert.match(await text(page, '#summary'), /^broken-edited\.d88: /);
  await page.click('#language');
  assert.deepEqual((await text(page, '#fixLog')).split('\n'), [
    'ディスク 1: ファイルはオフセット 341224 で終わっています。トラック 79 はその後ろにあったので、項目を消しました',
    'ディスク 1 トラック 78: ファイルがトラックの途中で終わっています。ヘッダの 16 セクタのうちある 4 セクタを残し、' +
      'セクタ数を 4 にしました',
    'ディスク 1: ディスクサイズ欄は 348576 バイトでした。340960 にしました',
    'broken-edited.d88 を作りました（3 か所を直しました）。',
  ]);
  // Nothing chosen is nothing to do; then protection, a name and the media.
  await page.click('#set');
  assert.equal(await page.$eval('#setLog', (e) => e.className), 'log bad');
  await page.select('#editProtect', '1');
  await page.select('#editMedia', '32');
  await page.$eval('#editName', (e) => { e.value = ''; });
  await page.type('#editName', 'ﾃｽﾄ');
  // The repair's download goes first: the edit comes under the same name,
  // which a browser would otherwise number.
  fs.rmSync(path.join(page.downloads, 'broken-edited.d88'));
  await page.click('#set');
  // The edit is of the repaired copy the page shows, under the same name.
  const edited = await downloaded(page, 'broken-edited.d88');
  fs.copyFileSync(path.join(work, 'fixed.d88'), path.join(work, 'edited.d88'));
  d88conv('set', path.join(work, 'edited.d88'), '--protect', 'on', '--media', '2HD', '--name', 'ﾃｽﾄ');
  assert.ok(edited.equals(fs.readFileSync(path.join(work, 'edited.d88'))));
  assert.equal(await text(page, '#setLog'), 'broken-edited.d88 を作りました（書き込み禁止をする、名前「ﾃｽﾄ」、メディア 2HD）。');
  assert.equal(await text(page, '#nowShown'), 'いま表示しているのはコピーの broken-edited.d88 です。開いたファイルはそのままです。');
  assert.match(await text(page, '#disks'), /ディスク 1: ﾃｽﾄ/);
  assert.match(await text(page, '#disk'), /2HD/);
  // A blank disk needs no image.
  await page.select('#blankForm', '2HD144');
  await page.type('#blankName', 'ブランク');
  await page.click('#new');
  const blank = await downloaded(page, 'blank-2HD144.d88');
  d88conv('new', path.join(work, 'blank.d88'), '2HD144', '--name', 'ブランク');
  assert.ok(blank.equals(fs.readFileSync(path.join(work, 'blank.d88'))));
  assert.equal(await text(page, '#blankLog'), 'blank-2HD144.d88 を作りました（1,521,328 バイト）。');
  await page.$eval('#blankName', (e) => { e.value = ''; });
  await page.type('#blankName', 'とても長いディスクの名前です');
  await page.click('#new');
  assert.equal(await text(page, '#blankLog'), '作れません: 名前がシフト JIS で 16 バイトを超えます');
  assert.equal(await page.$eval('#blankLog', (e) => e.className), 'log bad');
  // A file of one disk is repaired whole: the bytes after its disk stay.
  const tail = path.join(work, 'tail.d88');
  fs.writeFileSync(tail, Buffer.concat([fs.readFileSync(demo('tail.d88')), Buffer.from('after the disk')]));
  await upload(page, tail);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('tail'));
  await page.click('#fix');
  const whole = await downloaded(page, 'tail-edited.d88');
  d88conv('fix', tail, 'tail-fixed.d88');
  assert.ok(whole.equals(fs.readFileSync(path.join(work, 'tail-fixed.d88'))));
  await done(page);
});

test('the chosen disk as HFE: d88conv hfe\'s bytes and its notes, in either language', async () => {
  const page = await newPage();
  await load(page);
  const image = demo('cut.d88', 'damaged');
  await upload(page, image);
  await page.click('#hfe');
  const hfe = await downloaded(page, 'cut.hfe');
  const run = spawnSync(path.join(tools, 'd88conv'), ['hfe', image, path.join(work, 'cut.hfe')]);
  assert.equal(run.status, 0);
  assert.ok(hfe.equals(fs.readFileSync(path.join(work, 'cut.hfe'))));
  const said = run.stderr.toString().trim().split('\n').map((line) => line.replace(/^d88conv: [^:]*: /, ''));
  const log = (await text(page, '#convertLog')).split('\n');
  assert.deepEqual(log, [...said, 'Wrote cut.hfe (40 cylinders, 2 sides, 250 kbit/s, 300 rpm).']);
  await page.click('#language');
  const ja = (await text(page, '#convertLog')).split('\n');
  assert.equal(ja.length, log.length);
  assert.equal(ja.at(-1), 'cut.hfe を作りました（40 シリンダ、2 面、250 kbit/s、300 rpm）。');
  assert.ok(ja.slice(0, -1).every((line) => /^トラック \d+/.test(line)), ja.join('\n'));
  await done(page);
});

test('the picture of odd sectors, a track at another\'s offset and one outside the disk', async () => {
  const page = await newPage();
  await load(page);
  const disk = fs.readFileSync(demo('tables.d88'));
  disk.writeUInt32LE(disk.readUInt32LE(32 + 4 * 2), 32 + 4 * 3);
  disk.writeUInt32LE(0x7FFFFFF0, 32 + 4 * 5);
  // Track 0's R2 says 512 bytes and holds 256; its R3 is FM.
  disk[688 + 272 + 3] = 2;
  disk[688 + 2 * 272 + 6] = 0x40;
  const image = path.join(work, 'tables.d88');
  fs.writeFileSync(image, disk);
  await upload(page, image);
  const cell = (place) => page.$eval(`#grid [data-place="${place}"]`, (e) => [e.className, e.title]);
  assert.deepEqual(await cell('1/1/1'), ['cell foreign side', 'C1 H1 R1: N1, 256 bytes, ID C1 H0 R1, ' +
    'another track\'s, the sectors of track 2, at the same offset']);
  assert.deepEqual(await cell('1/0/1'), ['cell ok', 'C1 H0 R1: N1, 256 bytes']);
  assert.deepEqual(await cell('0/0/2'), ['cell short', 'C0 H0 R2: N2, 256 bytes, holds less than its size']);
  assert.deepEqual(await cell('0/0/3'), ['cell fm', 'C0 H0 R3: N1, 256 bytes, FM']);
  assert.deepEqual(await cell('2/1/16'), ['cell outside', 'C2 H1 R16: its track\'s offset lies outside the disk']);
  assert.match(await text(page, '#map'), /\n {2}C {2}1 {2}\.{16}\+ F{16}\+\n {2}C {2}2 {2}\.{16}\+ \?{16}\n/);
  // The legend names every state a cell can have.
  assert.equal(await page.$$eval('.legend .cell', (c) => c.length), 9);
  assert.match(await text(page, '.legend'), /another track's ID/);
  assert.doesNotMatch(await text(page, '.legend'), /[{}]/);
  await done(page);
});

test('a file chosen while the page is still loading opens once it is ready', async () => {
  const page = await newPage();
  // The module's start held back until the test lets it go.
  await page.evaluateOnNewDocument(() => {
    let made;
    Object.defineProperty(window, 'D88Module', {
      configurable: true,
      set: (value) => { made = value; },
      get: () => (options) => new Promise((resolve) => {
        window.startModule = () => made(options).then(resolve);
      }),
    });
  });
  await page.goto(origin + '/index.html');
  await page.waitForFunction(() => typeof window.startModule === 'function');
  const input = await page.$('#file');
  await input.uploadFile(demo('early.d88'));
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await text(page, '#status'), 'Reading early.d88 ...');
  assert.equal(await page.$eval('#image', (e) => e.hidden), true);
  await page.evaluate(() => window.startModule());
  await page.waitForSelector('#image:not([hidden])');
  assert.match(await text(page, '#summary'), /^early\.d88: 348,848 bytes, 1 disk$/);
  assert.equal(await text(page, '#status'), '');
  await done(page);
});

test('by keyboard alone: the sample opened, cut, and its sectors walked', async () => {
  const page = await newPage();
  await load(page);
  const tabTo = async (selector) => {
    for (let i = 0; i < 200; ++i) {
      await page.keyboard.press('Tab');
      if (await page.evaluate((s) => document.activeElement.matches(s), selector)) return;
    }
    throw new Error('Tab never reaches ' + selector);
  };
  // The file chooser, in the page's words, shows where the focus is.
  await tabTo('#file');
  assert.equal(await page.$eval('#drop .choose', (e) => getComputedStyle(e).outlineStyle), 'solid');
  await tabTo('#sample');
  assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#image:not([hidden])');
  await tabTo('#cut');
  await page.keyboard.press('Enter');
  sameFiles(await downloaded(page, 'SOS_TEST.zip'), d88cut(path.join(images, 'SOS_TEST.d88')));
  // The grid takes the focus and its first cell; the arrows move over the
  // cells, across the sides, and stop at the edges.
  await tabTo('#grid');
  const told = () => text(page, '#cellInfo');
  assert.equal(await told(), 'C0 H0 R1: N1, 256 bytes');
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowDown', 'ArrowLeft']) {
    await page.keyboard.press(key);
  }
  assert.equal(await told(), 'C2 H0 R2: N1, 256 bytes');
  for (let i = 0; i < 40; ++i) await page.keyboard.press('ArrowRight');
  assert.equal(await told(), 'C2 H1 R16: N1, 256 bytes');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowUp');
  assert.equal(await told(), 'C0 H1 R16: N1, 256 bytes');
  assert.deepEqual(await page.$$eval('#grid .cell.chosen', (c) => c.map((e) => e.dataset.place)), ['0/1/16']);
  for (let i = 0; i < 50; ++i) await page.keyboard.press('ArrowDown');
  assert.equal(await told(), 'C39 H1 R16: N1, 256 bytes');
  await page.keyboard.press('ArrowUp');
  assert.equal(await told(), 'C38 H1 R16: N1, 256 bytes');
  // The language switched by keyboard keeps the chosen cell.
  await page.focus('#language');
  await page.keyboard.press('Enter');
  assert.equal(await told(), 'C38 H1 R16: N1、256 バイト');
  // The map in characters opens from the keyboard too.
  await tabTo('#disk summary');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#disk details', (e) => e.open), true);
  // and stays open when the page is drawn again in the other language.
  await page.click('#language');
  assert.equal(await page.$eval('#disk details', (e) => e.open), true);
  assert.match(await text(page, '#disk .mapLegend'), /^\. sector/);
  await done(page);
});

test('an HFE file read back into a D88 disk, as d88conv d88 reads it', async () => {
  const page = await newPage();
  await load(page);
  // An emulator's file cut short inside its last cylinder.
  const image = demo('emulated.d88', 'damaged');
  d88conv('hfe', image, 'emulated-whole.hfe');
  const hfe = path.join(work, 'emulated.hfe');
  fs.writeFileSync(hfe, fs.readFileSync(path.join(work, 'emulated-whole.hfe')).subarray(0, 980000));
  await upload(page, hfe);
  assert.match(await text(page, '#summary'), /^emulated\.d88: 339,872 bytes, 1 disk$/);
  const run = spawnSync(path.join(tools, 'd88conv'), ['d88', hfe, path.join(work, 'emulated-back.d88')]);
  assert.equal(run.status, 0);
  const said = run.stderr.toString().trim().split('\n').map((line) => line.replace(/^d88conv: [^:]*: /, ''));
  assert.deepEqual((await text(page, '#fromHfeLog')).split('\n'), [...said,
    'Read the HFE file emulated.hfe (40 cylinders, 2 sides): shown here as emulated.d88 (339,872 bytes).']);
  await page.click('#hfeD88');
  const back = await downloaded(page, 'emulated.d88');
  assert.ok(back.equals(fs.readFileSync(path.join(work, 'emulated-back.d88'))));
  await page.click('#language');
  assert.deepEqual((await text(page, '#fromHfeLog')).split('\n'), [
    'シリンダ 39: セルの途中でファイルが終わっています。その後ろにあったものは外しました',
    'HFE ファイル emulated.hfe を読みました（40 シリンダ、2 面）。emulated.d88（339,872 バイト）として表示しています。',
  ]);
  // A D88 image opened next shows no HFE line; a version 3 file is refused.
  await upload(page, image);
  await page.waitForFunction(() => document.getElementById('summary').textContent.includes('341,224'));
  assert.equal(await page.$eval('#fromHfe', (e) => e.hidden), true);
  const v3 = path.join(work, 'new.hfe');
  fs.writeFileSync(v3, Buffer.concat([Buffer.from('HXCHFEV3'), Buffer.alloc(1024)]));
  await upload(page, v3);
  await page.waitForFunction(() => document.getElementById('status').className === 'bad');
  assert.equal(await text(page, '#status'), 'new.hfe: HFE バージョン 3 のファイルは読めません。');
  await done(page);
});

test('Japanese from the browser\'s language, readable on a phone', async () => {
  const page = await newPage({language: 'ja-JP', width: 360});
  await load(page);
  assert.equal(await text(page, 'h1'), 'D88 ディスクツール');
  await upload(page, demo('phone.d88'));
  assert.match(await text(page, '#summary'), /バイト、ディスク 1 枚/);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, 'the page is ' + overflow + ' px wider than the screen');
  await done(page);
});

test('a multi-disk file split into one .d88 per disk, as d88conv split makes them', async () => {
  const page = await newPage();
  await load(page);
  const image = demo('three.d88', '3');
  await upload(page, image);
  assert.match(await text(page, '#disks'), /^Disk 1: D88CUT DEMODisk 2: D88CUT DEMODisk 3: D88CUT DEMO$/);
  await page.click('#split');
  const dir = fs.mkdtempSync(path.join(work, 'split-'));
  d88conv('split', image, dir);
  const expected = {};
  for (const name of fs.readdirSync(dir)) expected[name] = fs.readFileSync(path.join(dir, name));
  sameFiles(await downloaded(page, 'three-disks.zip'), expected);
  await done(page);
});

test('the disk the user selects is the one converted, under its own name', async () => {
  const page = await newPage();
  await load(page);
  // Three disks that differ in one byte of their first sector, the second
  // with a note and a mend of its own: media 1D, and a write-protect byte
  // of 0x01.
  const one = fs.readFileSync(demo('one.d88'));
  const two = Buffer.from(one);
  two[688 + 16] ^= 0xFF;
  two[0x1A] = 0x01;
  two[0x1B] = 0x30;
  const three = Buffer.from(one);
  three[688 + 16] ^= 0x0F;
  const image = path.join(work, 'trio.d88');
  fs.writeFileSync(image, Buffer.concat([one, two, three]));
  await upload(page, image);
  const buttons = await page.$$('#disks button');
  assert.equal(buttons.length, 3);
  await buttons[1].click();
  assert.deepEqual(await page.$$eval('#disks button', (b) => b.map((e) => e.getAttribute('aria-pressed'))),
      ['false', 'true', 'false']);
  // Counted from 1 everywhere on the page: the buttons, the notes and the
  // names of what it hands over, as split numbers its files.
  assert.equal(await text(page, '#notes'), 'disk 2: media 1D is single-sided, but the disk has tracks on head 1');
  await page.click('#raw');
  const raw = await downloaded(page, 'trio-2.img');
  for (const disk of [0, 1, 2]) {
    d88conv('raw', image, `trio-${disk}.img`, '--disk', String(disk));
    assert.equal(raw.equals(fs.readFileSync(path.join(work, `trio-${disk}.img`))), disk === 1, String(disk));
  }
  assert.match(await text(page, '#convertLog'), /^Wrote trio-2\.img \(40x2x16x256\)\.$/);
  await page.click('#fix');
  const fixed = await downloaded(page, 'trio-2-edited.d88');
  d88conv('fix', image, 'trio-fixed.d88', '--disk', '1');
  assert.ok(fixed.equals(fs.readFileSync(path.join(work, 'trio-fixed.d88'))));
  assert.match(await text(page, '#fixLog'), /^disk 2: the write-protect byte 0x01 set to 0x10/);
  await page.click('#language');
  assert.match(await text(page, '#fixLog'), /^ディスク 2: 書き込み禁止バイト 0x01 を/);
  await page.click('#language');
  // The page now shows the repaired disk, alone in its copy; the three
  // disks are opened again for the rest.
  assert.match(await text(page, '#summary'), /^trio-2-edited\.d88: /);
  await upload(page, image);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('trio.d88'));
  await (await page.$$('#disks button'))[1].click();
  await page.click('#hfe');
  const hfe = await downloaded(page, 'trio-2.hfe');
  d88conv('hfe', image, 'trio.hfe', '--disk', '1');
  assert.ok(hfe.equals(fs.readFileSync(path.join(work, 'trio.hfe'))));
  // Through a container's writer too: the chosen disk, none other.
  await page.click('#imd');
  const imd = await downloaded(page, 'trio-2.imd');
  for (const disk of [0, 1]) {
    d88conv('imd', image, `trio-${disk}.imd`, '--disk', String(disk));
    assert.equal(imd.equals(fs.readFileSync(path.join(work, `trio-${disk}.imd`))), disk === 1, String(disk));
  }
  assert.equal(await text(page, '#convertLog'),
      'the IMD image does not keep the write protection\nWrote trio-2.imd (' + imd.length.toLocaleString('en-US') + ' bytes).');
  await page.click('#language');
  assert.match(await text(page, '#disks button[aria-pressed="true"]'), /^ディスク 2: /);
  assert.match(await text(page, '#notes'), /^ディスク 2: メディア 1D は片面ですが/);
  // An edit touches the chosen disk alone, which stays chosen.
  await page.select('#editProtect', '1');
  await page.click('#set');
  const edited = await downloaded(page, 'trio-edited.d88');
  fs.copyFileSync(image, path.join(work, 'trio-set.d88'));
  d88conv('set', path.join(work, 'trio-set.d88'), '--disk', '1', '--protect', 'on');
  assert.ok(edited.equals(fs.readFileSync(path.join(work, 'trio-set.d88'))));
  assert.match(await text(page, '#disks button[aria-pressed="true"]'), /^ディスク 2: /);
  await done(page);
});

test('what is left out is counted, and a refusal looks like one', async () => {
  const page = await newPage();
  await load(page);
  // 40 deleted sectors, one on each of tracks 0-39: 32 named, 8 counted.
  // A count that disagrees on 45 tracks: 40 notes shown, 5 counted.
  const disk = fs.readFileSync(demo('marked.d88'));
  for (let t = 0; t < 80; ++t) {
    const header = 688 + t * 16 * 272;
    if (t < 40) disk[header + 7] = 0x10;
    if (t >= 35) disk.writeUInt16LE(15, header + 4);
  }
  const marked = path.join(work, 'marked.d88');
  fs.writeFileSync(marked, disk);
  await upload(page, marked);
  const notes = await page.$$eval('#notes li', (items) => items.map((e) => e.textContent));
  assert.equal(notes.length, 41);
  assert.equal(notes[40], '... and 5 more notes');
  await page.click('#raw');
  await downloaded(page, 'marked.img');
  const log = (await text(page, '#convertLog')).split('\n');
  assert.equal(log.length, 34);
  assert.equal(log[0], 'track 0 (C0 H0) R1: deleted data, written as read');
  assert.equal(log[32], '... and 8 more sectors');
  assert.equal(await page.$eval('#convertLog', (e) => e.className), 'log');
  // 40 tracks of one FM sector among MFM ones: 32 HFE notes shown, 8 counted.
  const mixed = fs.readFileSync(demo('mixed.d88'));
  for (let t = 0; t < 40; ++t) mixed[688 + t * 16 * 272 + 6] = 0x40;
  fs.writeFileSync(path.join(work, 'mixed.d88'), mixed);
  await upload(page, path.join(work, 'mixed.d88'));
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('mixed'));
  await page.click('#hfe');
  await downloaded(page, 'mixed.hfe');
  const hfeLog = (await text(page, '#convertLog')).split('\n');
  assert.equal(hfeLog.length, 34);
  assert.match(hfeLog[0], /^track 0: /);
  assert.equal(hfeLog[32], '... and 8 more');
  // A disk a flat image cannot hold: the reason, styled as a failure.
  const odd = Buffer.from(fs.readFileSync(path.join(work, 'one.d88')));
  odd[688 + 5 * 16 * 272 + 2] = 17;  // track 5's R1 numbered 17
  const refused = path.join(work, 'refused.d88');
  fs.writeFileSync(refused, odd);
  await upload(page, refused);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('refused'));
  await page.click('#raw');
  assert.equal(await text(page, '#convertLog'),
      'Not converted: track 5 (C2 H1) has sector R17, outside the disk\'s R1-16\n' +
      'No option of d88conv raw writes it (--fill only fills missing or short sectors): ' +
      'D88, HFE or IMD keep such a disk as it is.');
  assert.equal(await page.$eval('#convertLog', (e) => e.className), 'log bad');
  await page.click('#language');
  await page.click('#raw');
  assert.equal(await text(page, '#convertLog'),
      '変換できません: トラック 5（C2 H1）のセクタ R17 はディスクの R1-16 の外です\n' +
      'd88conv raw のどの指定でも書けません（--fill はないセクタや短いセクタを埋めるだけです）。' +
      'D88・HFE・IMD なら、このディスクをそのまま収められます。');
  // A disk cut short cannot be split off whole.
  const cut = Buffer.from(odd.subarray(0, odd.length - 1));
  const cutFile = path.join(work, 'cutshort.d88');
  fs.writeFileSync(cutFile, cut);
  await upload(page, cutFile);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('cutshort'));
  await page.click('#split');
  assert.equal(await text(page, '#convertLog'),
      '変換できません: ディスク 1 がそろっていません。ディスクサイズ欄は 348848 バイトですが、' +
      'ファイルにはその先頭から 348847 バイトしかありません');
  await page.click('#language');
  assert.match(await text(page, '#convertLog'), /^Not converted: disk 1 is not whole: its size field says 348848 /);
  const color = await page.$eval('#convertLog', (e) => getComputedStyle(e).color);
  const plain = await page.$eval('#cutLog', (e) => getComputedStyle(e).color);
  assert.notEqual(color, plain);
  await done(page);
});

test('the real disks cut to the same files as d88cut, and drawn as they are', async () => {
  const page = await newPage();
  await load(page);
  for (const name of fs.readdirSync(images).filter((n) => /\.d88$/i.test(n))) {
    const image = path.join(images, name);
    await upload(page, image);
    await page.waitForFunction((n) => document.getElementById('summary').textContent.startsWith(n),
        {}, name);
    // Whole disks, MZ-style head-1 IDs and FM included, show no sector
    // missing or foreign; the truncated one its lost sectors.
    const states = await page.$$eval('#grid .cell', (c) => [...new Set(c.map((e) => e.classList[1]))].sort());
    assert.deepEqual(states, name.includes('truncated') ? ['lost', 'ok'] : name === 'IPLSEL03.D88' ? ['fm'] : ['ok'],
        name);
    const expected = d88cut(image);
    // Where none of the nine files is on the disk, Cut is disabled and a
    // line says why.
    assert.equal(await page.$eval('#cut', (e) => e.disabled), Object.keys(expected).length === 0, name);
    assert.equal(await page.$eval('#cutWhy', (e) => e.hidden), Object.keys(expected).length > 0, name);
    if (Object.keys(expected).length > 0) {
      await page.click('#cut');
      sameFiles(await downloaded(page, name.replace(/\.d88$/i, '.zip')), expected);
    }
  }
  await done(page);
});

test('the disk\'s own files: listed, and downloaded as d88fs gets them', async () => {
  const page = await newPage();
  await load(page);
  const image = path.join(images, 'SOS_TEST.d88');
  await upload(page, image);
  assert.equal(await text(page, '#fsLine'), 'Hu-BASIC: 12 files, as d88fs lists them.');
  // The name, the type and the size (the row's later cells: its addresses,
  // date and button).
  const rows = await page.$$eval('#fsFiles tbody tr',
      (r) => r.map((e) => [...e.cells].slice(0, 3).map((c) => c.textContent).join('')));
  assert.equal(rows.length, 12);
  assert.equal(rows[0], 'testPause.binmachine code54');
  await page.click('#files-zip');
  const zip = await downloaded(page, 'SOS_TEST-files.zip');
  const dir = fs.mkdtempSync(path.join(work, 'fs-'));
  execFileSync(path.join(tools, 'd88fs'), ['get', image, '--all', '--to', dir], {stdio: 'pipe'});
  const expected = {};
  for (const name of fs.readdirSync(dir)) expected[name] = fs.readFileSync(path.join(dir, name));
  sameFiles(zip, expected);
  assert.equal(await text(page, '#filesLog'), 'Wrote SOS_TEST-files.zip: 12 files.');
  await page.click('#language');
  assert.equal(await text(page, '#fsLine'), 'Hu-BASIC: 12 個のファイル（d88fs の一覧と同じ）。');
  assert.equal(await text(page, '#filesLog'), 'SOS_TEST-files.zip を作りました（12 個のファイル）。');
  // The second disk of a file: its own files, under its number.
  const pair = path.join(work, 'pair.d88');
  fs.writeFileSync(pair, Buffer.concat([fs.readFileSync(demo('first.d88')), fs.readFileSync(image)]));
  await upload(page, pair);
  assert.match(await text(page, '#fsLine'), /^このディスクに合うファイルシステム/);
  await (await page.$$('#disks button'))[1].click();
  assert.equal(await text(page, '#fsLine'), 'Hu-BASIC: 12 個のファイル（d88fs の一覧と同じ）。');
  await page.click('#files-zip');
  sameFiles(await downloaded(page, 'pair-2-files.zip'), expected);
  // A disk with none says so, and offers no zip.
  await upload(page, demo('plain.d88'));
  assert.match(await text(page, '#fsLine'), /^このディスクに合うファイルシステム/);
  assert.equal(await page.$eval('#files-zip', (e) => e.disabled), true);
  await done(page);
});

test('what is not a D88 image, a folder, several files and the same file again', async () => {
  const page = await newPage();
  await load(page);
  // With no image at hand, a real disk with files, byte for byte.
  await page.click('#sample');
  await page.waitForSelector('#image:not([hidden])');
  assert.match(await text(page, '#summary'), /^SOS_TEST\.d88: 348,848 bytes, 1 disk$/);
  assert.equal(await text(page, '#fsLine'), 'Hu-BASIC: 12 files, as d88fs lists them.');
  await page.click('#split');
  sameFiles(await downloaded(page, 'SOS_TEST-disks.zip'),
      {'SOS_TEST-1.d88': fs.readFileSync(path.join(images, 'SOS_TEST.d88'))});
  const png = Buffer.alloc(4096);
  Buffer.from('89504E470D0A1A0A0000000D49484452', 'hex').copy(png);
  for (let i = 16, x = 7; i < png.length; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    png[i] = x >>> 16;
  }
  const picture = path.join(work, 'picture.png');
  fs.writeFileSync(picture, png);
  await upload(page, picture);
  assert.match(await text(page, '#verdict'), /^This does not look like a D88 image: /);
  assert.equal(await page.$eval('#verdict', (e) => e.hidden), false);
  for (const id of ['cut', 'raw', 'split', 'hfe', 'fix', 'set']) {
    assert.equal(await page.$eval('#' + id, (e) => e.disabled), true, id);
  }
  // Bytes that happen to make three tracks of sectors under a media byte no
  // disk has are no disk either; with all their tracks they are one, whose
  // media byte is only noted.
  const media = Buffer.from(fs.readFileSync(demo('media.d88')));
  media[0x1B] = 0x99;
  const few = Buffer.from(media);
  for (let t = 3; t < 164; ++t) few.writeUInt32LE(0, 32 + 4 * t);
  for (const [name, bytes, verdict] of [['few.d88', few, true], ['media.d88', media, false]]) {
    fs.writeFileSync(path.join(work, name), bytes);
    await upload(page, path.join(work, name));
    await page.waitForFunction((n) => document.getElementById('summary').textContent.startsWith(n), {}, name);
    assert.equal(await page.$eval('#verdict', (e) => e.hidden), !verdict, name);
    assert.equal(await page.$eval('#raw', (e) => e.disabled), verdict, name);
  }
  assert.equal(await text(page, '#verdict'), '');
  // A real disk again: no verdict, and the buttons back.
  const sos = path.join(images, 'SOS_TEST.d88');
  await upload(page, sos);
  assert.equal(await page.$eval('#verdict', (e) => e.hidden), true);
  assert.equal(await page.$eval('#raw', (e) => e.disabled), false);
  // The same file chosen twice is read twice.
  await upload(page, picture);
  assert.equal(await page.$eval('#file', (e) => e.value), '');
  await upload(page, picture);
  assert.match(await text(page, '#summary'), /^picture\.png/);
  // A folder: its read fails, and the page says so.
  await page.evaluate(() => {
    const folder = {name: 'games', arrayBuffer: () => Promise.reject(new Error('a folder'))};
    const drop = new Event('drop', {bubbles: true, cancelable: true});
    Object.defineProperty(drop, 'dataTransfer', {value: {files: [folder]}});
    document.getElementById('drop').dispatchEvent(drop);
  });
  await page.waitForFunction(() => document.getElementById('status').className === 'bad');
  assert.equal(await text(page, '#status'), 'games could not be read (a folder, or a file that went away).');
  // Several at once: each image listed and the first shown; the picture
  // among them skipped and counted, the folder named.
  const bytes = fs.readFileSync(sos).toString('base64');
  await page.evaluate((data, pictureData) => {
    const raw = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const picture = new File([Uint8Array.from(atob(pictureData), (c) => c.charCodeAt(0))], 'picture.png');
    const folder = {name: 'games', arrayBuffer: () => Promise.reject(new Error('a folder'))};
    const files = [new File([raw], 'one.d88'), picture, folder, new File([raw], 'two.d88')];
    const drop = new Event('drop', {bubbles: true, cancelable: true});
    Object.defineProperty(drop, 'dataTransfer', {value: {files}});
    document.getElementById('drop').dispatchEvent(drop);
  }, bytes, png.toString('base64'));
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('one.d88'));
  assert.equal(await text(page, '#status'), '');
  assert.equal(await text(page, '#listLog'), 'games could not be read (a folder, or a file that went away).\n' +
      '2 images opened; choose one to see it. 1 file skipped: no disk image.');
  assert.deepEqual(await page.$$eval('#listedImages tbody tr', (r) => r.map((e) => e.textContent)),
      ['one.d88D881', 'two.d88D881']);
  await (await page.$$('#listedImages button'))[1].click();
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('two.d88'));
  // One file again: shown on its own, the list gone.
  await upload(page, picture);
  assert.match(await text(page, '#summary'), /^picture\.png/);
  assert.equal(await page.$eval('#listed', (e) => e.hidden), true);
  await done(page);
});

// A 2D disk of 40 cylinders, 2 heads, 16 sectors of 256 bytes, filled by
// fill(track, r) (a Buffer, or null for a sector the track lacks).
function disk2d(fill, name = 'FS TEST') {
  const tracks = [];
  for (let t = 0; t < 80; ++t) {
    const sectors = [];
    for (let r = 1; r <= 16; ++r) {
      const data = fill(t, r);
      if (data) sectors.push([r, data]);
    }
    tracks.push(sectors);
  }
  const parts = [Buffer.alloc(688)];
  parts[0].write(name, 0, 'latin1');
  let at = 688;
  tracks.forEach((sectors, t) => {
    parts[0].writeUInt32LE(at, 32 + 4 * t);
    for (const [r, data] of sectors) {
      const h = Buffer.alloc(16);
      h[0] = t >> 1;
      h[1] = t & 1;
      h[2] = r;
      h[3] = 1;
      h.writeUInt16LE(sectors.length, 4);
      h.writeUInt16LE(256, 14);
      parts.push(h, data);
      at += 16 + 256;
    }
  });
  parts[0].writeUInt32LE(at, 0x1C);
  return Buffer.concat(parts);
}

// An N88-BASIC disk: FIRST and SECOND share cluster 40, THIRD's chain runs
// through a sector the disk lacks, then two files whose names no host
// file carries as they are, and a sound one last.
function n88Disk() {
  const system = new Map();
  const sector = (r) => {
    if (!system.has(r)) system.set(r, Buffer.alloc(256, 0xFF));
    return system.get(r);
  };
  const fat = (cluster, value) => { for (const r of [14, 15, 16]) sector(r)[cluster] = value; };
  fat(74, 0xFE);
  fat(75, 0xFE);
  const entries = [['FIRST    ', 40, 0xC1], ['SECOND   ', 41, 40], ['THIRD    ', 42, 0xC8],
    ['CON   BAS', 44, 0xC1], ['A*B      ', 46, 0xC1], ['LAST     ', 48, 0xC2]];
  entries.forEach(([name, first, next], i) => {
    const e = Buffer.alloc(16, 0xFF);
    e.write(name, 0, 'latin1');
    e[9] = 0;
    e[10] = first;
    e.copy(sector(1), 16 * i);
    fat(first, next);
  });
  return disk2d((t, r) => {
    if (t === 37) return sector(r);
    if (t === 21 && r === 3) return null;  // cluster 42, its third sector
    return Buffer.alloc(256, t * 16 + r);
  });
}

test('the file system\'s problems as d88fs names them, each file marked, extracted as d88fs gets them', async () => {
  const page = await newPage();
  await load(page);
  const image = path.join(work, 'n88.d88');
  fs.writeFileSync(image, n88Disk());
  await upload(page, image);
  assert.equal(await text(page, '#fsLine'), 'N88-BASIC: 6 files, as d88fs lists them.');
  assert.equal(await text(page, '#fsProblems'), 'SECOND: its chain crosses another file\'s at cluster 40');
  const rows = await page.$$eval('#fsFiles tbody tr', (r) => r.map((e) => [e.className, e.cells[0].textContent]));
  assert.deepEqual(rows.filter(([c]) => c === 'bad').map(([, p]) => p), ['SECOND']);
  await page.click('#files-zip');
  const zip = await downloaded(page, 'n88-files.zip');
  const dir = fs.mkdtempSync(path.join(work, 'fs-'));
  const get = spawnSync(path.join(tools, 'd88fs'), ['get', image, '--all', '--to', dir]);
  assert.equal(get.status, 2);
  const expected = {};
  for (const name of fs.readdirSync(dir)) expected[name] = fs.readFileSync(path.join(dir, name));
  // The host's names: made safe by d88fs's rule, as d88fs writes them.
  assert.ok(!('CON.BAS' in expected) && !('A*B' in expected), Object.keys(expected).join(' '));
  sameFiles(zip, expected);
  const log = (await text(page, '#filesLog')).split('\n');
  assert.deepEqual(log.slice(0, 2).map((l) => l.split(':')[0]), ['SECOND', 'THIRD']);
  assert.equal(log.length, 3);
  assert.equal(await page.$eval('#filesLog', (e) => e.className), 'log bad');
  await page.click('#language');
  assert.equal(await text(page, '#fsProblems'), 'SECOND: チェーンがクラスタ 40 でほかのファイルと交わっています');
  // A sound disk: no problem named, no file marked, a log that is not bad.
  await page.click('#language');
  await page.click('#sample');
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('SOS_TEST'));
  assert.equal(await text(page, '#fsProblems'), '');
  assert.equal(await page.$$eval('#fsFiles tbody tr.bad', (r) => r.length), 0);
  await page.click('#files-zip');
  await downloaded(page, 'SOS_TEST-files.zip');
  assert.equal(await page.$eval('#filesLog', (e) => e.className), 'log');
  await done(page);
});

test('a file that only starts like a D88 image offers nothing, and says what it is', async () => {
  const page = await newPage();
  await load(page);
  const plan = fs.readFileSync(demo('plan.d88'));
  const zip = Buffer.from(plan);
  zip.write('PK\x03\x04', 0, 'latin1');
  const junk = disk2d((t, r) => Buffer.alloc(256, r));
  for (let at = 688; at < junk.length; at += 272) junk[at] = 0x99;  // C99 on every track
  const cases = [
    ['disk.zip', zip, 'This does not look like a D88 image: it is a ZIP archive. Nothing here can be cut or converted.',
      'D88 イメージではないようです: ZIP 書庫です。切り出しも変換もできません。'],
    ['junk.d88', junk, 'This does not look like a D88 image: only 0 of its 1280 sector headers fit the tracks ' +
      'that hold them. Nothing here can be cut or converted.',
    'D88 イメージではないようです: セクタヘッダ 1280 個のうち、トラックの位置に合うものが 0 個しかありません。' +
      '切り出しも変換もできません。'],
  ];
  for (const [name, bytes, en, ja] of cases) {
    fs.writeFileSync(path.join(work, name), bytes);
    await upload(page, path.join(work, name));
    await page.waitForFunction((n) => document.getElementById('summary').textContent.startsWith(n), {}, name);
    assert.equal(await text(page, '#verdict'), en);
    for (const id of ['cut', 'raw', 'split', 'hfe', 'fix', 'set']) {
      assert.equal(await page.$eval('#' + id, (e) => e.disabled), true, name + ' ' + id);
    }
    await page.click('#language');
    assert.equal(await text(page, '#verdict'), ja);
    await page.click('#language');
  }
  // The same disk without the signature is a disk.
  fs.writeFileSync(path.join(work, 'plan.d88'), plan);
  await upload(page, path.join(work, 'plan.d88'));
  await page.waitForFunction(() => document.getElementById('verdict').hidden);
  assert.equal(await page.$eval('#cut', (e) => e.disabled), false);
  await done(page);
});

test('repair counts its changes apart from what it keeps; an edit renames only when asked', async () => {
  const page = await newPage();
  await load(page);
  // A protect byte of neither value (mended), bytes after the disk (kept).
  const base = Buffer.from(fs.readFileSync(demo('odd.d88')));
  base[0x1A] = 0x01;
  const odd = path.join(work, 'odd.d88');
  fs.writeFileSync(odd, Buffer.concat([base, Buffer.from('after the disk')]));
  await upload(page, odd);
  await page.click('#fix');
  await downloaded(page, 'odd-edited.d88');
  const run = spawnSync(path.join(tools, 'd88conv'), ['fix', odd, path.join(work, 'odd-fixed.d88')]);
  assert.equal(run.status, 0);
  assert.match(run.stdout.toString() + run.stderr.toString(), /1 change\b/);
  const log = (await text(page, '#fixLog')).split('\n');
  assert.equal(log.length, 3);
  assert.equal(log[2], 'Wrote odd-edited.d88: 1 change.');
  // Nothing to mend when all fix finds is kept.
  const kept = path.join(work, 'kept.d88');
  fs.writeFileSync(kept, Buffer.concat([fs.readFileSync(demo('kept.d88')), Buffer.from('after')]));
  await upload(page, kept);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('kept'));
  await page.click('#fix');
  await downloaded(page, 'kept-edited.d88');
  assert.equal((await text(page, '#fixLog')).split('\n').pop(), 'Nothing to mend: kept-edited.d88 is a copy.');
  // A name field with bytes after its end: protection alone leaves them.
  const named = Buffer.from(fs.readFileSync(demo('named.d88')));
  named.fill(0, 0, 17);
  named.write('ABC\0XYZ', 0, 'latin1');
  const file = path.join(work, 'named.d88');
  fs.writeFileSync(file, named);
  await upload(page, file);
  await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('named'));
  await page.select('#editProtect', '1');
  await page.click('#set');
  const edited = await downloaded(page, 'named-edited.d88');
  fs.copyFileSync(file, path.join(work, 'named-set.d88'));
  d88conv('set', path.join(work, 'named-set.d88'), '--protect', 'on');
  const want = fs.readFileSync(path.join(work, 'named-set.d88'));
  assert.equal(want.subarray(0, 8).toString('latin1'), 'ABC\0XYZ\0');
  assert.ok(edited.equals(want));
  await done(page);
});

test('hostile images neither hang nor break the page', async () => {
  const page = await newPage();
  await load(page);
  // Every track at one offset over a megabyte of headers of no data, each
  // saying its track holds 65535 sectors.
  const flood = Buffer.alloc(1 << 20);
  for (let at = 688, k = 0; at + 16 <= flood.length; at += 16, ++k) {
    flood[at] = k & 255; flood[at + 1] = (k >> 8) & 255; flood[at + 2] = (k * 7) & 255;
    flood.writeUInt16LE(0xFFFF, at + 4);
  }
  flood.writeUInt32LE(flood.length, 28);
  for (let t = 0; t < 164; ++t) flood.writeUInt32LE(688, 32 + 4 * t);
  const noise = Buffer.alloc(65536);
  for (let i = 0, x = 1; i < noise.length; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    noise[i] = x >>> 16;
  }
  for (const [name, bytes] of [['flood.d88', flood], ['noise.d88', noise], ['empty.d88', Buffer.alloc(0)]]) {
    const file = path.join(work, name);
    fs.writeFileSync(file, bytes);
    const started = Date.now();
    await upload(page, file);
    await page.waitForFunction((n) => document.getElementById('summary').textContent.startsWith(n),
        {timeout: 10000}, name);
    assert.ok(Date.now() - started < 10000, name + ' took too long');
    await page.click('#cut');
    await page.click('#raw');
    await page.click('#split');
    // Still answering.
    assert.equal(await page.evaluate(() => 1 + 1), 2);
  }
  assert.match(await text(page, '#notes'), /shorter than a disk header/);
  await done(page);
});

test('works from file:// and asks nothing of any other place, with a clean console', async () => {
  for (const url of ['file://' + path.join(site, 'index.html'), origin + '/index.html']) {
    const page = await newPage();
    const complaints = [];
    page.on('console', (m) => {
      if (m.type() === 'error' || m.type() === 'warning') complaints.push(m.text());
    });
    page.on('pageerror', (e) => complaints.push(String(e)));
    await load(page, url);
    await upload(page, demo('offline.d88'));
    assert.match(await text(page, '#disks'), /D88CUT DEMO/);
    await page.click('#cut');
    await done(page);
    assert.deepEqual(complaints, [], url);
  }
  const foreign = requests.filter((url) =>
    !url.startsWith(origin + '/') && !url.startsWith('file://') && !url.startsWith('data:') &&
    !url.startsWith('blob:'));
  assert.deepEqual(foreign, []);
});

// What d88fs cat writes of a file, and its exit status.
function d88fsCat(image, name, ...args) {
  const run = spawnSync(path.join(tools, 'd88fs'), ['cat', image, name, ...args]);
  return {out: run.stdout.toString('utf8'), status: run.status};
}

// An N88-BASIC disk of three files: a program saved tokenised (10 PRINT
// "ｱｲｳ" : 20 GOTO 10), the same saved protected (,P: it starts 0xFE), and
// a text file.
function n88Programs() {
  const system = new Map();
  const sector = (r) => {
    if (!system.has(r)) system.set(r, Buffer.alloc(256, 0xFF));
    return system.get(r);
  };
  const fat = (cluster, value) => { for (const r of [14, 15, 16]) sector(r)[cluster] = value; };
  fat(74, 0xFE);
  fat(75, 0xFE);
  const program = Buffer.from([0x0B, 0x80, 0x0A, 0x00, 0x91, 0x20, 0x22, 0xB1, 0xB2, 0xB3, 0x22, 0x00,
    0x13, 0x80, 0x14, 0x00, 0x89, 0x20, 0x0E, 0x0A, 0x00, 0x00, 0x00, 0x00]);
  const files = {
    40: program,
    42: Buffer.concat([Buffer.from([0xFE]), program]),
    44: Buffer.from('10 PRINT "\xB1\xB2\xB3"\r\n20 GOTO 10\r\n\x1A', 'latin1'),
  };
  const entries = [['PROG   BAS', 40, 0x80], ['SECRET BAS', 42, 0x80], ['PROG   ASC', 44, 0x00]];
  entries.forEach(([name, first, attributes], i) => {
    const e = Buffer.alloc(16, 0xFF);
    e.write(name.replace(' BAS', '').replace(' ASC', '').padEnd(6) + name.slice(-3), 0, 'latin1');
    e[9] = attributes;
    e[10] = first;
    e.copy(sector(1), 16 * i);
    fat(first, 0xC1);
  });
  return disk2d((t, r) => {
    if (t === 37) return sector(r);
    const bytes = files[t * 2];
    if (bytes && r === 1) return Buffer.concat([bytes, Buffer.alloc(256 - bytes.length)]);
    return Buffer.alloc(256, 0);
  });
}

// What the page shows of the file it holds chosen: the panel's text, the
// lines said of it.
const viewed = async (page) => ({
  text: await text(page, '#viewText'),
  log: await text(page, '#viewLog'),
  title: await text(page, '#viewTitle'),
});

async function chooseFile(page, name) {
  const buttons = await page.$$('#fsFiles button.fileName');
  for (const b of buttons) {
    if (await b.evaluate((e) => e.textContent) === name) {
      await b.click();
      await page.waitForSelector('#viewer:not([hidden])');
      return;
    }
  }
  throw new Error('no file ' + name + ' in the list');
}

test('a file chosen in the list: its listing, its text and its hex dump, as d88fs cat shows them', async () => {
  const page = await newPage();
  await load(page);
  const image = path.join(images, 'HuBASIC_Format_2D.d88');
  await upload(page, image);
  assert.equal(await page.$('#viewer:not([hidden])'), null);
  // The tokenised program as its listing, line for line the tool's.
  await chooseFile(page, 'StopTheClock.Bas');
  const bas = d88fsCat(image, 'StopTheClock.Bas');
  assert.equal(bas.status, 0);
  let v = await viewed(page);
  assert.equal(v.text + '\n', bas.out);
  assert.match(v.text, /^100 '\*+\n110 '\*{4} +時計をとめて/);
  assert.equal(v.title, 'StopTheClock.Bas (1,346 bytes): a Hu-BASIC program, as LIST prints it');
  assert.equal(v.log, '');
  assert.equal(await page.$eval('#viewShown', (e) => [e.textContent, e.getAttribute('aria-pressed')].join()),
      'Listing,true');
  // The switch to the hex dump and back.
  await page.click('#viewAsHex');
  const hex = d88fsCat(image, 'StopTheClock.Bas', '--hex');
  assert.equal((await viewed(page)).text + '\n', hex.out);
  assert.equal(await page.$eval('#viewAsHex', (e) => e.getAttribute('aria-pressed')), 'true');
  await page.click('#viewShown');
  assert.equal((await viewed(page)).text + '\n', bas.out);
  // Its ASCII save as text: the same program.
  await chooseFile(page, 'StopTheClock.Asc');
  const asc = d88fsCat(image, 'StopTheClock.Asc');
  v = await viewed(page);
  assert.equal(v.text + '\n', asc.out);
  assert.equal(v.title, 'StopTheClock.Asc (1,536 bytes): text');
  assert.equal(await page.$eval('#viewShown', (e) => e.textContent), 'Text');
  assert.deepEqual(await page.$$eval('#fsFiles button[aria-pressed="true"]', (b) => b.map((e) => e.textContent)),
      ['StopTheClock.Asc']);
  await page.click('#viewAsHex');
  assert.equal((await viewed(page)).text + '\n', d88fsCat(image, 'StopTheClock.Asc', '--hex').out);
  // In Japanese, the panel's words.
  await page.click('#language');
  assert.equal(await text(page, '#viewTitle'), 'StopTheClock.Asc（1,536 バイト）: テキスト');
  assert.equal(await page.$eval('#viewAsHex', (e) => e.textContent), '16 進ダンプ');
  assert.deepEqual(await english(page), []);
  // A machine-code file is neither: its hex dump, said so, the other
  // switch off.
  await page.click('#language');
  const sos = path.join(images, 'SOS_TEST.d88');
  await upload(page, sos);
  assert.equal(await page.$('#viewer:not([hidden])'), null);
  await chooseFile(page, 'testPause.bin');
  v = await viewed(page);
  assert.equal(d88fsCat(sos, 'testPause.bin').status, 2);
  assert.equal(v.text + '\n', d88fsCat(sos, 'testPause.bin', '--hex').out);
  assert.equal(v.log, 'Not text (machine code); the hex dump shows its bytes.');
  assert.equal(await page.$eval('#viewShown', (e) => e.disabled), true);
  assert.equal(await page.$eval('#viewLog', (e) => e.className), 'log bad');
  await done(page);
});

test('a protected save says so in either language; a file is chosen by keyboard', async () => {
  const page = await newPage({language: 'ja'});
  await load(page);
  const image = path.join(work, 'programs.d88');
  fs.writeFileSync(image, n88Programs());
  await upload(page, image);
  // By keyboard: the file's row, then the switch.
  for (let i = 0; i < 80; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement.dataset.path === 'PROG.BAS')) break;
  }
  await page.keyboard.press('Enter');
  await page.waitForSelector('#viewer:not([hidden])');
  const prog = d88fsCat(image, 'PROG.BAS');
  assert.equal(prog.out, '10 PRINT "ｱｲｳ"\n20 GOTO 10\n');
  assert.equal((await viewed(page)).text + '\n', prog.out);
  assert.equal(await text(page, '#viewTitle'), 'PROG.BAS（256 バイト）: N88-BASIC のプログラム（LIST で出るとおり）');
  // After the list's other files (each a row, its download and its delete
  // button), the panel's switch.
  const stops = await page.$$eval('#fsFiles tbody tr', (rows) => {
    const from = rows.findIndex((r) => r.dataset.path === 'PROG.BAS');
    return rows.slice(from).reduce((n, r) => n + 1 + r.querySelectorAll('button:not([tabindex="-1"])').length, 0) - 1;
  });
  for (let i = 0; i < stops + 2; ++i) await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'viewAsHex');
  await page.keyboard.press('Enter');
  assert.equal((await viewed(page)).text + '\n', d88fsCat(image, 'PROG.BAS', '--hex').out);
  // The protected save: nothing listed, the reason from its code.
  await chooseFile(page, 'SECRET.BAS');
  const secret = d88fsCat(image, 'SECRET.BAS');
  assert.equal(secret.status, 2);
  assert.equal(secret.out, '');
  let v = await viewed(page);
  assert.equal(v.log, '保護された保存 (,P) のため表示できません。16 進ダンプで保存されたままのバイトを見られます。');
  assert.equal(v.text, '（行がありません）');
  assert.deepEqual(await english(page), []);
  await page.click('#viewAsHex');
  v = await viewed(page);
  assert.equal(v.text + '\n', d88fsCat(image, 'SECRET.BAS', '--hex').out);
  assert.match(v.text, /^00000000 {2}FE 0B 80 0A/);
  await page.click('#language');
  assert.equal(await text(page, '#viewLog'),
      'A protected save (,P), which cannot be listed; the hex dump shows its bytes as stored.');
  // The ASCII save: the same lines as the program's listing.
  await chooseFile(page, 'PROG.ASC');
  assert.equal((await viewed(page)).text + '\n', prog.out);
  assert.equal(d88fsCat(image, 'PROG.ASC').out, prog.out);
  await done(page);
});

// The hex lines d88info --sector prints of a sector, and its use.
function d88infoSector(image, c, h, r) {
  const run = spawnSync(path.join(tools, 'd88info'), [image, '--sector', String(c), String(h), String(r)]);
  const lines = run.stdout.toString('utf8').split('\n');
  return {dump: lines.filter((l) => /^[0-9A-F]{8} {2}/.test(l)).join('\n'), use: lines[2].trim()};
}

test('a sector pointed at, tapped or reached by the arrows: its dump as d88info --sector shows it, and its use', async () => {
  const tool = path.join(tools, 'd88info');
  assert.ok(fs.existsSync(tool), 'no ' + tool);
  const page = await newPage();
  await load(page);
  const image = path.join(images, 'HuBASIC_Format_2D.d88');
  await upload(page, image);
  await page.hover('#grid [data-place="0/0/15"]');
  const fat = d88infoSector(image, 0, 0, 15);
  assert.equal(fat.use, 'Hu-BASIC: the FAT');
  assert.equal(await text(page, '#sectorUse'), fat.use);
  assert.equal(await text(page, '#sectorDump'), fat.dump);
  assert.equal(await text(page, '#sectorHead'),
      'C0 H0 R15 N1 of track 0 (cylinder 0 head 0), 256 bytes: no marks');
  // Its bytes are d88info --json's.
  const json = JSON.parse(execFileSync(tool, [image, '--sector', '0', '0', '15', '--json']));
  const bytes = (await text(page, '#sectorDump')).split('\n')
      .map((l) => l.slice(10, 58).replace(/ /g, '')).join('');
  assert.equal(bytes, json.sectors[0].bytes);
  // By keyboard: from the first cell down a cylinder, onto the file's
  // first sector.
  await page.mouse.move(0, 0);
  await page.$eval('#grid .cell.chosen', (e) => e.classList.remove('chosen'));
  await page.focus('#grid');
  assert.equal(await text(page, '#sectorUse'),
      'Hu-BASIC: the IPL sector (the first sector, which the machine loads at start)');
  await page.keyboard.press('ArrowDown');
  const file = d88infoSector(image, 1, 0, 1);
  assert.equal(await text(page, '#sectorUse'), 'Hu-BASIC: a sector of the file StopTheClock.Bas');
  assert.equal(file.use, 'Hu-BASIC: a sector of the file StopTheClock.Bas');
  assert.equal(await text(page, '#sectorDump'), file.dump);
  // Tapped: the directory; one no file uses.
  await page.click('#grid [data-place="0/1/1"]');
  assert.equal(await text(page, '#sectorUse'), 'Hu-BASIC: the directory');
  assert.equal(await text(page, '#sectorDump'), d88infoSector(image, 0, 1, 1).dump);
  await page.click('#grid [data-place="2/0/1"]');
  assert.equal(await text(page, '#sectorUse'), 'Hu-BASIC: not used by the file system');
  // In Japanese, for the sector still chosen and the next.
  await page.click('#language');
  assert.equal(await text(page, '#sectorUse'), 'Hu-BASIC: ファイルシステムは使っていません');
  await page.click('#grid [data-place="1/1/1"]');
  assert.equal(await text(page, '#sectorUse'), 'Hu-BASIC: ファイル StopTheClock.Asc のセクタ');
  assert.equal(await text(page, '#sectorHead'),
      'トラック 3（シリンダ 1 ヘッド 1）の C1 H1 R1 N1、256 バイト: 印なし');
  assert.equal(await text(page, '#sectorDump'), d88infoSector(image, 1, 1, 1).dump);
  assert.deepEqual(await english(page), []);
  // A cell with no sector shows no dump.
  const damaged = demo('damaged-sector.d88', 'damaged');
  await upload(page, damaged);
  await page.click('#grid [data-place="6/0/9"]');
  assert.equal(await text(page, '#sectorDump'), '');
  assert.equal(await text(page, '#sectorHead'), '');
  // and a marked one says its mark.
  await page.click('#grid [data-place="5/1/5"]');
  assert.match(await text(page, '#sectorHead'), /^トラック 11（シリンダ 5 ヘッド 1）の C5 H1 R5 N1、256 バイト: データ CRC エラー$/);
  await done(page);
});

// d88conv's words for one image through one writer: its status, the file it
// wrote, and what it said, each line without "d88conv: <input>: ".
function toolWrites(format, image, out) {
  const run = spawnSync(path.join(tools, 'd88conv'), [format, image, path.join(work, out)]);
  const said = run.stderr.toString().trim().split('\n').filter((line) => line)
      .map((line) => line.replace(/^d88conv: [^:]*: /, ''));
  return {status: run.status, bytes: run.status === 0 ? fs.readFileSync(path.join(work, out)) : null, said};
}

test('another container dropped on the page: read as it is, cut and raw as the tools make them', async () => {
  const page = await newPage();
  await load(page);
  const source = demo('pc98.d88');
  d88conv('nfd', source, 'pc98.nfd');
  const nfd = path.join(work, 'pc98.nfd');
  await drop(page, nfd);
  const info = execFileSync(path.join(tools, 'd88info'), [nfd]).toString().split('\n');
  const json = JSON.parse(execFileSync(path.join(tools, 'd88info'), ['--json', nfd]).toString());
  assert.equal(json.readFrom, 'nfd');
  assert.equal(await text(page, '#summary'), `pc98.nfd: ${json.size.toLocaleString('en-US')} bytes, 1 disk`);
  const line = info[1].trim();
  assert.equal(await text(page, '#readFrom'), line.charAt(0).toUpperCase() + line.slice(1) + '.');
  assert.equal(await page.$eval('#readFrom', (e) => e.hidden), false);
  assert.match(await text(page, '#disks'), /^Disk 1: D88CUT DEMO$/);
  await page.click('#cut');
  sameFiles(await downloaded(page, 'pc98.zip'), d88cut(source));
  await page.click('#raw');
  d88conv('raw', nfd, 'pc98-nfd.img');
  assert.ok((await downloaded(page, 'pc98.img')).equals(fs.readFileSync(path.join(work, 'pc98-nfd.img'))));
  await page.click('#language');
  assert.equal(await text(page, '#readFrom'),
      'NFD イメージ（T98-Next）として読みました。ディスクは D88 に収めた形で示しています。');
  // A comment longer than a D88 name: named, as d88info names it.
  const imd = toolWrites('imd', source, 'pc98.imd').bytes;
  const end = imd.indexOf(0x1A);
  const long = path.join(work, 'long.imd');
  fs.writeFileSync(long, Buffer.concat([imd.subarray(0, imd.indexOf('\r\n') + 2),
    Buffer.from('A LONG COMMENT OF MORE THAN SIXTEEN BYTES'), imd.subarray(end)]));
  await drop(page, long);
  const said = execFileSync(path.join(tools, 'd88info'), [long]).toString().split('\n').slice(1, 3)
      .map((l) => l.trim()).map((l) => l.charAt(0).toUpperCase() + l.slice(1) + '.');
  await page.click('#language');
  assert.equal(await text(page, '#readFrom'), said.join('\n'));
  await page.click('#language');
  assert.equal(await text(page, '#readFrom'), 'IMD イメージ（ImageDisk）として読みました。ディスクは D88 に収めた形で示しています。\n' +
      'コメント「A LONG COMMENT OF MORE THAN SIXTEEN BYTES」は D88 の名前（16 バイト）に収まりません。');
  // The disk's own files of a container, as d88fs gets them from it.
  d88conv('nfd', path.join(images, 'SOS_TEST.d88'), 'sos.nfd');
  const sos = path.join(work, 'sos.nfd');
  await drop(page, sos);
  await page.click('#files-zip');
  const zip = await downloaded(page, 'sos-files.zip');
  const dir = fs.mkdtempSync(path.join(work, 'fs-'));
  execFileSync(path.join(tools, 'd88fs'), ['get', sos, '--all', '--to', dir], {stdio: 'pipe'});
  const expected = {};
  for (const name of fs.readdirSync(dir)) expected[name] = fs.readFileSync(path.join(dir, name));
  assert.equal(Object.keys(expected).length, 12);
  sameFiles(zip, expected);
  // A D88 image says no container.
  await drop(page, source);
  assert.equal(await page.$eval('#readFrom', (e) => e.hidden), true);
  await done(page);
});

test('the chosen disk as FDI, DIM, IMD and NFD: d88conv\'s bytes, each loss and refusal worded in either language', async () => {
  const page = await newPage();
  await load(page);
  const demoDisk = demo('writers.d88');
  const damaged = demo('writers-bad.d88', 'damaged');
  const articles = {fdi: 'an FDI', dim: 'a DIM', imd: 'an IMD', nfd: 'an NFD'};
  const seen = {wrote: 0, refused: 0, losses: 0};
  for (const image of [demoDisk, damaged]) {
    await drop(page, image);
    const stem = path.basename(image, '.d88');
    for (const format of ['fdi', 'dim', 'imd', 'nfd']) {
      if (await page.evaluate(() => document.documentElement.lang) !== 'en') await page.click('#language');
      const tool = toolWrites(format, image, `${stem}-tool.${format}`);
      await page.click('#' + format);
      const log = (await text(page, '#convertLog')).split('\n');
      const bad = await page.$eval('#convertLog', (e) => e.className);
      if (tool.status === 0) {
        const got = await downloaded(page, `${stem}.${format}`);
        assert.ok(got.equals(tool.bytes), `${stem}.${format} differs from d88conv ${format}'s`);
        assert.deepEqual(log, [...tool.said, `Wrote ${stem}.${format} (${got.length.toLocaleString('en-US')} bytes).`]);
        assert.equal(bad, 'log');
        seen.wrote += 1;
        seen.losses += tool.said.length;
      } else {
        assert.equal(tool.status, 2);
        assert.equal(tool.said.length, 1);
        assert.ok(tool.said[0].startsWith(`cannot be ${articles[format]} image: `), tool.said[0]);
        const forcible = tool.said[0].includes('; --force writes it all the same');
        assert.deepEqual(log, ['This disk ' + tool.said[0].replace('; --force writes it all the same', '') + '.',
          forcible ? 'Tick "write it all the same" (--force) to write it with each loss named.' :
            'Not even --force writes it: the container has no room for this disk\'s form.']);
        assert.equal(bad, 'log bad');
        seen.refused += 1;
      }
      // The same in Japanese, from the codes.
      await page.click('#language');
      const ja = (await text(page, '#convertLog')).split('\n');
      assert.equal(ja.length, log.length);
      const upper = format.toUpperCase();
      if (tool.status === 0) {
        assert.equal(ja.at(-1), `${stem}.${format} を作りました（${tool.bytes.length.toLocaleString('ja-JP')} バイト）。`);
        for (const l of ja.slice(0, -1)) assert.ok(l.startsWith(`${upper} イメージには`), l);
      } else {
        assert.match(ja[0], new RegExp(`^このディスクは ${upper} イメージにできません。.+。何も書いていません。$`));
        assert.match(ja[1], /--force/);
      }
      assert.deepEqual(await english(page), []);
    }
  }
  // Both kinds of result and at least one loss were seen.
  assert.ok(seen.wrote >= 2 && seen.refused >= 2 && seen.losses >= 1, JSON.stringify(seen));
  await page.click('#language');
  await drop(page, demoDisk);
  await page.click('#dim');
  assert.equal(await text(page, '#convertLog'),
      'This disk cannot be a DIM image: the disk has a form the container cannot hold (16 sectors); nothing is written.\n' +
      'Not even --force writes it: the container has no room for this disk\'s form.');
  await page.click('#language');
  assert.equal(await text(page, '#convertLog'),
      'このディスクは DIM イメージにできません。ディスクの形（16 セクタ）をこの形式は収められません。何も書いていません。\n' +
      '--force でも書けません。この形式にはこのディスクの形が収まりません。');
  await page.click('#fdi');
  assert.equal((await text(page, '#convertLog')).split('\n')[0],
      'FDI イメージにはディスクの名前やコメント（の一部）が残りません');
  await done(page);
});
