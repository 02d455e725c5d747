// The disk's own files: the list, a file seen as its listing, text or hex
// dump, a sector's bytes, and the files extracted as d88fs gets them.
'use strict';

// The words of a file's type, as its file system names it ("bin",
// "basic/ascii", "dir"), in the page's language; a type the page does not
// know as the file system names it.
function typeName(fsName, type) {
  const words = TEXTS[language].fsTypes[fsName] || {};
  return words[type] || type;
}

const address = (value) => '0x' + value.toString(16).toUpperCase().padStart(4, '0');

// The disk's own files, as d88info's report lists them: a folder's files
// after it, one deeper, drawn as a tree whose folders fold (the folded ones
// kept while the same disk is shown).
function showFiles(d) {
  const table = document.getElementById('fsFiles');
  const body = table.querySelector('tbody');
  body.replaceChildren();
  const fs = d && d.fileSystem;
  document.getElementById('fsLine').textContent = fs ?
    t('fsFound', {fs: FS_NAMES[fs.name] || fs.name, n: fs.files.length + fs.filesOmitted}) : t('fsNone');
  table.hidden = !fs;
  showEdit();
  document.getElementById('viewHelp').hidden = !fs;
  document.getElementById('files-zip').disabled = !fs || fs.files.every((f) => f.folder);
  // What d88fs names of it, below the line, and each file it names marked.
  let problems = document.getElementById('fsProblems');
  if (!problems) {
    problems = element('ul', undefined, 'bad');
    problems.id = 'fsProblems';
    document.getElementById('fsLine').after(problems);
  }
  problems.replaceChildren();
  if (!fs) return;
  for (const p of fs.problems || []) problems.appendChild(element('li', fsProblem(p)));
  if (fs.problemsOmitted > 0) problems.appendChild(element('li', t('moreFix', {n: fs.problemsOmitted})));
  const unsound = new Set((fs.problems || []).map((p) => p.path).filter((p) => p));
  if (!current.folded || current.folded.disk !== current.disk) current.folded = {disk: current.disk, rows: new Set()};
  // Only the columns the file system fills.
  // Only the columns the file system fills: a folder's date, but no
  // addresses of a folder.
  const has = (key, folders) => fs.files.some((f) => (folders || !f.folder) && f[key] !== undefined && f[key] !== null);
  table.classList.toggle('noAddresses', !has('load') && !has('exec'));
  table.classList.toggle('noDates', !has('date', true));
  const parents = [];  // the folder rows above the row being drawn, by depth
  fs.files.forEach((f, index) => {
    const depth = Math.min(f.depth || 0, parents.length);
    parents.length = depth;
    const parent = parents[depth - 1];
    const row = element('tr');
    row.tabIndex = 0;
    row.dataset.index = String(index);
    row.dataset.path = f.path;
    row.setAttribute('aria-level', String(depth + 1));
    if (parent) row.dataset.parent = parent.dataset.index;
    const bad = unsound.has(f.path);
    // Below a folder, its own name; the whole path says where it is.
    const shown = parent && f.path.startsWith(parent.dataset.path + '/') ?
      f.path.slice(parent.dataset.path.length + 1) : f.path;
    const name = element('td', undefined, 'name');
    name.style.paddingInlineStart = (0.5 + 1.25 * depth) + 'rem';
    if (f.folder) {
      row.dataset.folder = 'true';
      row.setAttribute('aria-expanded', String(!current.folded.rows.has(index)));
      name.textContent = shown + '/';
      name.title = t('folderToggle', {path: f.path});
    } else {
      // The row chooses it, by click, Enter or Space; the button shows it
      // is a thing to choose.
      const b = element('button', shown, 'fileName');
      b.type = 'button';
      b.tabIndex = -1;
      b.dataset.path = f.path;
      b.title = t('viewFile', {path: f.path});
      b.setAttribute('aria-pressed', String(!!current.view && current.view.path === f.path));
      name.appendChild(b);
    }
    row.appendChild(name);
    row.appendChild(element('td', typeName(fs.name, f.type) + (bad ? t('comma') + t('fsUnsound') : ''), 'type'));
    row.appendChild(element('td', f.folder ? '' : number(f.size), 'size'));
    const kept = (value) => !f.folder && value !== undefined && value !== null;
    row.appendChild(element('td', kept(f.load) ? address(f.load) : '', 'addresses'));
    row.appendChild(element('td', kept(f.exec) ? address(f.exec) : '', 'addresses'));
    row.appendChild(element('td', f.date || '', 'date'));
    const get = element('td', undefined, 'get');
    if (!f.folder) {
      const b = element('button', t('fileGet'), 'fileGet');
      b.type = 'button';
      b.setAttribute('aria-label', t('fileGetLabel', {path: f.path}));
      b.title = t('fileGetLabel', {path: f.path});
      b.addEventListener('click', (event) => {
        event.stopPropagation();
        fileAlone(index, f.path);
      });
      get.appendChild(b);
    }
    row.appendChild(get);
    if (bad) row.className = 'bad';
    body.appendChild(row);
    if (f.folder) parents.push(row);
  });
  foldRows(body);
}

