// The disk's own files row by row: each downloaded alone as d88fs get
// writes it, their types in words, addresses and dates as d88fs list gives
// them, folders that fold by click and by keyboard, every row reached and
// chosen by keyboard, counts with plurals and separators, a phone's width.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {done, downloaded, english, images, load, newPage, setUp, text, tools, upload, work} from './harness.mjs';

setUp();

const d88fs = (...args) => execFileSync(path.join(tools, 'd88fs'), args, {cwd: work, stdio: 'pipe'}).toString();
const d88conv = (...args) => execFileSync(path.join(tools, 'd88conv'), args, {cwd: work, stdio: 'pipe'});

// A file of the host, to put on a disk.
function hostFile(name, bytes) {
  const file = path.join(work, 'put-' + name);
  fs.writeFileSync(file, bytes);
  return file;
}

const noise = (n, seed) => {
  const b = Buffer.alloc(n);
  for (let i = 0, x = seed; i < n; ++i) b[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
  return b;
};

// A FAT12 disk with folders two deep, made by the tools as a user would.
function fatDisk(name = 'fat.d88') {
  const image = path.join(work, name);
  d88conv('new', image, '2HD', '--fs', 'fat12', '--force');
  d88fs('mkdir', image, 'DATA');
  d88fs('put', image, hostFile('GAME.BIN', noise(3000, 1)), '--as', 'DATA/GAME.BIN');
  d88fs('mkdir', image, 'DATA/SUB');
  d88fs('put', image, hostFile('NOTE.TXT', 'a note\r\n'), '--as', 'DATA/SUB/NOTE.TXT');
  d88fs('put', image, hostFile('ONE.TXT', 'x'), '--as', 'ONE.TXT');
  d88fs('mkdir', image, 'EMPTY');
  return image;
}

// A Hu-BASIC disk with a folder and machine code at its addresses.
function huDisk() {
  const image = path.join(work, 'hu.d88');
  d88conv('new', image, '2D', '--fs', 'hubasic', '--force');
  d88fs('put', image, hostFile('LOADER.BIN', noise(700, 2)), '--as', 'LOADER.BIN', '--load', '0xC000', '--exec', '0xC012');
  d88fs('mkdir', image, 'GAMES');
  d88fs('put', image, hostFile('MAIN.BIN', noise(5000, 3)), '--as', 'GAMES/MAIN.BIN', '--load', '0x3000', '--exec', '0x3000');
  d88fs('put', image, hostFile('README.TXT', 'hello\r\n'), '--as', 'GAMES/README.TXT');
  return image;
}

// An F-BASIC disk: a machine file with its addresses, a text file.
function fbDisk() {
  const image = path.join(work, 'fb.d88');
  d88conv('new', image, '2D', '--fs', 'fbasic', '--force');
  d88fs('put', image, hostFile('GAME', noise(1200, 4)), '--as', 'GAME', '--load', '0x6000', '--exec', '0x6010');
  d88fs('put', image, hostFile('TEXT', 'PRINT 1\r\n'), '--as', 'TEXT');
  return image;
}

// The words each file system's types are shown in, in either language.
const TYPES = {
  hubasic: {bin: ['machine code', '機械語'], bas: ['BASIC program', 'BASIC'], asc: ['ASCII text', 'アスキー'],
    dir: ['folder', 'フォルダ']},
  fat12: {file: ['data file', 'ファイル'], dir: ['folder', 'フォルダ']},
  fbasic: {'machine/binary': ['machine code', '機械語'], 'data/ascii': ['data (ASCII text)', 'データ（アスキー）']},
  n88: {machine: ['machine code', '機械語'], ascii: ['ASCII text', 'アスキー']},
};

const hex4 = (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0');

// The rows as shown: name, type, size, load, exec, date (shown or not), and
// whether the row itself is hidden.
const shownRows = (page) => page.$$eval('#fsFiles tbody tr', (rows) => rows.map((r) => {
  const cell = (c) => r.querySelector('td.' + c);
  const seen = (e) => e && getComputedStyle(e).display !== 'none';
  return {
    path: r.dataset.path, name: r.cells[0].textContent, type: cell('type').textContent,
    size: cell('size').textContent, load: seen(cell('addresses')) ? r.querySelectorAll('td.addresses')[0].textContent : null,
    exec: seen(cell('addresses')) ? r.querySelectorAll('td.addresses')[1].textContent : null,
    date: seen(cell('date')) ? cell('date').textContent : null, hidden: r.hidden,
    level: r.getAttribute('aria-level'), expanded: r.getAttribute('aria-expanded'),
    indent: parseFloat(getComputedStyle(r.cells[0]).paddingLeft),
    button: !!r.querySelector('button.fileGet'),
  };
}));

test('each file of a disk downloaded alone is d88fs get\'s, under its name, with no zip made', async () => {
  const page = await newPage();
  await load(page);
  const disks = [path.join(images, 'SOS_TEST.d88'), fatDisk(), huDisk(), fbDisk()];
  for (const image of disks) {
    await upload(page, image);
    const listed = JSON.parse(d88fs('list', '--json', image)).files;
    const rows = await page.$$('#fsFiles tbody tr');
    assert.equal(rows.length, listed.length, image);
    for (let i = 0; i < listed.length; ++i) {
      const f = listed[i];
      const button = await rows[i].$('button.fileGet');
      if (f.folder) {
        assert.equal(button, null, f.path);
        continue;
      }
      // What d88fs get writes of that file alone, and the name it gives.
      const dir = fs.mkdtempSync(path.join(work, 'get-'));
      d88fs('get', image, f.path, '--to', dir);
      let host = dir;
      while (fs.statSync(host).isDirectory()) host = path.join(host, fs.readdirSync(host)[0]);
      const name = path.basename(host);
      // A folded folder hides its rows: unfold what is folded first.
      await page.evaluate(() => {
        for (const r of document.querySelectorAll('#fsFiles tr[aria-expanded="false"]')) r.click();
      });
      await button.click();
      const got = await downloaded(page, name);
      assert.ok(got.equals(fs.readFileSync(host)), `${image}: ${f.path} differs`);
      assert.equal(await text(page, '#filesLog'),
          `Wrote ${name} (${f.size.toLocaleString('en-US')} ${f.size === 1 ? 'byte' : 'bytes'}).`);
      // Only the file asked for: no view opened, no zip.
      fs.rmSync(path.join(page.downloads, name));
    }
    assert.deepEqual(fs.readdirSync(page.downloads).filter((n) => n.endsWith('.zip')), [], image);
    assert.equal(await page.$('#viewer:not([hidden])'), null);
  }
  // The zip of all stays.
  await page.click('#files-zip');
  await downloaded(page, 'fb-files.zip');
  await done(page);
});

test('types, addresses and dates as d88fs list gives them, in either language', async () => {
  const disks = [path.join(images, 'SOS_TEST.d88'), path.join(images, 'HuBASIC_Format_2D.d88'), fatDisk(),
    huDisk(), fbDisk()];
  for (const [lang, language] of [[0, 'en-US'], [1, 'ja']]) {
    const page = await newPage({language});
    await load(page);
    for (const image of disks) {
      await upload(page, image);
      const json = JSON.parse(d88fs('list', '--json', image));
      const rows = await shownRows(page);
      const hasAddresses = json.files.some((f) => !f.folder && f.load !== null);
      const hasDates = json.files.some((f) => f.date !== null);
      assert.deepEqual(rows.map((r) => r.path), json.files.map((f) => f.path));
      json.files.forEach((f, i) => {
        const r = rows[i];
        const where = `${image} ${f.path}`;
        assert.equal(r.type, TYPES[json.fileSystem][f.type][lang], where);
        assert.equal(r.size, f.folder ? '' : f.size.toLocaleString('en-US'), where);
        assert.equal(r.load, hasAddresses ? (f.folder || f.load === null ? '' : hex4(f.load)) : null, where);
        assert.equal(r.exec, hasAddresses ? (f.folder || f.exec === null ? '' : hex4(f.exec)) : null, where);
        assert.equal(r.date, hasDates ? f.date || '' : null, where);
        assert.equal(r.button, !f.folder, where);
      });
      const heads = await page.$$eval('#fsFiles thead th', (t) =>
        t.filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.textContent));
      const [file, type, bytes, loadHead, execHead, dateHead, save] = lang === 0 ?
        ['File', 'Type', 'Bytes', 'Load', 'Exec', 'Date', 'Save'] : ['ファイル', '種類', 'バイト', 'ロード', '実行', '日付', '保存'];
      assert.deepEqual(heads, [file, type, bytes, ...(hasAddresses ? [loadHead, execHead] : []),
        ...(hasDates ? [dateHead] : []), save], image);
    }
    // The real disk's first file, as a user reads it.
    await upload(page, path.join(images, 'SOS_TEST.d88'));
    const first = (await shownRows(page))[0];
    assert.deepEqual([first.name, first.type, first.size, first.load, first.exec, first.date],
        ['testPause.bin', ['machine code', '機械語'][lang], '54', '0x3000', '0x3000', '2023-03-10 19:00']);
    if (lang === 1) assert.deepEqual(await english(page), []);
    await done(page);
  }
  // The F-BASIC machine file's addresses, as put.
  const fb = JSON.parse(d88fs('list', '--json', fbDisk())).files;
  assert.deepEqual([fb[0].load, fb[0].exec], [0x6000, 0x6010]);
});

test('folders fold and unfold by click and by keyboard, their files indented below them', async () => {
  const page = await newPage();
  await load(page);
  await upload(page, fatDisk());
  const visible = async () => (await shownRows(page)).filter((r) => !r.hidden).map((r) => r.path);
  let rows = await shownRows(page);
  assert.deepEqual(rows.map((r) => [r.path, r.name, r.level, r.expanded]), [
    ['DATA', 'DATA/', '1', 'true'], ['DATA/GAME.BIN', 'GAME.BIN', '2', null], ['DATA/SUB', 'SUB/', '2', 'true'],
    ['DATA/SUB/NOTE.TXT', 'NOTE.TXT', '3', null], ['ONE.TXT', 'ONE.TXT', '1', null], ['EMPTY', 'EMPTY/', '1', 'true'],
  ]);
  assert.ok(rows[0].indent < rows[1].indent && rows[1].indent < rows[3].indent, JSON.stringify(rows.map((r) => r.indent)));
  assert.equal(rows[1].indent, rows[2].indent);
  assert.equal(rows[0].indent, rows[4].indent);
  const row = (p) => page.$(`#fsFiles tbody tr[data-path="${p}"]`);
  // By click: SUB folded, then DATA; DATA unfolded keeps SUB folded.
  await (await row('DATA/SUB')).click();
  assert.deepEqual(await visible(), ['DATA', 'DATA/GAME.BIN', 'DATA/SUB', 'ONE.TXT', 'EMPTY']);
  await (await row('DATA')).click();
  assert.deepEqual(await visible(), ['DATA', 'ONE.TXT', 'EMPTY']);
  assert.equal(await (await row('DATA')).evaluate((e) => e.getAttribute('aria-expanded')), 'false');
  await (await row('DATA')).click();
  assert.deepEqual(await visible(), ['DATA', 'DATA/GAME.BIN', 'DATA/SUB', 'ONE.TXT', 'EMPTY']);
  // Kept when the page changes language.
  await page.click('#language');
  assert.deepEqual(await visible(), ['DATA', 'DATA/GAME.BIN', 'DATA/SUB', 'ONE.TXT', 'EMPTY']);
  await page.click('#language');
  await (await row('DATA/SUB')).click();
  // By keyboard, on the focused row.
  await (await row('DATA')).focus();
  const focused = () => page.evaluate(() => document.activeElement.dataset.path);
  const expanded = async (p) => (await row(p)).evaluate((e) => e.getAttribute('aria-expanded'));
  await page.keyboard.press('ArrowLeft');
  assert.equal(await expanded('DATA'), 'false');
  assert.deepEqual(await visible(), ['DATA', 'ONE.TXT', 'EMPTY']);
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'ONE.TXT');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focused(), 'DATA');
  await page.keyboard.press('ArrowRight');
  assert.equal(await expanded('DATA'), 'true');
  assert.equal(await focused(), 'DATA');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'DATA/GAME.BIN');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'DATA/SUB/NOTE.TXT');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused(), 'DATA/SUB');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await expanded('DATA/SUB'), 'false');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused(), 'DATA');
  await page.keyboard.press('Enter');
  assert.equal(await expanded('DATA'), 'false');
  await page.keyboard.press(' ');
  assert.equal(await expanded('DATA'), 'true');
  await page.keyboard.press(' ');
  assert.equal(await expanded('DATA'), 'false');
  await page.keyboard.press('End');
  assert.equal(await focused(), 'EMPTY');
  await page.keyboard.press('Home');
  assert.equal(await focused(), 'DATA');
  // Space folded a folder, it did not scroll the page; no file was shown.
  assert.equal(await page.$('#viewer:not([hidden])'), null);
  await done(page);
});

