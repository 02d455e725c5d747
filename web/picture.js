// The chosen disk as the page shows it: its header, its picture (a cell a
// sector) and what d88info's report says of it.
'use strict';

function showDisk() {
  const holder = document.getElementById('disk');
  holder.replaceChildren();
  const d = current.report.disks.find((disk) => disk.index === current.disk);
  if (!d || !d.headerRead) return;
  const facts = element('dl');
  const add = (term, value) => {
    facts.appendChild(element('dt', term));
    facts.appendChild(element('dd', value));
  };
  const g = d.geometry;
  add(t('media'), d.mediaName || '0x' + d.media.toString(16).padStart(2, '0'));
  add(t('size'), number(d.size));
  add(t('protect'), d.writeProtected ? t('yes') : t('no'));
  if (g.tracks > 0) {
    const layouts = TEXTS[language].layouts || {};
    add(t('layout'), (layouts[g.layout] || g.layout) + t('comma') + t('geometry', {
      cylinders: g.cylinders, heads: g.heads, sectors: g.sectorsPerTrack,
      bytes: g.sizeCode >= 0 ? 128 << g.sizeCode : 0,
    }));
  }
  holder.appendChild(facts);
  if (g.tracks === 0) return;
  holder.appendChild(sectorGrid(d));
  // d88info's own drawing, for those who know it, with the legend in the
  // page's language.
  const text = element('details');
  text.open = !!current.mapOpen;
  text.addEventListener('toggle', () => { current.mapOpen = text.open; });
  text.appendChild(element('summary', t('textMap')));
  const map = element('pre', call('d88_map', ['number'], [current.disk]));
  map.id = 'map';
  text.appendChild(map);
  text.appendChild(element('p', TEXTS[language].mapLegend.join('　'), 'mapLegend'));
  holder.appendChild(text);
}

// The disk as a picture: a grid of a row a cylinder, a cell a sector of
// each head, by its state, each cell saying what it is when pointed at. It
// is a grid to assistive technology too: each row headed by its cylinder,
// each column by its head and sector number, the chosen cell its active
// descendant. A CRC error and deleted data have colours of their own.
const CELL_STATES = ['ok', 'marked', 'fm', 'short', 'foreign', 'missing', 'lost', 'outside', 'absent'];
const MARK_KINDS = ['crc', 'deleted', 'other'];
// The layout whose head-1 tracks carry IDs that say H0.
const MZ_LAYOUT = 'double-sided, head 1 IDs with H0';
// The cells' sizes in CSS pixels, smallest first: the smallest shows a
// whole 2D disk beside its sector at once; 24 and more are large enough
// to tap. A narrow screen (a phone) starts at 24.
const CELL_SIZES = [11, 16, 24, 32];
let cellZoom = null;

function cellSize() {
  if (cellZoom === null) {
    const narrow = window.matchMedia('(max-width: 40rem), (pointer: coarse)').matches;
    cellZoom = narrow ? CELL_SIZES.indexOf(24) : 0;
  }
  return CELL_SIZES[cellZoom];
}