// Hides the rows below each folded folder.
function foldRows(body) {
  const rows = [...body.rows];
  const byIndex = new Map(rows.map((r) => [r.dataset.index, r]));
  for (const row of rows) {
    let hidden = false;
    for (let up = byIndex.get(row.dataset.parent); up && !hidden; up = byIndex.get(up.dataset.parent)) {
      hidden = up.getAttribute('aria-expanded') === 'false';
    }
    row.hidden = hidden;
  }
  addRowButtons();
}

function setFolded(row, folded) {
  if (!row.dataset.folder || (row.getAttribute('aria-expanded') === 'false') === folded) return;
  row.setAttribute('aria-expanded', String(!folded));
  const index = Number(row.dataset.index);
  if (folded) current.folded.rows.add(index);
  else current.folded.rows.delete(index);
  foldRows(row.parentElement);
}

// A row chosen: a folder folds or unfolds, a file is shown.
function chooseRow(row) {
  if (row.dataset.folder) setFolded(row, row.getAttribute('aria-expanded') === 'true');
  else viewFile(row.dataset.path);
}

// The list by keyboard: Up and Down (Home, End) from row to row, Right
// unfolds a folder or goes into it, Left folds it or goes up to the
// folder, Enter or Space chooses.
function rowKey(event) {
  const row = event.target;
  if (!(row instanceof HTMLTableRowElement)) return;
  const rows = [...row.parentElement.rows].filter((r) => !r.hidden);
  const at = rows.indexOf(row);
  let to = null;
  const open = row.getAttribute('aria-expanded');
  switch (event.key) {
    case 'ArrowDown': to = rows[at + 1]; break;
    case 'ArrowUp': to = rows[at - 1]; break;
    case 'Home': to = rows[0]; break;
    case 'End': to = rows[rows.length - 1]; break;
    case 'ArrowRight':
      if (open === 'false') setFolded(row, false);
      else if (open === 'true' && rows[at + 1] && rows[at + 1].dataset.parent === row.dataset.index) to = rows[at + 1];
      break;
    case 'ArrowLeft':
      if (open === 'true') setFolded(row, true);
      else to = rows.find((r) => r.dataset.index === row.dataset.parent);
      break;
    case 'Enter': case ' ': chooseRow(row); break;
    default: return;
  }
  event.preventDefault();
  if (to) to.focus();
}

function rowClick(event) {
  const row = event.target.closest('tr');
  if (row && row.parentElement === event.currentTarget) chooseRow(row);
}

// One file of the list on its own, as d88fs get writes it when asked for
// it alone: its name, its bytes.
function fileAlone(index, path) {
  fresh('/work/one');
  const r = JSON.parse(call('d88_file', ['string', 'number', 'number', 'string'],
      ['/work/image.d88', current.disk, index, '/work/one']));
  showLog('filesLog', () => {
    if (!r.name) return {lines: [t('fileUnread', {path, why: r.why})], bad: true};
    const lines = r.sound ? [] : [t('filesFaulty', {path: r.path})];
    lines.push(t('fileDone', {name: r.name, bytes: r.bytes}));
    return {lines, bad: r.status !== 0};
  });
  if (!r.name) return;
  const bytes = module.FS.readFile('/work/one/' + r.name);
  module.FS.unlink('/work/one/' + r.name);
  download(r.name, bytes);
}

