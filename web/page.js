// The page's state and the small pieces every part of it uses: words in
// the chosen language, elements, logs, calls into the module, downloads.
'use strict';

let language = (navigator.language || 'en').toLowerCase().startsWith('ja') ? 'ja' : 'en';
let module = null;
let current = null;  // {name, report, disk}

function t(key, values = {}) {
  return fill(TEXTS[language][key], values);
}

// A template's {name} filled with values[name]: a byte count (bytes, size,
// read, offset) with the language's thousands separators; {name:one|other}
// the word for the count in English, "1 file", "2 files" (Japanese counts
// with counters, and needs none).
const BYTE_COUNTS = new Set(['bytes', 'size', 'read', 'offset']);

function fill(template, values) {
  return template.replace(/\{(\w+)(?::([^|{}]*)\|([^{}]*))?\}/g, (_, name, one, other) => {
    const value = values[name];
    if (one !== undefined) return value === 1 ? one : other;
    return typeof value === 'number' && BYTE_COUNTS.has(name) ? number(value) : String(value);
  });
}

// A count as the page's language writes it: 1,234,567.
const numberFormats = {};
function number(value) {
  const tag = language === 'ja' ? 'ja-JP' : 'en-US';
  numberFormats[tag] = numberFormats[tag] || new Intl.NumberFormat(tag);
  return numberFormats[tag].format(value);
}

const hex = (value) => '0x' + value.toString(16).toUpperCase().padStart(2, '0');

// Why a planned file stops, worded from the report's code in the page's
// language.
function reason(r) {
  const id = 'C' + r.c + ' H' + r.h + ' R' + r.r + ' N' + r.n;
  return fill(TEXTS[language].reasons[r.code], {...r, id});
}

// The marks of a sector header, worded: FM, deleted data, its status.
function marksOf(s) {
  const words = TEXTS[language].markWords;
  const marks = [];
  if (s.density === 0x40) marks.push(words.fm);
  else if (s.density) marks.push(fill(words.density, {value: hex(s.density)}));
  if (s.deleted) marks.push(words.deleted);
  if (s.status !== 0) marks.push(words[s.status] || fill(words.status, {value: hex(s.status)}));
  return marks.join(t('comma'));
}

// A marked sector the run reads, from its header.
function mark(m) {
  return fill(TEXTS[language].mark, {track: m.track, r: m.sector.r, marks: marksOf(m.sector)});
}

// A sector a raw image holds other than as the disk had it, or with a mark.
function sectorNote(n) {
  const parts = [];
  const byte = hex(n.fill);
  if (n.missing) parts.push(t('sectorMissing', {fill: byte}));
  else if (n.short > 0) parts.push(t('sectorShort', {bytes: n.short, fill: byte}));
  if (n.copies > 1) parts.push(t(n.copiesDiffer ? 'sectorCopiesDiffer' : 'sectorCopies', {copies: n.copies}));
  const marks = marksOf({density: 0, deleted: n.deleted, status: n.status});
  if (marks) parts.push(t('sectorMarked', {marks}));
  return t('sector', {...n, what: parts.join(t('join'))});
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

// The logs of the last operations, each drawn anew in the page's language.
const logs = {};

function drawLog(id) {
  const {lines, bad} = logs[id]();
  const log = document.getElementById(id);
  log.textContent = lines.join('\n');
  log.className = 'log' + (bad ? ' bad' : '');
}

function showLog(id, draw) {
  logs[id] = draw;
  drawLog(id);
}

function clearLog(id) {
  delete logs[id];
  const log = document.getElementById(id);
  log.textContent = '';
  log.className = 'log';
}

function applyTexts() {
  document.documentElement.lang = language;
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = t(e.dataset.text);
  document.title = t('title');
  document.getElementById('language').textContent = t('language');
  if (current) show();
  if (current && current.cut) showCutLog();
  for (const id of Object.keys(logs)) drawLog(id);
}

function call(name, types, args) {
  return module.ccall(name, 'string', types, args);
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

// A download's name: the image's, with the chosen disk's number where the
// file holds several, as split numbers them.
function outName(suffix) {
  return stem(current.name) + (current.report.disks.length > 1 ? '-' + diskNo(current.disk) : '') + suffix;
}

// The name an edited copy is offered under: NAME-edited with the
// extension given (a D88 copy's), or else the image's own, once however
// often it is edited.
function editedName(name, extension) {
  const dot = name.lastIndexOf('.');
  const base = dot > 0 ? name.slice(0, dot) : name;
  const ext = extension || (dot > 0 ? name.slice(dot) : '.d88');
  return (base.endsWith('-edited') ? base : base + '-edited') + ext;
}

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

