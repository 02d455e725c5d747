// Writing into a disk's file system on the page: files dropped onto the
// list or chosen, a file deleted from its row, a folder made, blank disks of
// each file system; each download equal byte for byte to what d88fs put,
// rm, mkdir and d88conv new --fs make of the same image, and a refusal
// worded in both languages with nothing downloaded.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {d88conv, done, downloaded, drop, images, load, newPage, setUp, text, tools, work} from './harness.mjs';

setUp();

// A copy of the image in a fresh folder, changed there by d88fs.
function d88fs(image, ...args) {
  const dir = fs.mkdtempSync(path.join(work, 'fs-'));
  const copy = path.join(dir, path.basename(image));
  fs.copyFileSync(image, copy);
  const run = spawnSync(path.join(tools, 'd88fs'), [args[0], copy, ...args.slice(1)], {cwd: dir});
  assert.equal(run.status, 0, String(run.stderr));
  return fs.readFileSync(copy);
}

// A host file of bytes, dated when, in its own folder.
function hostFile(name, bytes, when) {
  const dir = fs.mkdtempSync(path.join(work, 'host-'));
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  fs.utimesSync(file, when, when);
  return file;
}

// Drops files onto the disk's file list as a user's drag does.
async function dropOnList(page, files) {
  const given = files.map((f) => ({name: path.basename(f), data: fs.readFileSync(f).toString('base64'),
    time: fs.statSync(f).mtimeMs}));
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const f of list) {
      const raw = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0));
      transfer.items.add(new File([raw], f.name, {lastModified: f.time}));
    }
    const target = document.getElementById('fsFiles');
    target.dispatchEvent(new DragEvent('dragover', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    target.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, given);
}

// The page's clock stopped at ms, as the module's dates are taken from it.
function stopClock(page, ms) {
  return page.evaluate((at) => {
    const Real = Date;
    window.Date = class extends Real {
      constructor(...args) {
        super(...(args.length > 0 ? args : [at]));
      }
      static now() {
        return at;
      }
    };
  }, ms);
}

// Runs a console tool that dates what it makes by the clock, within one
// second: the second it ran, for the page's clock.
function inOneSecond(run) {
  for (;;) {
    const before = Math.floor(Date.now() / 1000);
    const result = run();
    if (Math.floor(Date.now() / 1000) === before) return {result, ms: before * 1000};
  }
}

const listed = (page) => page.$$eval('#fsFiles tbody td:first-child', (cells) => cells.map((c) => c.textContent));

test('a file dropped onto a real disk\'s list: the image d88fs put makes, shown and downloaded', async () => {
  const page = await newPage();
  await load(page);
  const image = path.join(images, 'SOS_TEST.d88');
  await drop(page, image);
  const host = hostFile('HELLO.TXT', '10 PRINT "HELLO"\r\n', new Date(2024, 4, 6, 7, 8, 10));
  await dropOnList(page, [host]);
  const got = await downloaded(page, 'SOS_TEST-edited.d88');
  assert.ok(got.equals(d88fs(image, 'put', host)), 'the page\'s put differs from d88fs put');
  assert.match(await text(page, '#summary'), /^SOS_TEST-edited\.d88/);
  assert.ok((await listed(page)).includes('HELLO.TXT'));
  assert.match(await text(page, '#editLog'), /Put HELLO\.TXT \(18 bytes\)\.\nThe edited image is downloaded as SOS_TEST-edited\.d88; the page now shows the edited copy\./);
  await done(page);
});

test('files chosen with a type and addresses: as d88fs put --type --load --exec', async () => {
  const page = await newPage({language: 'ja'});
  await load(page);
  const image = path.join(images, 'HuBASIC_Format_2D.d88');
  await drop(page, image);
  const when = new Date(2023, 0, 2, 3, 4, 6);
  const a = hostFile('GAME.BIN', Buffer.from([0xC3, 0x00, 0x30, 0x00, 0x01]), when);
  const b = hostFile('NOTE.TXT', 'a note\r\n', when);
  await page.select('#putType', 'bin');
  await page.type('#putLoad', '0x3000');
  await page.type('#putExec', '12288');
  const input = await page.$('#putFile');
  await input.uploadFile(a, b);
  const got = await downloaded(page, 'HuBASIC_Format_2D-edited.d88');
  const want = d88fs(image, 'put', a, b, '--type', 'bin', '--load', '0x3000', '--exec', '0x3000');
  assert.ok(got.equals(want), 'the page\'s put differs from d88fs put --type bin');
  assert.match(await text(page, '#editLog'), /GAME\.BIN を書き込みました（5 バイト）。\nNOTE\.TXT を書き込みました（8 バイト）。\n書き換えたイメージを HuBASIC_Format_2D-edited\.d88 としてダウンロードしました。/);
  await done(page);
});

