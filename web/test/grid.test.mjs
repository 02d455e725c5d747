// The sector picture as a grid people and tools can read: its roles and
// headers as the accessibility tree gives them, a colour of their own for
// a CRC error and for deleted data with a legend naming them in either
// language, cells large enough to tap on a phone (or made so by the zoom),
// and the chosen sector beside the grid on a wide screen, below on a phone.
//   node --test web/test/grid.test.mjs
import {test} from 'node:test';
import assert from 'node:assert/strict';

import {demo, done, english, firefox, load, newPage, setUp, text, upload} from './harness.mjs';

setUp();

// The grid's structure read from the DOM: its role, its rows' roles, each
// data row's header and its cells' roles, and the column headers' names.
function structure(page) {
  return page.$eval('#grid', (grid) => {
    const rows = [...grid.children];
    const headerRows = rows.filter((r) => r.querySelector('[role="columnheader"]'));
    const dataRows = rows.filter((r) => r.querySelector('[role="rowheader"]'));
    const name = (e) => e.getAttribute('aria-label') || e.textContent;
    return {
      role: grid.getAttribute('role'),
      label: grid.getAttribute('aria-label'),
      rowRoles: [...new Set(rows.map((r) => r.getAttribute('role')))],
      headerRows: headerRows.map((r) => [...r.children].map((c) => [c.getAttribute('role'), name(c),
        c.getAttribute('aria-colspan')])),
      rowHeaders: dataRows.map((r) => {
        const first = r.children[0];
        return [first.getAttribute('role'), first.textContent];
      }),
      cellRoles: [...new Set(dataRows.flatMap((r) => [...r.children].slice(1).map((c) => c.getAttribute('role'))))],
      cellsPerRow: [...new Set(dataRows.map((r) => r.querySelectorAll('[role="gridcell"]').length))],
    };
  });
}

// The accessibility tree's view of the grid: the roles Chromium gives its
// rows, headers and cells, and a cell's name.
async function accessible(page) {
  const tree = await page.accessibility.snapshot({root: await page.$('#grid'), interestingOnly: false});
  const roles = new Map();
  const walk = (node) => {
    roles.set(node.role, (roles.get(node.role) || 0) + 1);
    for (const child of node.children || []) walk(child);
  };
  walk(tree);
  return {role: tree.role, name: tree.name, roles};
}

const colour = (page, selector) => page.$eval(selector, (e) => getComputedStyle(e).backgroundColor);
const box = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height};
});