function sectorGrid(d) {
  const g = d.geometry;
  const heads = g.heads === 2 || g.layout !== 'single-sided' ? Math.max(g.heads, 1) : 1;
  const places = new Map();
  const tracks = new Map();
  for (const track of d.tracks) {
    places.set(track.cylinder + '/' + track.head, track);
    tracks.set(track.index, track);
  }
  const grid = element('div', undefined, 'grid');
  grid.id = 'grid';
  grid.setAttribute('role', 'grid');
  grid.setAttribute('aria-readonly', 'true');
  grid.setAttribute('aria-label', t('gridLabel', {cylinders: g.cylinders, heads, sectors: g.sectorsPerTrack}));
  grid.setAttribute('aria-rowcount', String(g.cylinders + 2));
  grid.setAttribute('aria-colcount', String(1 + heads * g.sectorsPerTrack));
  grid.style.setProperty('--cell', cellSize() + 'px');
  grid.style.setProperty('--spt', String(g.sectorsPerTrack));
  // Two rows of column headers: the heads, and each column's sector
  // number (named with its head, as a cell's title names it).
  const corner = (shown) => `<span class="corner" role="columnheader" ` +
      `aria-label="${escaped(t('gridCylinder'))}">${shown}</span>`;
  const headRow = ['<div class="headRow" role="row" aria-rowindex="1">' + corner('')];
  const numberRow = ['<div class="numberRow" role="row" aria-rowindex="2">' + corner('C')];
  for (let h = 0; h < heads; ++h) {
    headRow.push(`<span class="head" role="columnheader" aria-colspan="${g.sectorsPerTrack}">H${h}</span>`);
    for (let k = 0; k < g.sectorsPerTrack; ++k) {
      const r = g.firstSector + k;
      numberRow.push(`<span class="number${k === 0 && h > 0 ? ' side' : ''}" role="columnheader" ` +
          `aria-label="H${h} R${r}">${r}</span>`);
    }
  }
  // Thousands of cells (2,880 on a 1.44 MB disk): written as one piece of
  // markup, which the browser builds far faster than element by element.
  const rows = [headRow.join('') + '</div>', numberRow.join('') + '</div>'];
  for (let c = 0; c < g.cylinders; ++c) {
    const cells = [`<div class="row" role="row" aria-rowindex="${c + 3}">` +
        `<span class="cylinder" role="rowheader">C${c}</span>`];
    for (let h = 0; h < heads; ++h) {
      const track = places.get(c + '/' + h);
      for (let k = 0; k < g.sectorsPerTrack; ++k) {
        const r = g.firstSector + k;
        const {state, what, sector, kind} = cellOf(track, tracks, r, g.layout === MZ_LAYOUT ? 0 : h);
        cells.push(`<span class="cell ${state}${k === 0 && h > 0 ? ' side' : ''}" role="gridcell" ` +
            `id="cell-${c}-${h}-${r}" aria-selected="false" ` +
            `title="${escaped(`C${c} H${h} R${r}: ${what}`)}" data-place="${c}/${h}/${r}"` +
            (kind ? ` data-mark="${kind}"` : '') + (sector ? ` data-id="${sector}"` : '') + '></span>');
      }
    }
    rows.push(cells.join('') + '</div>');
  }
  grid.innerHTML = rows.join('');
  const legend = element('div', undefined, 'legend');
  for (const state of CELL_STATES) {
    const item = element('span');
    item.appendChild(element('span', undefined, 'cell ' + state));
    item.appendChild(document.createTextNode(' ' + TEXTS[language].cellStates[state]));
    legend.appendChild(item);
  }
  // The marks' own colours, each named.
  const marks = element('div', undefined, 'markLegend');
  marks.appendChild(element('span', t('markLegendTitle')));
  for (const kind of MARK_KINDS) {
    const item = element('span');
    const swatch = element('span', undefined, 'swatch marked');
    swatch.dataset.mark = kind;
    item.append(swatch, document.createTextNode(' ' + TEXTS[language].markKinds[kind]));
    marks.appendChild(item);
  }
  const info = element('p', t('cellHelp'), 'cellInfo');
  info.id = 'cellInfo';
  info.setAttribute('aria-live', 'polite');
  // The chosen sector itself: its header, its use, its bytes.
  const sector = element('div', undefined, 'sector');
  sector.id = 'sectorView';
  sector.setAttribute('aria-live', 'polite');
  const head = element('p', undefined, 'sectorHead');
  head.id = 'sectorHead';
  const use = element('p', undefined, 'sectorUse');
  use.id = 'sectorUse';
  const dump = element('pre', undefined, 'content');
  dump.id = 'sectorDump';
  dump.hidden = true;
  sector.append(head, use, dump);
  // The cells' size, smaller or larger.
  const zoom = element('div', undefined, 'zoom');
  zoom.setAttribute('role', 'group');
  zoom.setAttribute('aria-label', t('zoomLabel'));
  const smaller = element('button', '−');
  const larger = element('button', '+');
  smaller.id = 'zoomOut';
  larger.id = 'zoomIn';
  smaller.setAttribute('aria-label', t('zoomOut'));
  larger.setAttribute('aria-label', t('zoomIn'));
  smaller.title = t('zoomOut');
  larger.title = t('zoomIn');
  const sizeShown = element('span', undefined, 'zoomSize');
  const resize = (step) => {
    cellZoom = Math.min(Math.max(cellZoom + step, 0), CELL_SIZES.length - 1);
    grid.style.setProperty('--cell', CELL_SIZES[cellZoom] + 'px');
    smaller.disabled = cellZoom === 0;
    larger.disabled = cellZoom === CELL_SIZES.length - 1;
    sizeShown.textContent = t('zoomSize', {px: CELL_SIZES[cellZoom]});
  };
  for (const b of [smaller, larger]) b.type = 'button';
  smaller.addEventListener('click', () => resize(-1));
  larger.addEventListener('click', () => resize(1));
  resize(0);
  zoom.append(element('span', t('zoomLabel')), smaller, larger, sizeShown);
  // The grid with what it says, and the sector beside it (below it when
  // the screen has no room).
  const scroller = element('div', undefined, 'gridScroll');
  scroller.appendChild(grid);
  const side = element('div', undefined, 'gridSide');
  side.append(zoom, scroller, info, legend, marks);
  const holder = element('div', undefined, 'picture');
  holder.append(side, sector);
  pointable(grid, info);
  return holder;
}

