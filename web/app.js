// The page: reads a dropped or chosen image into the WebAssembly module's
// in-memory file system and shows, cuts and converts it with the tools'
// own code (d88.js). Nothing is sent anywhere.
'use strict';

const TEXTS = {
  en: {
    title: 'D88 disk tools',
    lead: 'Open a D88 floppy-disk image to see what it holds, cut its files or convert it. ' +
      'Nothing leaves your computer: the page works offline.',
    drop: 'Drop a D88 image here, or choose one',
    plan: 'What d88cut cuts from the first disk',
    file: 'File', bytes: 'Bytes', result: 'Result',
    cut: 'Cut: all files as one zip',
    convert: 'Convert',
    raw: 'This disk as a raw image',
    split: 'One .d88 per disk (zip)',
    notes: 'Notes',
    footer: 'The same code as the d88cut, d88info and d88conv console tools, compiled to WebAssembly.',
    loading: 'Reading {name} ...',
    summary: '{name}: {size} bytes, {disks} disk(s)',
    notImage: '{name} cannot be read as an image.',
    noDisk: 'No disk: the file is shorter than a disk header (688 bytes).',
    disk: 'Disk {n}',
    unnamed: '(no name)',
    media: 'Media', layout: 'Layout', size: 'Size', protect: 'Write-protected',
    yes: 'yes', no: 'no',
    geometry: '{cylinders} cylinders, {heads} head(s), {sectors} sectors of {bytes} bytes',
    whole: 'whole',
    short: 'stops after {read} bytes: {why}; the rest is written as zeros',
    notCut: 'not cut: {why}',
    marks: ' (read as they are: {marks})',
    noneNotes: 'None.',
    moreNotes: '... and {n} more notes',
    cutDone: 'Cut {n} file(s).',
    cutNone: 'Nothing of the plan is on this disk: no file was cut.',
    rawDone: 'Wrote {name} ({geometry}).',
    splitDone: 'Wrote {n} file(s) into {name}.',
    refused: 'Not converted: {why}',
    moreSectors: '... and {n} more sectors',
    comma: ', ',
    language: '日本語',
  },
  ja: {
    title: 'D88 ディスクツール',
    lead: 'D88 フロッピーディスクイメージを開くと、中身の確認、ファイルの切り出し、変換ができます。' +
      'データはパソコンの外に出ません（オフラインで動きます）。',
    drop: 'D88 イメージをここにドロップするか、選んでください',
    plan: 'd88cut が最初のディスクから切り出すもの',
    file: 'ファイル', bytes: 'バイト', result: '結果',
    cut: '切り出し: 全ファイルを zip で',
    convert: '変換',
    raw: 'このディスクをベタイメージに',
    split: 'ディスクごとの .d88 (zip)',
    notes: '注意',
    footer: 'コンソール版 d88cut・d88info・d88conv と同じコードを WebAssembly にしたものです。',
    loading: '{name} を読んでいます…',
    summary: '{name}: {size} バイト、ディスク {disks} 枚',
    notImage: '{name} はイメージとして読めません。',
    noDisk: 'ディスクがありません（ファイルがディスクヘッダ 688 バイトより短い）。',
    disk: 'ディスク {n}',
    unnamed: '（名前なし）',
    media: 'メディア', layout: '構成', size: 'サイズ', protect: '書き込み禁止',
    yes: 'はい', no: 'いいえ',
    geometry: '{cylinders} シリンダ、{heads} ヘッド、{sectors} セクタ × {bytes} バイト',
    whole: '完全',
    short: '{read} バイトで途切れます: {why}。残りはゼロで埋めます',
    notCut: '切り出せません: {why}',
    marks: '（そのまま読むセクタ: {marks}）',
    noneNotes: 'ありません。',
    moreNotes: '…ほか {n} 件',
    cutDone: '{n} 個のファイルを切り出しました。',
    cutNone: 'このディスクには切り出す部分がありません。',
    rawDone: '{name} を作りました（{geometry}）。',
    splitDone: '{n} 個のファイルを {name} にまとめました。',
    refused: '変換できません: {why}',
    moreSectors: '…ほか {n} セクタ',
    comma: '、',
    language: 'English',
    layouts: {
      'double-sided': '両面',
      'single-sided': '片面',
      'double-sided, head 1 IDs with H0': '両面（裏面のセクタ ID は H0）',
    },
  },
};

