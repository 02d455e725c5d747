// The page: reads a dropped or chosen image into the WebAssembly module's
// in-memory file system and shows, cuts and converts it with the tools'
// own code (d88.js). Nothing is sent anywhere.
'use strict';

// This script opens the image and starts the page; it is loaded last.

// An HFE file (of either version) is known by its first eight bytes.
function isHfe(bytes) {
  const head = String.fromCharCode(...bytes.subarray(0, 8));
  return head === 'HXCPICFE' || head === 'HXCHFEV3';
}

// An HFE file read back into a D88 disk, as d88conv d88 reads one: the page
// shows that disk, with what the reading left out, and offers it as a file.
function fromHfe(name, bytes) {
  module.FS.writeFile('/work/image.hfe', bytes);
  const result = JSON.parse(call('d88_from_hfe', ['string', 'string'], ['/work/image.hfe', '/work/hfe.d88']));
  if (result.status !== 0) {
    const words = result.reason && TEXTS[language].hfeRefused[result.reason.code];
    setStatus(t('hfeUnread', {name, why: words || result.why}), true);
    return;
  }
  const d88 = stem(name) + '.d88';
  openBytes(d88, module.FS.readFile('/work/hfe.d88'));
  if (!current) return;
  // What d88conv d88 reads again, with a name given, is the HFE file.
  current.hfe = true;
  current.source = '/work/image.hfe';
  current.file = name;
  show();
  document.getElementById('fromHfe').hidden = false;
  showLog('fromHfeLog', () => {
    return {lines: [...hfeLines(result.notes), t('hfeRead', {name, d88, ...result})]};
  });
}

// Shows the image of bytes, named name, with disk chosen.
function openBytes(name, bytes, disk = 0) {
  if (isHfe(bytes)) {
    fromHfe(name, bytes);
    return;
  }
  module.FS.writeFile('/work/image.d88', bytes);
  // A flat image (ベタ) of a standard size is read as d88conv d88 reads it,
  // by the geometry its size gives, into the D88 disk the page shows.
  const flat = JSON.parse(call('d88_flat', ['string'], ['/work/image.d88'])).flat;
  let source = '/work/image.d88';
  if (flat) {
    source = '/work/image.flat';
    module.FS.rename('/work/image.d88', source);
    const made = JSON.parse(call('d88_to_d88', ['string', 'string', 'string', 'string', 'number', 'string'],
        [source, '', '', '', 0, '/work/image.d88']));
    if (made.status !== 0) {
      setStatus(t('notImage', {name}), true);
      return;
    }
  }
  const json = call('d88_open', ['string'], ['/work/image.d88']);
  if (json === 'null') {
    setStatus(t('notImage', {name}), true);
    return;
  }
  const report = JSON.parse(json);
  // The module names the file by its place in memory; the page by its own.
  const chosen = report.disks.some((d) => d.index === disk) ? disk : 0;
  current = {name, report, disk: report.disks.length > 0 ? chosen : -1, file: name, source, flat};
  document.getElementById('fixDisk').checked = report.disks.length > 1;
  document.getElementById('nowShown').hidden = true;
  document.getElementById('cutLog').textContent = '';
  for (const id of ['convertLog', 'fixLog', 'setLog', 'filesLog', 'fromHfeLog', 'editLog']) clearLog(id);
  document.getElementById('fromHfe').hidden = true;
  document.getElementById('fsLinks').replaceChildren();
  document.getElementById('files').replaceChildren();
  setStatus('');
  resetEdit();
  show();
}

let pending = null;  // files chosen before the module was ready

function start() {
  applyTexts();
  document.getElementById('language').addEventListener('click', () => {
    language = language === 'ja' ? 'en' : 'ja';
    applyTexts();
  });
  const drop = document.getElementById('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const files = [...event.dataTransfer.files];
    if (files.length > 0) openFiles(files);
  });
  document.getElementById('file').addEventListener('change', (event) => {
    const files = [...event.target.files];
    if (files.length > 0) openFiles(files);
    // The same file chosen again is read again.
    event.target.value = '';
  });
  document.getElementById('cut').addEventListener('click', cut);
  document.getElementById('raw').addEventListener('click', raw);
  document.getElementById('split').addEventListener('click', split);
  document.getElementById('hfe').addEventListener('click', hfe);
  document.getElementById('d88').addEventListener('click', toD88);
  for (const id of WRITERS) document.getElementById(id).addEventListener('click', () => writeContainer(id));
  document.getElementById('files-zip').addEventListener('click', diskFiles);
  document.getElementById('join').addEventListener('click', join);
  const fileRows = document.querySelector('#fsFiles tbody');
  fileRows.addEventListener('click', rowClick);
  fileRows.addEventListener('keydown', rowKey);
  document.getElementById('viewShown').addEventListener('click', () => switchView(false));
  document.getElementById('viewAsHex').addEventListener('click', () => switchView(true));
  document.getElementById('sample').addEventListener('click', sample);
  document.getElementById('fix').addEventListener('click', fix);
  document.getElementById('set').addEventListener('click', set);
  document.getElementById('new').addEventListener('click', newDisk);
  document.getElementById('blankFs').addEventListener('change', blankForms);
  startEdit();
  document.getElementById('hfeD88').addEventListener('click',
      () => download(current.name, module.FS.readFile('/work/image.d88')));
  // The tools' own printing is not the page's: every call answers in JSON.
  D88Module({print: () => {}, printErr: () => {}}).then((loaded) => {
    module = loaded;
    module.FS.mkdir('/work');
    document.getElementById('new').disabled = false;
    blankForms();
    document.getElementById('sample').disabled = false;
    document.body.dataset.ready = 'true';
    if (pending) openFiles(pending);
    pending = null;
  });
}

start();