test('every row reached and chosen by keyboard, its focus visible', async () => {
  const page = await newPage();
  await load(page);
  await upload(page, path.join(images, 'HuBASIC_Format_2D.d88'));
  // Tab reaches the first row, and its focus shows.
  for (let i = 0; i < 80; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(() => document.activeElement.matches('#fsFiles tbody tr'))) break;
  }
  assert.equal(await page.evaluate(() => document.activeElement.dataset.path), 'StopTheClock.Bas');
  const look = await page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return {outline: style.outlineStyle, width: parseFloat(style.outlineWidth), visible: document.activeElement.matches(':focus-visible')};
  });
  assert.deepEqual(look, {outline: 'solid', width: 3, visible: true});
  // Enter shows it, as a click does.
  await page.keyboard.press('Enter');
  await page.waitForSelector('#viewer:not([hidden])');
  assert.match(await text(page, '#viewTitle'), /^StopTheClock\.Bas \(1,346 bytes\)/);
  // Tab: its download button, then its delete button; Tab again: the next
  // row, chosen by Enter.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'fileGet');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'rm');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.path), 'StopTheClock.Asc');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('viewTitle').textContent.startsWith('StopTheClock.Asc'));
  assert.deepEqual(await page.$$eval('#fsFiles button[aria-pressed="true"]', (b) => b.map((e) => e.dataset.path)),
      ['StopTheClock.Asc']);
  // Arrows too; Space chooses as Enter does.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.getElementById('viewTitle').textContent.startsWith('StopTheClock.Bas'));
  // Enter on the download button saves the file, and shows nothing else.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'fileGet');
  await page.keyboard.press('Enter');
  const dir = fs.mkdtempSync(path.join(work, 'get-'));
  d88fs('get', path.join(images, 'HuBASIC_Format_2D.d88'), 'StopTheClock.Bas', '--to', dir);
  assert.ok((await downloaded(page, 'StopTheClock.Bas')).equals(fs.readFileSync(path.join(dir, 'StopTheClock.Bas'))));
  assert.match(await text(page, '#viewTitle'), /^StopTheClock\.Bas/);
  // A folder's row by keyboard, in a tree of its own.
  await upload(page, fatDisk('keys.d88'));
  await (await page.$('#fsFiles tbody tr[data-path="ONE.TXT"]')).focus();
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('viewTitle').textContent.startsWith('ONE.TXT'));
  assert.equal(await text(page, '#viewTitle'), 'ONE.TXT (1 byte): text');
  await done(page);
});

