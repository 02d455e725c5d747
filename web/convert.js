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

// The fill byte as d88conv --fill takes it: decimal, or hex after 0x.
function fillByte() {
  const text = document.getElementById('rawFill').value.trim();
  const value = /^0[xX][0-9A-Fa-f]{1,2}$/.test(text) ? parseInt(text.slice(2), 16) :
    /^[0-9]{1,3}$/.test(text) ? Number(text) : -1;
  return value <= 255 ? value : -1;
}

function raw() {
  const fill = fillByte();
  const name = outName('.img');
  if (fill < 0) {
    showLog('convertLog', () => ({lines: [t('badFill', {value: document.getElementById('rawFill').value})], bad: true}));
    return;
  }
  const result = JSON.parse(call('d88_raw', ['string', 'number', 'number', 'string'],
      ['/work/image.d88', current.disk, fill, '/work/raw.img']));
  showLog('convertLog', () => {
    if (result.status !== 0) {
      // No option of raw writes a disk it refuses; where the disk has
      // sectors, the containers that keep its tracks as they are do.
      const code = result.reason && result.reason.code;
      const none = !code || code === 'noSector' || code === 'noWholeTrack' || code === 'badFill';
      return {lines: [t('refused', {why: refusalOf(result)}), t(none ? 'rawNoOptionAtAll' : 'rawNoOption')], bad: true};
    }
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

// What would make a track fit a revolution: of the rates and speeds
// d88conv hfe takes at which it does, the one nearest the choice made (the
// speed changed, else the rate, else both).
function hfeFits(result, kbps, rpm) {
  if (!result.reason || result.reason.code !== 'doesNotFit') return [];
  const fits = result.fits || [];
  if (fits.length === 0) return [t('hfeNoFit')];
  const best = fits.find((f) => f.kbps === kbps) || fits.find((f) => f.rpm === rpm) || fits[0];
  const options = [best.kbps ? '--rate ' + best.kbps : '', best.rpm ? '--rpm ' + best.rpm : '']
      .filter((o) => o).join(' ');
  const what = [best.kbps ? best.kbps + ' kbit/s' : '', best.rpm ? best.rpm + ' rpm' : '']
      .filter((o) => o).join(t('comma'));
  return [t('hfeFits', {what, options})];
}

// The chosen disk as an HFE file, as d88conv hfe makes it with the rate,
// speed and double step chosen.
function hfe() {
  const kbps = Number(document.getElementById('hfeRate').value);
  const rpm = Number(document.getElementById('hfeRpm').value);
  const doubleStep = document.getElementById('hfeDoubleStep').checked ? 1 : 0;
  const result = JSON.parse(call('d88_hfe', ['string', 'number', 'number', 'number', 'number', 'string'],
      ['/work/image.d88', current.disk, kbps, rpm, doubleStep, '/work/disk.hfe']));
  const name = outName('.hfe');
  showLog('convertLog', () => {
    if (result.status !== 0) {
      return {lines: [t('refused', {why: refusalOf(result)}), ...hfeFits(result, kbps, rpm)], bad: true};
    }
    return {lines: [...hfeLines(result.notes),
      t(result.doubleStep ? 'hfeDoneStep' : 'hfeDone', {name, ...result})]};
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
  const force = document.getElementById('containerForce').checked;
  const result = JSON.parse(call('d88_container', ['string', 'number', 'string', 'number', 'string'],
      ['/work/image.d88', current.disk, format, force ? 1 : 0, out]));
  const name = outName('.' + format);
  showLog('convertLog', () => {
    const texts = TEXTS[language];
    if (result.status !== 0) {
      // English shows the tool's own words; Japanese is worded from the code.
      const r = result.reason;
      const words = language === 'ja' && r && texts.writeRefused[r.code];
      const why = words ?
        fill(words, {...r, where: r.track >= 0 ? `トラック ${r.track} ` : 'ディスク'}) : refusalOf(result);
      // What would write it: --force where the sectors would not read back
      // the same; nothing where the container has no room for the disk.
      const hint = r && r.code === 'changed' ? (force ? [] : [t('forceHint')]) : [t('forceNoHelp')];
      return {lines: [t('containerRefused', {what: texts.containerArticle[format], why}), ...hint], bad: true};
    }
    return {lines: [...result.losses.map((n) => lossLine(format, n)), t('containerDone', {name, bytes: result.bytes})]};
  });
  if (result.status === 0) download(name, module.FS.readFile(out));
}


// Shows an edited copy in the image's place, saying so.
function showCopy(name, bytes, disk) {
  openBytes(name, bytes, disk);
  const line = document.getElementById('nowShown');
  line.dataset.name = name;
  line.hidden = false;
  line.textContent = t('nowShown', {name});
}

// A repaired copy, as d88conv fix makes it: of the chosen disk alone with
// --disk (the choice is made for a file of several disks), else of the
// whole file. The page then shows the copy.
function fix() {
  const alone = document.getElementById('fixDisk').checked;
  const result = JSON.parse(call('d88_fix', ['string', 'number', 'string'],
      ['/work/image.d88', alone ? current.disk : -1, '/work/fixed.d88']));
  const name = alone && current.report.disks.length > 1 ? outName('-edited.d88') : editedName(current.name, '.d88');
  const draw = () => {
    if (result.status !== 0) return {lines: [t('notWritten', {why: refusalOf(result)})], bad: true};
    const lines = result.notes.map((n) => (language === 'ja' && FIX_JA[n.code] ? FIX_JA[n.code](n) : renumbered(n.text, n)));
    if (result.omitted > 0) lines.push(t('moreFix', {n: result.omitted}));
    lines.push(result.mended > 0 ? t('fixDone', {name, n: result.mended}) : t('fixNothing', {name}));
    return {lines};
  };
  if (result.status !== 0) {
    showLog('fixLog', draw);
    return;
  }
  const bytes = module.FS.readFile('/work/fixed.d88');
  download(name, bytes);
  showCopy(name, bytes, alone ? 0 : current.disk);
  showLog('fixLog', draw);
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
// downloaded as NAME-edited.d88, and shown in the image's place.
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
  const name = editedName(current.name, '.d88');
  const bytes = module.FS.readFile('/work/edited.d88');
  download(name, bytes);
  // A listed image is listed as its edited copy.
  if (listed && listed.images[listed.chosen].name === current.name) {
    Object.assign(listed.images[listed.chosen], {name, bytes, d88: bytes, container: 'd88'});
    drawList();
  }
  showCopy(name, bytes, current.disk);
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

// A blank disk, as d88conv new makes it: every sector there, or a header
// alone (--unformatted), or formatted with a file system (--fs), dated now.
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

// The image as D88, as d88conv d88 writes it from a flat image (by the
// geometry given or its size), an HFE file or another container, with the
// name and media chosen; the page then shows the D88 file.
function toD88() {
  const geometry = document.getElementById('d88Geometry').value.trim();
  const media = document.getElementById('d88Media').value;
  const label = document.getElementById('d88Name').value;
  const result = JSON.parse(call('d88_to_d88',
      ['string', 'string', 'string', 'string', 'number', 'string'],
      [current.source, geometry, media, label, label ? 1 : 0, '/work/to.d88']));
  const name = stem(current.file) + '.d88';
  const draw = () => {
    if (result.status !== 0) {
      const r = result.reason || {};
      const words = TEXTS[language].d88Refused[r.code] || TEXTS[language].nameRefused[r.code];
      return {lines: [t('notWritten', {why: words ? fill(words, {...r, geometry}) : result.why})], bad: true};
    }
    return {lines: [t(result.geometry ? 'd88DoneFlat' : 'd88Done', {name, ...result})]};
  };
  if (result.status !== 0) {
    showLog('convertLog', draw);
    return;
  }
  const bytes = module.FS.readFile('/work/to.d88');
  download(name, bytes);
  showCopy(name, bytes, 0);
  showLog('convertLog', draw);
}

// Which conversions the shown image allows: d88 where it is not D88 itself
// (a flat image, HFE, another container, or a file no container claims,
// for a geometry to be given); the cut where one of its nine files is on
// the disk, else disabled with why.
function convertState(report, none, chosen) {
  for (const id of ['split', 'raw', 'hfe', ...WRITERS]) document.getElementById(id).disabled = none;
  for (const id of ['fix', 'set']) {
    document.getElementById(id).disabled = none || !chosen || !chosen.headerRead;
  }
  const fixDisk = document.getElementById('fixDisk');
  fixDisk.disabled = none;
  const converted = current.flat || current.hfe || (report.readFrom && report.readFrom !== 'd88');
  const unclaimed = none && !report.container;
  document.getElementById('d88').disabled = !converted && !unclaimed;
  const d88Why = document.getElementById('d88Why');
  d88Why.hidden = !!(converted || unclaimed);
  d88Why.textContent = t('d88AlreadyD88');
  const plan = report.plan || [];
  const nothing = plan.length > 0 && plan.every((p) => p.result === 'not cut');
  document.getElementById('cut').disabled = !report.plan || none || nothing;
  const cutWhy = document.getElementById('cutWhy');
  cutWhy.hidden = !nothing || none;
  cutWhy.textContent = t('cutNothing');
  const fromFlat = document.getElementById('fromFlat');
  fromFlat.hidden = !current.flat;
  fromFlat.textContent = current.flat ? t('fromFlat', {geometry: current.flat}) : '';
  const shown = document.getElementById('nowShown');
  if (!shown.hidden) shown.textContent = t('nowShown', {name: shown.dataset.name});
}