// What a cell is, told in the line below the grid: for the cell the pointer
// is over or a finger tapped (a phone shows no titles), and for the one the
// arrow keys move to once the grid has the focus. The cell stays chosen
// while the page is drawn again, in another language too.
function pointable(grid, info) {
  const rows = [...grid.querySelectorAll('.row')].map((row) => [...row.querySelectorAll('.cell')]);
  const choose = (cell) => {
    for (const other of grid.querySelectorAll('.cell.chosen')) {
      other.classList.remove('chosen');
      other.setAttribute('aria-selected', 'false');
    }
    cell.classList.add('chosen');
    cell.setAttribute('aria-selected', 'true');
    grid.setAttribute('aria-activedescendant', cell.id);
    current.place = cell.dataset.place;
    info.textContent = cell.title;
    showSector(cell);
  };
  const pointed = (event) => {
    if (event.target.classList.contains('cell')) choose(event.target);
  };
  grid.addEventListener('pointerover', pointed);
  grid.addEventListener('click', pointed);
  grid.tabIndex = 0;
  grid.addEventListener('focus', () => {
    const first = grid.querySelector('.cell');
    if (!grid.querySelector('.cell.chosen') && first) choose(first);
  });
  const moves = {ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0]};
  grid.addEventListener('keydown', (event) => {
    const move = moves[event.key];
    const chosen = grid.querySelector('.cell.chosen');
    if (!move || !chosen) return;
    event.preventDefault();
    const row = rows.findIndex((r) => r.includes(chosen));
    const column = rows[row].indexOf(chosen);
    const to = Math.min(Math.max(row + move[0], 0), rows.length - 1);
    const cell = rows[to][Math.min(Math.max(column + move[1], 0), rows[to].length - 1)];
    choose(cell);
    cell.scrollIntoView({block: 'nearest', inline: 'nearest'});
  });
  const again = current.place && grid.querySelector(`[data-place="${current.place}"]`);
  if (again) choose(again);
}