test('counts: plurals in English, counters in Japanese, thousands separators in byte counts', async () => {
  // No "(s)" left in any of the page's words.
  const page = await newPage();
  await load(page);
  const left = await page.evaluate(() => {
    const found = [];
    const walk = (o, where) => {
      for (const [k, v] of Object.entries(o)) {
        if (typeof v === 'string' && /\(s\)/.test(v)) found.push(where + k);
        else if (v && typeof v === 'object') walk(v, where + k + '.');
      }
    };
    walk(TEXTS, '');
    return found;
  });
  assert.deepEqual(left, []);
  // One file, one disk; five files, two disks.
  const one = path.join(work, 'one.d88');
  d88conv('new', one, '2HD', '--fs', 'fat12', '--force');
  d88fs('put', one, hostFile('A.TXT', 'a'), '--as', 'A.TXT');
  await upload(page, one);
  const size = fs.statSync(one).size;
  assert.equal(await text(page, '#summary'), `one.d88: ${size.toLocaleString('en-US')} bytes, 1 disk`);
  assert.ok(size >= 1000000);
  assert.equal(await text(page, '#fsLine'), 'FAT12: 1 file, as d88fs lists them.');
  await page.click('#files-zip');
  await downloaded(page, 'one-files.zip');
  assert.equal(await text(page, '#filesLog'), 'Wrote one-files.zip: 1 file.');
  const fat = fatDisk('two.d88');
  const pair = path.join(work, 'pair.d88');
  fs.writeFileSync(pair, Buffer.concat([fs.readFileSync(one), fs.readFileSync(fat)]));
  await upload(page, pair);
  const pairSize = fs.statSync(pair).size.toLocaleString('en-US');
  assert.equal(await text(page, '#summary'), `pair.d88: ${pairSize} bytes, 2 disks`);
  await (await page.$$('#disks button'))[1].click();
  assert.equal(await text(page, '#fsLine'), 'FAT12: 6 files, as d88fs lists them.');
  const game = await page.$eval('#fsFiles tbody tr[data-path="DATA/GAME.BIN"] td.size', (e) => e.textContent);
  assert.equal(game, '3,000');
  await page.click('#files-zip');
  await downloaded(page, 'pair-2-files.zip');
  assert.equal(await text(page, '#filesLog'), 'Wrote pair-2-files.zip: 3 files.');
  // The disk's facts: its size with separators.
  assert.match(await page.$eval('#disk dl', (e) => e.textContent), /1,28\d,\d{3}/);
  await page.click('#language');
  assert.equal(await text(page, '#summary'), `pair.d88: ${pairSize} バイト、ディスク 2 枚`);
  assert.equal(await text(page, '#fsLine'), 'FAT12: 6 個のファイル（d88fs の一覧と同じ）。');
  assert.equal(await text(page, '#filesLog'), 'pair-2-files.zip を作りました（3 個のファイル）。');
  assert.equal(await page.$eval('#fsFiles tbody tr[data-path="DATA/GAME.BIN"] td.size', (e) => e.textContent), '3,000');
  await (await page.$('#fsFiles tbody tr[data-path="DATA/GAME.BIN"] button.fileGet')).click();
  await downloaded(page, 'GAME.BIN');
  assert.equal(await text(page, '#filesLog'), 'GAME.BIN を作りました（3,000 バイト）。');
  await page.click('#language');
  assert.equal(await text(page, '#filesLog'), 'Wrote GAME.BIN (3,000 bytes).');
  await done(page);
});

test('the list on a phone: no column overflows, addresses and dates give way', async () => {
  for (const language of ['en-US', 'ja']) {
    const page = await newPage({language, width: 390});
    await load(page);
    for (const image of [path.join(images, 'SOS_TEST.d88'), huDisk()]) {
      await upload(page, image);
      const fit = await page.evaluate(() => {
        const table = document.getElementById('fsFiles');
        const seen = (s) => [...table.querySelectorAll(s)].some((e) => getComputedStyle(e).display !== 'none');
        return {
          page: document.documentElement.scrollWidth, right: table.getBoundingClientRect().right,
          width: innerWidth, addresses: seen('.addresses'), dates: seen('.date'), types: seen('td.type'),
          buttons: seen('button.fileGet'),
        };
      });
      assert.ok(fit.page <= fit.width && fit.right <= fit.width, JSON.stringify(fit));
      assert.deepEqual([fit.addresses, fit.dates, fit.types, fit.buttons], [false, false, true, true]);
    }
    await done(page);
  }
});