test('a file deleted from its row: as d88fs rm', async () => {
  const page = await newPage();
  await load(page);
  const image = path.join(images, 'SOS_TEST.d88');
  await drop(page, image);
  await page.click('button.rm[aria-label="Delete testWopen.bin from the disk"]');
  const got = await downloaded(page, 'SOS_TEST-edited.d88');
  assert.ok(got.equals(d88fs(image, 'rm', 'testWopen.bin')), 'the page\'s rm differs from d88fs rm');
  assert.ok(!(await listed(page)).includes('testWopen.bin'));
  assert.match(await text(page, '#editLog'), /^Deleted testWopen\.bin\./);
  await done(page);
});

test('a folder made on Hu-BASIC and FAT12 disks: as d88fs mkdir', async () => {
  const fat = path.join(work, 'fat.d88');
  d88conv('new', fat, '2HD', '--fs', 'fat12', '--force');
  for (const [image, name] of [[path.join(images, 'HuBASIC_Format_2D.d88'), 'SUB'], [fat, 'GAMES']]) {
    const page = await newPage();
    await load(page);
    await drop(page, image);
    assert.equal(await page.$eval('#mkdirGroup', (e) => e.hidden), false);
    const {result: want, ms} = inOneSecond(() => d88fs(image, 'mkdir', name));
    await stopClock(page, ms);
    await page.type('#mkdirName', name);
    await page.click('#mkdir');
    const edited = path.basename(image).replace(/\.d88$/, '-edited.d88');
    const got = await downloaded(page, edited);
    assert.ok(got.equals(want), name + ': the page\'s mkdir differs from d88fs mkdir');
    assert.ok((await listed(page)).includes(name + '/'));
    await done(page);
  }
});

test('a blank disk of each file system: as d88conv new --fs', async () => {
  const page = await newPage();
  await load(page);
  for (const [fsName, form] of [['n88', '2D'], ['hubasic', '2DD'], ['fbasic', '2D'], ['fat12', '2HD']]) {
    await page.select('#blankFs', fsName);
    const forms = await page.$$eval('#blankForm option', (o) => o.map((e) => e.textContent));
    assert.ok(forms.includes(form), fsName + ' offers ' + forms);
    await page.select('#blankForm', form);
    await page.$eval('#blankName', (e) => { e.value = ''; });
    await page.type('#blankName', 'WORK');
    const out = path.join(work, 'blank-' + fsName + '.d88');
    const {ms} = inOneSecond(() => d88conv('new', out, form, '--fs', fsName, '--name', 'WORK', '--force'));
    await stopClock(page, ms);
    await page.click('#new');
    const got = await downloaded(page, 'blank-' + form + '-' + fsName + '.d88');
    assert.ok(got.equals(fs.readFileSync(out)), fsName + ': the page\'s blank disk differs from d88conv new --fs');
  }
  await done(page);
});

test('a file too big, and one with no room: refused in Japanese and English, nothing downloaded', async () => {
  const big = hostFile('BIG.BIN', Buffer.alloc(300000), new Date(2024, 0, 1));
  const sos = path.join(work, 'sos.d88');
  fs.copyFileSync(path.join(images, 'SOS_TEST.d88'), sos);
  const refused = spawnSync(path.join(tools, 'd88fs'), ['put', sos, big]);
  assert.equal(refused.status, 3);
  assert.match(String(refused.stderr), /BIG\.BIN: 300000 bytes, more than the 65535 a Hu-BASIC file/);
  for (const [language, words] of [
    ['ja', 'BIG.BIN は 300000 バイトあり、Hu-BASIC のこの種類のファイルに入る 65535 バイトを超えています。'],
    ['en-US', 'BIG.BIN is 300000 bytes, more than the 65535 a Hu-BASIC file of its type holds.']]) {
    const page = await newPage({language});
    await load(page);
    await drop(page, path.join(images, 'SOS_TEST.d88'));
    await dropOnList(page, [big]);
    await page.waitForFunction(() => document.getElementById('editLog').textContent !== '');
    assert.match(await text(page, '#editLog'), new RegExp(words.replace(/[.()]/g, '\\$&')));
    assert.equal(await page.$eval('#editLog', (e) => e.className), 'log bad');
    assert.match(await text(page, '#summary'), /^SOS_TEST\.d88/);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(fs.readdirSync(page.downloads), []);
    await done(page);
  }
  // A 2DD FAT12 disk and a file larger than all of it: how much room there is.
  const fat = path.join(work, 'small.d88');
  d88conv('new', fat, '2DD', '--fs', 'fat12', '--force');
  const huge = hostFile('HUGE.DAT', Buffer.alloc(800000, 1), new Date(2024, 0, 1));
  const said = spawnSync(path.join(tools, 'd88fs'), ['put', fat, huge]);
  assert.equal(said.status, 3);
  const [, asked, room] = String(said.stderr).match(/(\d+) bytes asked for, room for (\d+)/);
  const page = await newPage({language: 'ja'});
  await load(page);
  await drop(page, fat);
  await dropOnList(page, [huge]);
  await page.waitForFunction(() => document.getElementById('editLog').textContent !== '');
  assert.equal(await text(page, '#editLog'),
      `書き込んでいません: HUGE.DAT を入れる空きがありません。${asked} バイト必要ですが、空きは ${room} バイトです。`);
  await page.click('#language');
  assert.equal(await text(page, '#editLog'),
      `Nothing is written: no room for HUGE.DAT: ${asked} bytes asked for, room for ${room}.`);
  assert.deepEqual(fs.readdirSync(page.downloads), []);
  await done(page);
});