// Text as it may stand in markup, in an attribute too.
function escaped(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// What one sector's cell shows: its state and, in words, why. A track at
// another's offset shows that one's sectors, as d88info's map does; the
// sectors a track lost to the end of the file are lost, not missing.
function cellOf(track, tracks, r, idHead) {
  const words = TEXTS[language].cellStates;
  if (!track) return {state: 'absent', what: words.absent};
  if (track.state === 'past the end of the file') return {state: 'lost', what: words.lost};
  if (track.state === 'outside the disk') return {state: 'outside', what: words.outside};
  const data = track.state === 'same as' ? tracks.get(track.sameAs) : track;
  if (!data || data.state !== 'read') return {state: 'absent', what: words.absent};
  const also = data === track ? '' : t('comma') + t('sameAs', {track: data.index});
  const s = (data.sectors || []).find((x) => x.r === r);
  if (!s) {
    const lost = data.end === 'end of file';
    return {state: lost ? 'lost' : 'missing', what: (lost ? words.lost : words.missing) + also};
  }
  const size = 128 << Math.min(s.n, 7);
  // The sector's own ID and its track, for its dump.
  const sector = `${s.c}/${s.h}/${s.r}/${data.index}`;
  const id = `N${s.n}` + t('comma') + `${number(s.dataSize)} ${t('byteUnit')}`;
  const marks = marksOf(s);
  if (s.status !== 0 || s.deleted) {
    // A CRC error (of the ID or the data) before a deleted mark: the
    // bytes may be wrong, not merely set aside.
    const kind = s.status === 0xA0 || s.status === 0xB0 ? 'crc' : s.status === 0 ? 'deleted' : 'other';
    return {state: 'marked', what: id + t('comma') + marks + also, sector, kind};
  }
  if (s.dataSize < size) return {state: 'short', what: id + t('comma') + words.short + also, sector};
  if (s.c !== track.cylinder || s.h !== idHead) {
    return {state: 'foreign', what: id + t('comma') + t('foreignId', s) + also, sector};
  }
  if (s.fm) return {state: 'fm', what: id + t('comma') + 'FM' + also, sector};
  return {state: 'ok', what: id + also, sector};
}

function show() {
  const {report, name} = current;
  document.getElementById('image').hidden = false;
  document.getElementById('summary').textContent =
      t('summary', {name, size: report.size, disks: report.disks.length});
  // Another container than D88, read into D88 disks: which, as d88info says.
  const readFrom = document.getElementById('readFrom');
  const said = [];
  if (report.readFrom && report.readFrom !== 'd88') {
    said.push(t('readFrom', {what: TEXTS[language].containers[report.readFrom] || report.readFrom}));
  }
  if (report.comment) said.push(t('commentLeft', {comment: report.comment}));
  readFrom.hidden = said.length === 0;
  readFrom.textContent = said.join('\n');
  const disks = document.getElementById('disks');
  disks.replaceChildren();
  for (const d of report.disks) {
    const b = element('button', t('disk', {n: diskNo(d.index)}) + ': ' + (d.name || t('unnamed')));
    b.type = 'button';
    b.setAttribute('aria-pressed', String(d.index === current.disk));
    b.addEventListener('click', () => {
      current.disk = d.index;
      current.view = null;
      resetEdit();
      show();
    });
    disks.appendChild(b);
  }
  showDisk();

  const body = document.querySelector('#plan tbody');
  body.replaceChildren();
  for (const p of report.plan || []) {
    const row = element('tr');
    row.appendChild(element('td', p.file));
    row.appendChild(element('td', number(p.length)));
    let text = p.result === 'whole' ? t('whole')
        : p.result === 'short' ? t('short', {read: p.read, why: reason(p.reason)})
            : t('notCut', {why: reason(p.reason)});
    if (p.markedSectors.length > 0) {
      const marks = p.markedSectors.map(mark);
      if (p.marksOmitted > 0) marks.push(t('moreMarks', {n: p.marksOmitted}));
      text += t('marks', {marks: marks.join(t('comma'))});
    }
    row.appendChild(element('td', text, p.result.replace(' ', '')));
    body.appendChild(row);
  }
  // A file that does not look like a D88 image is said to be one, and
  // offers nothing to cut or convert.
  const verdict = notD88(report);
  const verdictLine = document.getElementById('verdict');
  verdictLine.hidden = !verdict;
  verdictLine.textContent = verdict ? t('notD88', {why: verdict}) : '';
  const none = !!verdict || report.disks.length === 0;
  const chosen = report.disks.find((d) => d.index === current.disk);
  convertState(report, none, chosen);
  showFiles(verdict ? null : chosen);
  drawView();

  const notes = document.getElementById('notes');
  notes.replaceChildren();
  const all = [];
  let omitted = report.notesOmitted;
  for (const d of report.disks) {
    all.push(...notesOf(d.notes || [], d.noteCodes));
    omitted += d.notesOmitted || 0;
  }
  all.push(...notesOf(report.notes, report.noteCodes));
  if (report.disks.length === 0) all.unshift(t('noDisk'));
  for (const note of all) notes.appendChild(element('li', note));
  if (omitted > 0) notes.appendChild(element('li', t('moreNotes', {n: omitted})));
  if (all.length === 0) notes.appendChild(element('li', t('noneNotes')));
}

// Why a report does not look like a D88 image, or '' when it does: no
// track of any disk holds a sector, or the media byte is none a disk has
// and hardly a track holds one.
function notD88(report) {
  const first = report.disks[0];
  // A known format by its first bytes, whatever its bytes read as.
  if (report.container) {
    const what = TEXTS[language].containers[report.container] || report.container;
    return t('notD88Container', {what});
  }
  if (!first || !first.headerRead) return '';
  // Sector headers that mostly fit no track.
  const implausible = first.implausible &&
      first.noteCodes.find((n) => n.code === 'implausibleHeaders');
  if (implausible) return t('notD88Headers', implausible);
  const reasons = [];
  const tracks = report.disks.reduce((n, d) => n + (d.headerRead ? d.geometry.tracks : 0), 0);
  const mediaKnown = first.media in MEDIA_NAMES;
  if (tracks > 0 && (mediaKnown || first.geometry.tracks >= 4)) return '';
  if (!mediaKnown) reasons.push(t('notD88Media', {media: hex(first.media)}));
  if (tracks === 0) reasons.push(t('notD88Tracks'));
  return reasons.join(t('comma'));
}