test('the demo disk as a grid: rows of cylinders, columns of heads and sectors, a cell a sector', async () => {
  const page = await newPage();
  await load(page);
  await upload(page, demo('grid-demo.d88'));
  const s = await structure(page);
  assert.equal(s.role, 'grid');
  assert.equal(s.label, 'The disk\'s sectors: 40 cylinders, 2 heads, 16 sectors a track');
  assert.deepEqual(s.rowRoles, ['row']);
  // Two header rows: the heads, each over its 16 sectors; then each
  // column's sector number, named with its head.
  assert.equal(s.headerRows.length, 2);
  assert.deepEqual(s.headerRows[0], [['columnheader', 'Cylinder', null],
    ['columnheader', 'H0', '16'], ['columnheader', 'H1', '16']]);
  const numbers = [['columnheader', 'Cylinder', null]];
  for (const h of [0, 1]) {
    for (let r = 1; r <= 16; ++r) numbers.push(['columnheader', `H${h} R${r}`, null]);
  }
  assert.deepEqual(s.headerRows[1], numbers);
  assert.deepEqual(s.rowHeaders, [...Array(40).keys()].map((c) => ['rowheader', 'C' + c]));
  assert.deepEqual(s.cellRoles, ['gridcell']);
  assert.deepEqual(s.cellsPerRow, [32]);
  // The cell in row C5 under H1 R5 is C5 H1 R5.
  assert.equal(await page.$eval('#grid', (grid) => {
    const row = [...grid.querySelectorAll('[role="row"]')].find((r) => r.children[0].textContent === 'C5');
    const column = [...grid.querySelectorAll('[role="row"]')[1].children]
        .findIndex((c) => c.getAttribute('aria-label') === 'H1 R5');
    return row.children[column].dataset.place;
  }), '5/1/5');
  // and so Chromium's accessibility tree reads it (puppeteer reads that
  // tree through the DevTools protocol alone, which Firefox does not speak:
  // there the markup above stands for it).
  if (!firefox) {
    const a = await accessible(page);
    assert.equal(a.role, 'grid');
    assert.equal(a.name, s.label);
    assert.equal(a.roles.get('row'), 42);
    assert.equal(a.roles.get('rowheader'), 40);
    assert.equal(a.roles.get('columnheader'), 2 + 1 + 32 + 1);
    assert.equal(a.roles.get('gridcell'), 40 * 32);
  }
  // The chosen cell is the grid's active descendant, and selected.
  await page.focus('#grid');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.$eval('#grid', (g) => g.getAttribute('aria-activedescendant')), 'cell-0-0-2');
  assert.deepEqual(await page.$$eval('#grid [aria-selected="true"]', (c) => c.map((e) => e.dataset.place)),
      ['0/0/2']);
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('#grid', (g) => g.getAttribute('aria-activedescendant')), 'cell-1-0-2');
  assert.deepEqual(await page.$$eval('#grid [aria-selected="true"]', (c) => c.map((e) => e.dataset.place)),
      ['1/0/2']);
  await done(page);
});

test('a CRC error and deleted data: each a colour of its own, named in the legend in either language', async () => {
  const page = await newPage();
  await load(page);
  // The damaged demo disk: C5 H1 R5 has a data CRC error, C26 H1 R12
  // deleted data, C6 H0 R9 is missing.
  await upload(page, demo('grid-damaged.d88', 'damaged'));
  const crc = '#grid [data-place="5/1/5"]';
  const deleted = '#grid [data-place="26/1/12"]';
  assert.equal(await page.$eval(crc, (e) => e.dataset.mark), 'crc');
  assert.equal(await page.$eval(deleted, (e) => e.dataset.mark), 'deleted');
  assert.equal(await page.$$eval('#grid [data-mark]', (c) => c.length), 2);
  // Its rows and headers hold on a disk with a lost track too.
  const s = await structure(page);
  assert.equal(s.rowHeaders.length, 40);
  assert.deepEqual(s.cellsPerRow, [32]);
  const colours = {
    crc: await colour(page, crc),
    deleted: await colour(page, deleted),
    ok: await colour(page, '#grid [data-place="0/0/1"]'),
    missing: await colour(page, '#grid [data-place="6/0/9"]'),
    lost: await colour(page, '#grid [data-place="39/1/1"]'),
    other: await colour(page, '.markLegend .swatch[data-mark="other"]'),
  };
  assert.equal(new Set(Object.values(colours)).size, Object.keys(colours).length, JSON.stringify(colours));
  // Every cell state's colour differs from both.
  const states = await page.$$eval('.legend .cell', (c) => c.map((e) => getComputedStyle(e).backgroundColor));
  assert.equal(states.length, 9);
  for (const state of states) {
    assert.notEqual(state, colours.crc);
    assert.notEqual(state, colours.deleted);
  }
  // The legend's swatches are the cells' colours, each with its words.
  const legend = async () => page.$$eval('.markLegend .swatch', (items) => items.map((e) =>
    [e.dataset.mark, getComputedStyle(e).backgroundColor, e.parentElement.textContent.trim()]));
  assert.deepEqual(await legend(), [
    ['crc', colours.crc, 'CRC error (of the ID or the data)'],
    ['deleted', colours.deleted, 'deleted data'],
    ['other', colours.other, 'another error status'],
  ]);
  assert.match(await text(page, '.markLegend'), /^Marks by colour:/);
  await page.click('#language');
  assert.deepEqual(await legend(), [
    ['crc', colours.crc, 'CRC エラー（ID またはデータ）'],
    ['deleted', colours.deleted, '削除データ'],
    ['other', colours.other, 'ほかのエラーステータス'],
  ]);
  assert.match(await text(page, '.markLegend'), /^印の色:/);
  assert.equal(await page.$eval('#grid .headRow .corner', (e) => e.getAttribute('aria-label')), 'シリンダ');
  assert.deepEqual(await english(page), []);
  await done(page);
});

