// What the page makes of the chosen disk, each as a console tool makes it:
// the cut, raw, split, HFE, the other containers, repair, edits, blank disks.
'use strict';

// The log of the last cut, in the page's language: what d88cut says of each
// file, then how many were cut.
function showCutLog() {
  const {result, count} = current.cut;
  const log = [];
  for (const f of result.files) {
    if (f.result === 'nothing read') continue;
    log.push(t('cutting', {name: f.name}));
    if (f.result !== 'written') log.push(t('cutFailed', {name: f.name}));
  }
  log.push(count > 0 ? t('cutDone', {n: count}) : t('cutNone'));
  const element = document.getElementById('cutLog');
  element.textContent = log.join('\n');
  element.className = 'log' + (result.status === 0 ? '' : ' bad');
}

function cut() {
  const {FS} = module;
  fresh('/work/cut');
  const result = JSON.parse(call('d88_cut', ['string', 'string'], ['/work/image.d88', '/work/cut']));
  const files = {};
  const links = document.getElementById('files');
  links.replaceChildren();
  // In plan order, as d88cut writes them.
  for (const f of result.files) {
    if (f.result !== 'written') continue;
    const bytes = FS.readFile('/work/cut/' + f.name);
    files[f.name] = bytes;
    const a = element('a', f.name);
    a.href = '#';
    a.addEventListener('click', (event) => {
      event.preventDefault();
      download(f.name, bytes);
    });
    links.appendChild(a);
  }
  const count = Object.keys(files).length;
  current.cut = {result, count};
  showCutLog();
  if (count > 0) download(stem(current.name) + '.zip', zipOf(files));
}

function raw() {
  const result = JSON.parse(call('d88_raw', ['string', 'number', 'string'],
      ['/work/image.d88', current.disk, '/work/raw.img']));
  const name = outName('.img');
  showLog('convertLog', () => {
    if (result.status !== 0) return {lines: [t('refused', {why: refusalOf(result)})], bad: true};
    const lines = result.sectors.slice(0, NOTES_SHOWN).map(sectorNote);
    if (result.sectors.length > NOTES_SHOWN) {
      lines.push(t('moreSectors', {n: result.sectors.length - NOTES_SHOWN}));
    }
    return {lines: [...lines, t('rawDone', {name, geometry: result.geometry})]};
  });
  if (result.status === 0) download(name, module.FS.readFile('/work/raw.img'));
}

function split() {
  fresh('/work/split');
  const result = JSON.parse(call('d88_split', ['string', 'string', 'string'],
      ['/work/image.d88', '/work/split', stem(current.name)]));
  const zip = stem(current.name) + '-disks.zip';
  showLog('convertLog', () => (result.status !== 0 ?
    {lines: [t('refused', {why: refusalOf(result)})], bad: true} :
    {lines: [t('splitDone', {n: result.files.length, name: zip})]}));
  if (result.status !== 0) return;
  const files = {};
  for (const name of result.files) files[name] = module.FS.readFile('/work/split/' + name);
  download(zip, zipOf(files));
}

// What an HFE file holds, or what reading one left out, other than as the
// disk had it: as d88conv names it, the first few and a count.
function hfeLines(notes) {
  const lines = notes.slice(0, NOTES_SHOWN)
      .map((n) => (language === 'ja' && HFE_JA[n.code] ? HFE_JA[n.code](n) : renumbered(n.text, n)));
  if (notes.length > NOTES_SHOWN) lines.push(t('moreFix', {n: notes.length - NOTES_SHOWN}));
  return lines;
}

// The chosen disk as an HFE file, as d88conv hfe makes it.
function hfe() {
  const result = JSON.parse(call('d88_hfe', ['string', 'number', 'string'],
      ['/work/image.d88', current.disk, '/work/disk.hfe']));
  const name = outName('.hfe');
  showLog('convertLog', () => {
    if (result.status !== 0) return {lines: [t('refused', {why: refusalOf(result)})], bad: true};
    return {lines: [...hfeLines(result.notes), t('hfeDone', {name, ...result})]};
  });
  if (result.status === 0) download(name, module.FS.readFile('/work/disk.hfe'));
}

// The containers d88conv writes besides D88, raw and HFE.
const WRITERS = ['fdi', 'dim', 'imd', 'nfd'];

// What a written container leaves out, in the page's language.
function lossLine(format, n) {
  const unit = n.sectors === 1 ? 'sector' : 'sectors';
  const where = n.track < 0 ? '' : n.sectors > 0 ? t('lossWhere', {...n, unit}) : t('lossTrack', n);
  const texts = TEXTS[language];
  return t('loss', {what: texts.writerNames[format], loss: texts.losses[n.code] || texts.losses.other, where});
}