// The file named path of the chosen disk as d88fs cat --json shows it, in
// mode ("auto", "hex", ...).
function catOf(path, mode) {
  return JSON.parse(call('d88_cat', ['string', 'number', 'string', 'string'],
      ['/work/image.d88', current.disk, path, mode]));
}

// A file chosen in the list: its listing or its text where it is one, else
// its hex dump; the switch turns from one to the other.
function viewFile(path) {
  const shown = catOf(path, 'auto');
  current.view = {path, shown, dump: null, hex: !shown.shownAs || shown.shownAs === 'none'};
  drawView();
  document.getElementById('viewer').scrollIntoView({block: 'nearest'});
}

function switchView(hex) {
  if (!current || !current.view || current.view.hex === hex) return;
  current.view.hex = hex;
  drawView();
}

// A fault of the file's chain, worded from its code.
function chainFault(p) {
  const words = TEXTS[language].chainFaults;
  const where = p.sector !== undefined ? (language === 'ja' ? `セクタ ${p.sector}` : `sector ${p.sector}`) :
    `C${p.c} H${p.h} R${p.r}`;
  return fill(words[p.code] || words.other, {...p, cluster: clusterOf(p), where});
}

// What is said of the file shown: its chain's faults, where its listing
// stops, a protected save, bytes that are not text.
function viewProblems(r, hex) {
  const lines = [];
  for (const p of r.problems || []) {
    if (p.code === 'protectedSave') lines.push(t('protectedSave'));
    else if (p.code === 'notText') lines.push(t('notText', {type: typeName(r.fileSystem, r.type)}));
    else if (p.path !== undefined) lines.push(chainFault(p));
    else if (!hex) {
      const what = TEXTS[language].listingCodes[p.code] || p.code;
      lines.push(t('listingStops', {what, offset: p.offset}));
    }
  }
  return lines;
}

function drawView() {
  const viewer = document.getElementById('viewer');
  const v = current && current.view;
  viewer.hidden = !v;
  for (const b of document.querySelectorAll('#fsFiles button.fileName')) {
    b.setAttribute('aria-pressed', String(!!v && b.dataset.path === v.path));
  }
  if (!v) return;
  const r = v.shown;
  const title = document.getElementById('viewTitle');
  const log = document.getElementById('viewLog');
  const text = document.getElementById('viewText');
  const shownButton = document.getElementById('viewShown');
  const hexButton = document.getElementById('viewAsHex');
  if (!r.shownAs) {
    const words = r.reason && TEXTS[language].viewRefused[r.reason.code];
    title.textContent = t('viewUnread', {path: v.path, why: words || r.why});
    log.textContent = '';
    text.textContent = '';
    shownButton.disabled = hexButton.disabled = true;
    return;
  }
  if (v.hex && !v.dump) v.dump = catOf(v.path, 'hex');
  const what = r.shownAs === 'basic' ? t('viewBasic', {dialect: DIALECT_NAMES[r.dialect] || r.dialect}) :
    r.shownAs === 'text' ? t('viewText') : t('viewNone');
  title.textContent = t('viewTitle', {path: r.path, bytes: r.size, what});
  shownButton.textContent = t(r.shownAs === 'basic' ? 'viewListing' : 'viewAsText');
  shownButton.disabled = r.shownAs === 'none';
  hexButton.disabled = false;
  shownButton.setAttribute('aria-pressed', String(!v.hex));
  hexButton.setAttribute('aria-pressed', String(v.hex));
  const problems = viewProblems(r, v.hex);
  log.textContent = problems.join('\n');
  log.className = 'log' + (problems.length > 0 ? ' bad' : '');
  const lines = v.hex ? v.dump.dump || [] : r.lines || [];
  text.textContent = lines.length > 0 ? lines.join('\n') : t('viewEmpty');
  text.classList.toggle('empty', lines.length === 0);
}