// A FAT12 disk whose two FAT copies differ (the first byte of the second
// copy's entries changed in the D88 file), as d88conv new --fs lays it out.
function fatsApart(file) {
  const d88 = fs.readFileSync(file);
  const track = (n) => d88.readUInt32LE(0x20 + 4 * n);
  const boot = track(0) + 16;
  const reserved = d88.readUInt16LE(boot + 14);
  const perFat = d88.readUInt16LE(boot + 22);
  const perTrack = d88.readUInt16LE(boot + 24);
  const size = 128 << d88[track(0) + 3];
  const sector = reserved + perFat;
  const at = track(Math.floor(sector / perTrack)) + (sector % perTrack) * (16 + size) + 16;
  d88[at + 5] ^= 0xFF;
  fs.writeFileSync(file, d88);
}

test('a damaged file system: refused with its fault in either language; with the box ticked, as d88fs put --force', async () => {
  const image = path.join(work, 'apart.d88');
  d88conv('new', image, '2HD', '--fs', 'fat12', '--force');
  fatsApart(image);
  const host = hostFile('A.TXT', 'hello\r\n', new Date(2024, 1, 3, 4, 5, 6));
  const refused = spawnSync(path.join(tools, 'd88fs'), ['put', image, host]);
  assert.equal(refused.status, 2);
  assert.match(String(refused.stderr), /the copies of the FAT differ/);
  const page = await newPage({language: 'ja'});
  await load(page);
  await drop(page, image);
  await dropOnList(page, [host]);
  await page.waitForFunction(() => document.getElementById('editLog').textContent !== '');
  assert.equal(await text(page, '#editLog'), 'FAT の複製が食い違っています\n' +
      '書き込んでいません: ディスク 1 のファイルシステムが壊れています（「置き換える…」を選ぶと、壊れたクラスタはそのままにして書き込みます）。');
  await page.click('#language');
  assert.match(await text(page, '#editLog'), /^the copies of the FAT differ\nNothing is written: the file system of disk 1 is damaged/);
  assert.deepEqual(fs.readdirSync(page.downloads), []);
  await page.click('#putForce');
  await dropOnList(page, [host]);
  const got = await downloaded(page, 'apart-edited.d88');
  assert.ok(got.equals(d88fs(image, 'put', host, '--force')), 'the page\'s forced put differs from d88fs put --force');
  assert.match(await text(page, '#editLog'), /^the copies of the FAT differ\nPut A\.TXT \(7 bytes\)\./);
  await done(page);
});

test('an FDI image written into: downloaded as FDI, the bytes of d88fs put on it', async () => {
  const d88 = path.join(work, 'pc98.d88');
  d88conv('new', d88, '2HD', '--fs', 'fat12', '--force');
  const fdi = path.join(work, 'pc98.fdi');
  d88conv('fdi', d88, fdi, '--force');
  const host = hostFile('GAME.EXE', Buffer.alloc(5000, 0x90), new Date(2024, 2, 4, 5, 6, 8));
  const page = await newPage();
  await load(page);
  await drop(page, fdi);
  await dropOnList(page, [host]);
  const got = await downloaded(page, 'pc98-edited.fdi');
  assert.ok(got.equals(d88fs(fdi, 'put', host)), 'the page\'s put into an FDI image differs from d88fs put');
  assert.match(await text(page, '#summary'), /^pc98-edited\.fdi/);
  assert.ok((await listed(page)).includes('GAME.EXE'));
  await done(page);
});