test('on a phone the cells are large enough to tap, and the sector shows below the grid', async () => {
  const page = await newPage({language: 'ja-JP', width: 390});
  await load(page);
  await upload(page, demo('grid-phone.d88', 'damaged'));
  const cell = await box(page, '#grid [data-place="0/0/1"]');
  assert.ok(cell.width >= 24 && cell.height >= 24, JSON.stringify(cell));
  // The page itself stays the screen's width: the grid scrolls in its box.
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, 'the page is ' + overflow + ' px wider than the screen');
  // A tap chooses the cell; its sector shows below the grid.
  // (Firefox's driver cannot touch: a click stands for the tap there.)
  if (firefox) await page.click('#grid [data-place="5/1/5"]');
  else await page.tap('#grid [data-place="5/1/5"]');
  assert.equal(await text(page, '#cellInfo'), 'C5 H1 R5: N1、256 バイト、データ CRC エラー');
  assert.match(await text(page, '#sectorHead'), /C5 H1 R5 N1、256 バイト: データ CRC エラー$/);
  const grid = await box(page, '.gridScroll');
  const sector = await box(page, '#sectorView');
  assert.ok(sector.top >= grid.bottom, JSON.stringify({grid, sector}));
  // The zoom goes no larger than its largest and no smaller than its
  // smallest, and says the size.
  await page.click('#zoomIn');
  assert.equal((await box(page, '#grid [data-place="0/0/1"]')).width, 32);
  assert.equal(await text(page, '.zoomSize'), '32 ピクセル');
  assert.equal(await page.$eval('#zoomIn', (b) => b.disabled), true);
  for (let i = 0; i < 3; ++i) await page.click('#zoomOut');
  assert.equal((await box(page, '#grid [data-place="0/0/1"]')).width, 11);
  assert.equal(await page.$eval('#zoomOut', (b) => b.disabled), true);
  await done(page);
});

test('on a wide screen the sector shows beside the grid; the zoom makes small cells large enough', async () => {
  const page = await newPage({width: 1280});
  await load(page);
  await upload(page, demo('grid-wide.d88'));
  // The whole disk at once: small cells, which the zoom makes tappable.
  assert.equal((await box(page, '#grid [data-place="0/0/1"]')).width, 11);
  assert.equal(await text(page, '.zoomSize'), '11 px');
  assert.equal(await page.$eval('.zoom', (z) => z.getAttribute('role')), 'group');
  await page.click('#zoomIn');
  await page.click('#zoomIn');
  const cell = await box(page, '#grid [data-place="0/0/1"]');
  assert.ok(cell.width >= 24 && cell.height >= 24, JSON.stringify(cell));
  // The zoom stays when the page is drawn again.
  await page.click('#language');
  assert.equal((await box(page, '#grid [data-place="0/0/1"]')).width, 24);
  assert.equal(await text(page, '.zoomSize'), '24 ピクセル');
  await page.click('#language');
  for (let i = 0; i < 2; ++i) await page.click('#zoomOut');
  await page.click('#grid [data-place="1/0/3"]');
  assert.match(await text(page, '#sectorHead'), /^C1 H0 R3 N1 of track 2/);
  const grid = await box(page, '.gridScroll');
  const sector = await box(page, '#sectorView');
  assert.ok(sector.left >= grid.right, JSON.stringify({grid, sector}));
  assert.ok(sector.top < grid.bottom, JSON.stringify({grid, sector}));
  await done(page);
});