// The sector of a cell of the picture, as d88info --sector shows it: its
// header, what the file system uses it for, its bytes as a hex dump.
function showSector(cell) {
  // The cell's own picture, which may not be on the page yet.
  const picture = cell.closest('.picture');
  const head = picture && picture.querySelector('.sectorHead');
  const use = picture && picture.querySelector('.sectorUse');
  const dump = picture && picture.querySelector('pre');
  if (!head) return;
  head.textContent = use.textContent = dump.textContent = '';
  dump.hidden = true;
  if (!cell.dataset.id) return;
  const [c, h, r, track] = cell.dataset.id.split('/').map(Number);
  const result = JSON.parse(call('d88_sector', ['string', 'number', 'number', 'number', 'number'],
      ['/work/image.d88', current.disk, c, h, r]));
  const sectors = result.sectors || [];
  const s = sectors.find((x) => x.track === track) || sectors[0];
  if (!s) return;
  const marks = marksOf({density: s.fm ? 0x40 : 0, deleted: s.deleted, status: s.status});
  const lines = [t('sectorHead', {...s, bytes: s.dataSize, marks: marks || t('noMarks')})];
  if (s.read < s.dataSize) lines.push(t('sectorPart', {read: s.read, bytes: s.dataSize}));
  if (sectors.length + result.omitted > 1) {
    lines.push(t('sectorCopiesOfId', {n: sectors.length + result.omitted, track: s.track}));
  }
  head.textContent = lines.join('\n');
  if (result.fileSystem) {
    const fs = FS_NAMES[result.fileSystem] || result.fileSystem;
    const words = TEXTS[language].sectorUses;
    const uses = s.uses.map((u) => fill(words[u.use === 'directory' && u.path ? 'folder' : u.use] || u.use, u));
    use.textContent = uses.length > 0 ? t('sectorUse', {fs, uses: uses.join(t('join'))}) : t('sectorUnused', {fs});
  }
  dump.textContent = s.dump.join('\n');
  dump.hidden = s.dump.length === 0;
}

// Empties folder, making it if need be, the folders in it too.
function wipe(folder) {
  const {FS} = module;
  let names;
  try {
    names = FS.readdir(folder);
  } catch (e) {
    FS.mkdir(folder);
    return;
  }
  for (const name of names) {
    if (name === '.' || name === '..') continue;
    const path = folder + '/' + name;
    if (FS.isDir(FS.stat(path).mode)) {
      wipe(path);
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  }
}

// Every file of the chosen disk's file system, as d88fs get --all writes
// them, as one zip and each on its own.
function diskFiles() {
  wipe('/work/files');
  const result = JSON.parse(call('d88_files', ['string', 'number', 'string'],
      ['/work/image.d88', current.disk, '/work/files']));
  const zip = outName('-files.zip');
  const links = document.getElementById('fsLinks');
  links.replaceChildren();
  showLog('filesLog', () => {
    if (!result.files) return {lines: [t('fsNone')], bad: true};
    const lines = result.files.filter((f) => !f.sound).map((f) => t('filesFaulty', {path: f.path}));
    lines.push(t('filesDone', {name: zip, n: result.files.length}));
    return {lines, bad: result.status !== 0};
  });
  if (!result.files) return;
  const files = {};
  for (const f of result.files) {
    const bytes = module.FS.readFile('/work/files/' + f.host);
    files[f.host] = bytes;
    const a = element('a', f.host);
    a.href = '#';
    a.addEventListener('click', (event) => {
      event.preventDefault();
      download(f.host.split('/').pop(), bytes);
    });
    links.appendChild(a);
  }
  download(zip, zipOf(files));
}

function fresh(folder) {
  const {FS} = module;
  try {
    for (const name of FS.readdir(folder)) {
      if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
    }
  } catch (e) {
    FS.mkdir(folder);
  }
}