// Lines of the conversion's report shown at most, as d88conv shows them.
const NOTES_SHOWN = 32;

// The tools' reasons, in Japanese; English stays as the tools say it.
const REASONS_JA = [
  [/^track (\d+) is absent$/, 'トラック $1 がありません'],
  [/^track (\d+) is unreadable$/, 'トラック $1 が読めません'],
  [/^track (\d+) lies past the end of the file$/, 'トラック $1 はファイルの終わりより後ろです'],
  [/^(C\d+ H\d+ R\d+ N\d+) not found on track (\d+)$/, 'トラック $2 に $1 がありません'],
  [/^(C\d+ H\d+ R\d+ N\d+) on track (\d+) holds no data$/, 'トラック $2 の $1 にデータがありません'],
  [/^(C\d+ H\d+ R\d+ N\d+) on track (\d+) holds only (\d+) bytes$/,
    'トラック $2 の $1 は $3 バイトしかありません'],
  [/^the file ends inside (C\d+ H\d+ R\d+ N\d+) on track (\d+)$/,
    'ファイルがトラック $2 の $1 の途中で終わっています'],
];

let language = (navigator.language || 'en').toLowerCase().startsWith('ja') ? 'ja' : 'en';
let module = null;
let current = null;  // {name, report, disk}
let outputLines = [];

function t(key, values = {}) {
  return TEXTS[language][key].replace(/\{(\w+)\}/g, (_, name) => String(values[name]));
}

function reason(why) {
  if (language !== 'ja') return why;
  for (const [pattern, text] of REASONS_JA) {
    if (pattern.test(why)) return why.replace(pattern, text);
  }
  return why;
}

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
}

function setStatus(text, bad) {
  const status = document.getElementById('status');
  status.textContent = text;
  status.className = bad ? 'bad' : '';
}

function applyTexts() {
  document.documentElement.lang = language;
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = t(e.dataset.text);
  document.title = t('title');
  document.getElementById('language').textContent = t('language');
  if (current) show();
}

function call(name, types, args) {
  const returns = name === 'd88_cut' ? 'number' : 'string';
  return module.ccall(name, returns, types, args);
}

function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const a = element('a', name);
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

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
  add(t('size'), String(d.size));
  add(t('protect'), d.writeProtected ? t('yes') : t('no'));
  if (g.tracks > 0) {
    const layouts = TEXTS[language].layouts || {};
    add(t('layout'), (layouts[g.layout] || g.layout) + t('comma') + t('geometry', {
      cylinders: g.cylinders, heads: g.heads, sectors: g.sectorsPerTrack,
      bytes: g.sizeCode >= 0 ? 128 << g.sizeCode : 0,
    }));
  }
  holder.appendChild(facts);
  const map = element('pre', call('d88_map', ['number'], [current.disk]));
  map.id = 'map';
  holder.appendChild(map);
}

