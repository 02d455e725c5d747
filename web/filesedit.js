// Writing into the disk's own file system, as d88fs put, rm and mkdir do:
// host files dropped onto the list (or chosen) put onto the chosen disk, a
// file deleted from its row, a folder made. Each change is made by the
// module on the image's bytes (fs/Change.h) and gives the whole image in
// its own container, which the page then shows and offers as a download.
'use strict';

// The types put offers on each file system, as d88fs put --type takes
// them; "" is put's own choice (a text file as text, another as binary).
const PUT_TYPES = {
  n88: ['ascii', 'basic', 'machine'],
  hubasic: ['asc', 'bas', 'bin'],
  fbasic: ['basic/binary', 'basic/ascii', 'data/ascii', 'data/binary', 'machine/binary'],
  fat12: ['archive', 'readonly', 'hidden', 'system'],
};
// Where load and exec addresses are kept, and where folders are.
const PUT_ADDRESSES = new Set(['hubasic', 'fbasic']);
const FOLDERS = new Set(['hubasic', 'fat12']);

// The chosen disk's file system as d88info's report names it, or null.
function editedFs() {
  const d = current && current.report.disks.find((disk) => disk.index === current.disk);
  const fs = d && d.fileSystem;
  return fs && PUT_TYPES[fs.name] ? fs.name : null;
}

// The controls of writing, for the file system of the disk shown.
function showEdit() {
  const fs = editedFs();
  const edit = document.getElementById('fsEdit');
  edit.hidden = !fs;
  if (!fs) return;
  const type = document.getElementById('putType');
  const chosen = type.dataset.fs === fs ? type.value : '';
  type.replaceChildren();
  const own = element('option', t('putTypeDefault'));
  own.value = '';
  type.appendChild(own);
  for (const name of PUT_TYPES[fs]) {
    const o = element('option', name);
    o.value = name;
    type.appendChild(o);
  }
  type.value = chosen;
  type.dataset.fs = fs;
  for (const id of ['putLoadLabel', 'putExecLabel']) document.getElementById(id).hidden = !PUT_ADDRESSES.has(fs);
  document.getElementById('mkdirGroup').hidden = !FOLDERS.has(fs);
}


// A date as the module takes it, in local time: "Y M D h m s".
function clock(date) {
  return [date.getFullYear(), date.getMonth() + 1, date.getDate(),
    date.getHours(), date.getMinutes(), date.getSeconds()].join(' ');
}

// An address as --load and --exec take it: decimal or 0x hex, to 0xFFFF;
// -1 for none, NaN for one that is not an address.
function addressOf(id) {
  const text = document.getElementById(id).value.trim();
  if (text === '') return -1;
  const value = /^0x[0-9a-f]{1,4}$/i.test(text) ? parseInt(text.slice(2), 16) :
    /^[0-9]{1,5}$/.test(text) ? Number(text) : NaN;
  return value <= 0xFFFF ? value : NaN;
}

// A fault that makes the file system unsound, worded from its code: the
// chain faults as the file panel words them, the tables' and folders' own.
function unsoundFault(p) {
  const words = TEXTS[language].unsoundFaults[p.code];
  return words ? (p.path ? p.path + ': ' : '') + fill(words, {...p, cluster: clusterOf(p)}) :
    (p.path ? p.path + ': ' : '') + chainFault(p);
}

// A refusal of the module worded from its code.
function editRefusal(result) {
  const r = result.reason || {};
  const words = TEXTS[language].editRefused;
  const fs = FS_NAMES[r.fileSystem] || r.fileSystem || '';
  const part = TEXTS[language].nameParts[r.part] || '';
  const values = {...r, fs, part, disk: diskNo(current.disk), container: (r.container || '').toUpperCase(),
    nameRule: (TEXTS[language].nameRules[r.fileSystem] || '')};
  const lines = (r.unsound || []).map(unsoundFault);
  const template = words[r.code] || words.other;
  lines.push(fill(template, {...values, why: result.why}));
  return lines;
}

// Runs a change: the module writes the changed image to /work/edited, the
// page shows it in the image's place and offers it.
function change(run, done) {
  const disk = current.disk;
  const result = JSON.parse(run('/work/edited'));
  if (result.status !== 0) {
    showLog('editLog', () => ({lines: editRefusal(result), bad: true}));
    return;
  }
  const name = editedName(current.name);
  const bytes = module.FS.readFile('/work/edited');
  openBytes(name, bytes, disk);
  const forced = (result.unsound || []).map(unsoundFault);
  showLog('editLog', () => ({lines: [...forced, ...done(), t('editShown', {name})]}));
  download(name, bytes);
}