// The chosen disk through a container's writer, as d88conv fdi|dim|imd|nfd
// writes it: each loss named, or a refusal with nothing downloaded.
function writeContainer(format) {
  const out = '/work/disk.' + format;
  const result = JSON.parse(call('d88_container', ['string', 'number', 'string', 'string'],
      ['/work/image.d88', current.disk, format, out]));
  const name = outName('.' + format);
  showLog('convertLog', () => {
    const texts = TEXTS[language];
    if (result.status !== 0) {
      // English shows the tool's own words; Japanese is worded from the code.
      const r = result.reason;
      const words = language === 'ja' && r && texts.writeRefused[r.code];
      const why = words ?
        fill(words, {...r, where: r.track >= 0 ? `トラック ${r.track} ` : 'ディスク'}) : refusalOf(result);
      return {lines: [t('containerRefused', {what: texts.containerArticle[format], why})], bad: true};
    }
    return {lines: [...result.losses.map((n) => lossLine(format, n)), t('containerDone', {name, bytes: result.bytes})]};
  });
  if (result.status === 0) download(name, module.FS.readFile(out));
}

// A repaired copy, as d88conv fix makes it: of the chosen disk where the
// file holds several, else of the whole file.
function fix() {
  const several = current.report.disks.length > 1;
  const result = JSON.parse(call('d88_fix', ['string', 'number', 'string'],
      ['/work/image.d88', several ? current.disk : -1, '/work/fixed.d88']));
  const name = outName('-fixed.d88');
  showLog('fixLog', () => {
    if (result.status !== 0) return {lines: [t('notWritten', {why: refusalOf(result)})], bad: true};
    const lines = result.notes.map((n) => (language === 'ja' && FIX_JA[n.code] ? FIX_JA[n.code](n) : renumbered(n.text, n)));
    if (result.omitted > 0) lines.push(t('moreFix', {n: result.omitted}));
    lines.push(result.mended > 0 ? t('fixDone', {name, n: result.mended}) : t('fixNothing', {name}));
    return {lines};
  });
  if (result.status === 0) download(name, module.FS.readFile('/work/fixed.d88'));
}

// Why a name, or the disk to edit, was refused.
function nameWhy(result) {
  const words = result.reason && TEXTS[language].nameRefused[result.reason.code];
  return words || refusalOf(result);
}

function resetEdit() {
  const d = current && current.report.disks.find((disk) => disk.index === current.disk);
  document.getElementById('editProtect').value = '-1';
  document.getElementById('editMedia').value = '-1';
  document.getElementById('editName').value = d && d.headerRead ? d.name : '';
}

// The image with the chosen disk's header edited, as d88conv set edits it:
// downloaded under the image's name, and shown in its place.
function set() {
  const d = current.report.disks.find((disk) => disk.index === current.disk);
  const protect = Number(document.getElementById('editProtect').value);
  const media = Number(document.getElementById('editMedia').value);
  const label = document.getElementById('editName').value;
  const rename = label !== d.name;
  if (protect < 0 && media < 0 && !rename) {
    showLog('setLog', () => ({lines: [t('setNothing')], bad: true}));
    return;
  }
  const result = JSON.parse(call('d88_set',
      ['string', 'number', 'number', 'number', 'string', 'number', 'string'],
      ['/work/image.d88', current.disk, protect, rename ? 1 : 0, label, media, '/work/edited.d88']));
  if (result.status !== 0) {
    showLog('setLog', () => ({lines: [t('notWritten', {why: nameWhy(result)})], bad: true}));
    return;
  }
  const name = current.name;
  const bytes = module.FS.readFile('/work/edited.d88');
  download(name, bytes);
  // A listed image is listed as edited.
  if (listed && listed.images[listed.chosen].name === name) {
    Object.assign(listed.images[listed.chosen], {bytes, d88: bytes, container: 'd88'});
    drawList();
  }
  openBytes(name, bytes, current.disk);
  const what = () => [
    protect >= 0 ? t('setProtect', {value: t(protect ? 'on' : 'off')}) : '',
    rename ? t('setName', {value: label}) : '',
    media >= 0 ? t('setMedia', {value: MEDIA_NAMES[media]}) : '',
  ].filter((part) => part).join(t('comma'));
  showLog('setLog', () => ({lines: [t('setDone', {name, what: what()})]}));
}

// A real disk with files to look at, for someone with no image at hand.
function sample() {
  listed = null;
  drawList();
  openBytes(SAMPLE.name, fflate.gunzipSync(Uint8Array.from(atob(SAMPLE.gzip), (c) => c.charCodeAt(0))));
}

// A blank disk, as d88conv new makes it.
function newDisk() {
  const form = document.getElementById('blankForm').value;
  const label = document.getElementById('blankName').value;
  const fsName = document.getElementById('blankFs').value;
  const unformatted = !fsName && document.getElementById('blankUnformatted').checked;
  const result = JSON.parse(call('d88_new', ['string', 'string', 'number', 'string', 'string', 'string'],
      [form, label, unformatted ? 1 : 0, fsName, clock(new Date()), '/work/blank.d88']));
  const name = 'blank-' + form + (fsName ? '-' + fsName : '') + (unformatted ? '-unformatted' : '') + '.d88';
  showLog('blankLog', () => (result.status === 0 ? {lines: [t('newDone', {name, bytes: result.bytes})]} :
    {lines: [t('notWritten', {why: blankWhy(result, fsName)})], bad: true}));
  if (result.status === 0) download(name, module.FS.readFile('/work/blank.d88'));
}