function show() {
  const {report, name} = current;
  document.getElementById('image').hidden = false;
  document.getElementById('summary').textContent =
      t('summary', {name, size: report.size, disks: report.disks.length});
  const disks = document.getElementById('disks');
  disks.replaceChildren();
  for (const d of report.disks) {
    const b = element('button', t('disk', {n: d.index}) + ': ' + (d.name || t('unnamed')));
    b.type = 'button';
    b.setAttribute('aria-pressed', String(d.index === current.disk));
    b.addEventListener('click', () => {
      current.disk = d.index;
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
    row.appendChild(element('td', String(p.length)));
    let text = p.result === 'whole' ? t('whole')
        : p.result === 'short' ? t('short', {read: p.read, why: reason(p.why)})
            : t('notCut', {why: reason(p.why)});
    if (p.marks.length > 0) text += t('marks', {marks: p.marks.join(', ')});
    row.appendChild(element('td', text, p.result.replace(' ', '')));
    body.appendChild(row);
  }
  document.getElementById('cut').disabled = !report.plan;
  document.getElementById('split').disabled = report.disks.length === 0;
  document.getElementById('raw').disabled = report.disks.length === 0;

  const notes = document.getElementById('notes');
  notes.replaceChildren();
  const all = [...report.notes];
  let omitted = report.notesOmitted;
  for (const d of report.disks) {
    all.push(...(d.notes || []));
    omitted += d.notesOmitted || 0;
  }
  if (report.disks.length === 0) all.unshift(t('noDisk'));
  for (const note of all) notes.appendChild(element('li', note));
  if (omitted > 0) notes.appendChild(element('li', t('moreNotes', {n: omitted})));
  if (all.length === 0) notes.appendChild(element('li', t('noneNotes')));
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

function cut() {
  const {FS} = module;
  fresh('/work/cut');
  outputLines = [];
  const status = call('d88_cut', ['string', 'string'], ['/work/image.d88', '/work/cut']);
  const files = {};
  const links = document.getElementById('files');
  links.replaceChildren();
  // In plan order, as d88cut writes them.
  for (const p of current.report.plan) {
    let bytes;
    try {
      bytes = FS.readFile('/work/cut/' + p.file);
    } catch (e) {
      continue;
    }
    files[p.file] = bytes;
    const a = element('a', p.file);
    a.href = '#';
    a.addEventListener('click', (event) => {
      event.preventDefault();
      download(p.file, bytes);
    });
    links.appendChild(a);
  }
  const count = Object.keys(files).length;
  const log = [...outputLines, count > 0 ? t('cutDone', {n: count}) : t('cutNone')];
  document.getElementById('cutLog').textContent = log.join('\n');
  document.getElementById('cutLog').className = 'log' + (status === 0 ? '' : ' bad');
  if (count > 0) download(stem(current.name) + '.zip', fflate.zipSync(files));
}

function raw() {
  const result = JSON.parse(call('d88_raw', ['string', 'number', 'string'],
      ['/work/image.d88', current.disk, '/work/raw.img']));
  const log = document.getElementById('convertLog');
  if (result.status !== 0) {
    log.textContent = t('refused', {why: result.why});
    log.className = 'log bad';
    return;
  }
  const name = stem(current.name) + (current.report.disks.length > 1 ? '-' + (current.disk + 1) : '') +
      '.img';
  const lines = result.notes.slice(0, NOTES_SHOWN);
  if (result.notes.length > NOTES_SHOWN) {
    lines.push(t('moreSectors', {n: result.notes.length - NOTES_SHOWN}));
  }
  log.textContent = [...lines, t('rawDone', {name, geometry: result.geometry})].join('\n');
  log.className = 'log';
  download(name, module.FS.readFile('/work/raw.img'));
}

function split() {
  fresh('/work/split');
  const result = JSON.parse(call('d88_split', ['string', 'string', 'string'],
      ['/work/image.d88', '/work/split', stem(current.name)]));
  const log = document.getElementById('convertLog');
  if (result.status !== 0) {
    log.textContent = t('refused', {why: result.why});
    log.className = 'log bad';
    return;
  }
  const files = {};
  for (const name of result.files) files[name] = module.FS.readFile('/work/split/' + name);
  const zip = stem(current.name) + '-disks.zip';
  log.textContent = t('splitDone', {n: result.files.length, name: zip});
  log.className = 'log';
  download(zip, fflate.zipSync(files));
}

async function open(file) {
  setStatus(t('loading', {name: file.name}));
  const bytes = new Uint8Array(await file.arrayBuffer());
  module.FS.writeFile('/work/image.d88', bytes);
  const json = call('d88_open', ['string'], ['/work/image.d88']);
  if (json === 'null') {
    setStatus(t('notImage', {name: file.name}), true);
    return;
  }
  const report = JSON.parse(json);
  // The module names the file by its place in memory; the page by its own.
  current = {name: file.name, report, disk: report.disks.length > 0 ? 0 : -1};
  document.getElementById('cutLog').textContent = '';
  document.getElementById('convertLog').textContent = '';
  document.getElementById('files').replaceChildren();
  setStatus('');
  show();
}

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
    if (event.dataTransfer.files.length > 0) open(event.dataTransfer.files[0]);
  });
  document.getElementById('file').addEventListener('change', (event) => {
    if (event.target.files.length > 0) open(event.target.files[0]);
  });
  document.getElementById('cut').addEventListener('click', cut);
  document.getElementById('raw').addEventListener('click', raw);
  document.getElementById('split').addEventListener('click', split);
  D88Module({
    print: (line) => outputLines.push(line),
    printErr: (line) => outputLines.push(line),
  }).then((loaded) => {
    module = loaded;
    module.FS.mkdir('/work');
    document.body.dataset.ready = 'true';
  });
}

start();
