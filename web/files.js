// The disk's own files: the list, a file seen as its listing, text or hex
// dump, a sector's bytes, and the files extracted as d88fs gets them.
'use strict';

// The disk's own files, as d88info's report lists them.
function showFiles(d) {
  const body = document.querySelector('#fsFiles tbody');
  body.replaceChildren();
  const fs = d && d.fileSystem;
  document.getElementById('fsLine').textContent = fs ?
    t('fsFound', {fs: FS_NAMES[fs.name] || fs.name, n: fs.files.length + fs.filesOmitted}) : t('fsNone');
  document.getElementById('fsFiles').hidden = !fs;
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
  for (const f of fs.files) {
    const row = element('tr');
    const bad = unsound.has(f.path);
    const name = element('td');
    if (f.folder) {
      name.textContent = f.path + '/';
    } else {
      const b = element('button', f.path, 'fileName');
      b.type = 'button';
      b.title = t('viewFile', {path: f.path});
      b.setAttribute('aria-pressed', String(!!current.view && current.view.path === f.path));
      b.addEventListener('click', () => viewFile(f.path));
      name.appendChild(b);
    }
    row.appendChild(name);
    row.appendChild(element('td', f.type + (bad ? t('comma') + t('fsUnsound') : '')));
    row.appendChild(element('td', f.folder ? '' : String(f.size)));
    if (bad) row.className = 'bad';
    body.appendChild(row);
  }
  addRowButtons();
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
    else if (p.code === 'notText') lines.push(t('notText', {type: r.type}));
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
    b.setAttribute('aria-pressed', String(!!v && b.textContent === v.path));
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