// Host files put onto the chosen disk, in one change: all or none.
async function putFiles(files) {
  if (!current || !editedFs() || files.length === 0) return;
  const load = addressOf('putLoad');
  const exec = addressOf('putExec');
  if (Number.isNaN(load) || Number.isNaN(exec)) {
    showLog('editLog', () => ({lines: [t('putBadAddress')], bad: true}));
    return;
  }
  const lines = [];
  const list = [...files];
  wipe('/work/put');
  for (let i = 0; i < list.length; ++i) {
    let bytes;
    try {
      bytes = new Uint8Array(await list[i].arrayBuffer());
    } catch (e) {
      showLog('editLog', () => ({lines: [t('readFailed', {name: list[i].name})], bad: true}));
      return;
    }
    module.FS.writeFile('/work/put/' + i, bytes);
    lines.push('/work/put/' + i + '\t' + list[i].name + '\t' + clock(new Date(list[i].lastModified)));
  }
  const type = document.getElementById('putType').value;
  const force = document.getElementById('putForce').checked ? 1 : 0;
  change((out) => call('d88_put', ['string', 'number', 'string', 'string', 'number', 'number', 'number', 'string'],
      ['/work/image.d88', current.disk, lines.join('\n'), type, load, exec, force, out]),
  () => list.map((f) => t('putDone', {name: f.name, bytes: f.size})));
}

function removeFile(path) {
  const force = document.getElementById('putForce').checked ? 1 : 0;
  change((out) => call('d88_rm', ['string', 'number', 'string', 'number', 'string'],
      ['/work/image.d88', current.disk, path, force, out]), () => [t('rmDone', {name: path})]);
}

function makeFolder() {
  const name = document.getElementById('mkdirName').value.trim();
  if (name === '') return;
  const force = document.getElementById('putForce').checked ? 1 : 0;
  change((out) => call('d88_mkdir', ['string', 'number', 'string', 'string', 'number', 'string'],
      ['/work/image.d88', current.disk, name, clock(new Date()), force, out]), () => [t('mkdirDone', {name})]);
}

// The delete buttons of the list's rows, after each row's download button,
// added once showFiles draws the list.
function addRowButtons() {
  const fs = editedFs();
  const d = current && current.report.disks.find((disk) => disk.index === current.disk);
  const files = (d && d.fileSystem && d.fileSystem.files) || [];
  if (!fs) return;
  for (const row of document.querySelectorAll('#fsFiles tbody tr')) {
    const f = files[Number(row.dataset.index)];
    const cell = row.querySelector('td.get');
    if (!f || !cell) continue;
    const b = element('button', t('rmButton'), 'rm');
    b.type = 'button';
    b.title = t('rmTitle', {path: f.path});
    b.setAttribute('aria-label', t('rmTitle', {path: f.path}));
    b.addEventListener('click', (event) => {
      // The row's own click opens the file.
      event.stopPropagation();
      removeFile(f.path);
    });
    cell.appendChild(b);
  }
}

function startEdit() {
  const list = document.getElementById('fsFiles');
  for (const target of [list, document.getElementById('putZone')]) {
    target.addEventListener('dragover', (event) => {
      event.preventDefault();
      list.classList.add('over');
    });
    target.addEventListener('dragleave', () => list.classList.remove('over'));
    target.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      list.classList.remove('over');
      putFiles(event.dataTransfer.files);
    });
  }
  document.getElementById('putChoose').addEventListener('click', () => document.getElementById('putFile').click());
  document.getElementById('putFile').addEventListener('change', (event) => {
    putFiles(event.target.files).then(() => {
      event.target.value = '';
    });
  });
  document.getElementById('mkdir').addEventListener('click', makeFolder);
}

// The blank disk's file systems and the forms each has, for the form list.
function blankForms() {
  if (!module) return;  // drawn again once the module is ready
  const fsName = document.getElementById('blankFs').value;
  const select = document.getElementById('blankForm');
  const chosen = select.value;
  const forms = fsName === '' ? ['2D', '2DD', '2HD', '2HD144', '1D', '1DD'] :
    JSON.parse(call('d88_writers', [], [])).find((w) => w.name === fsName).forms.map((f) => f.name);
  select.replaceChildren(...forms.map((f) => element('option', f)));
  if (forms.includes(chosen)) select.value = chosen;
  document.getElementById('blankUnformatted').disabled = fsName !== '';
}

// Why a blank disk was not made: its label, where a file system keeps one,
// else its D88 name.
function blankWhy(result, fsName) {
  const r = result.reason || {};
  if (r.code === 'nameTooLong') {
    return t('labelTooLong', {fs: FS_NAMES[fsName], value: r.value, limit: r.limit});
  }
  if (r.code === 'badLabel') return t('labelBad', {fs: FS_NAMES[fsName]});
  return nameWhy(result);
}
