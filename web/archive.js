// Archives and several images: a zip's disk images, or several files at
// once, listed and each shown in turn; the listed images joined into one
// D88 file as d88conv join joins them; and the zips the page writes.
'use strict';

// The most a zip's files may inflate to, all together: the largest image
// of 64 disks is tens of MB, and a zip is hostile input like any image.
const ZIP_MOST_BYTES = 256 * 1024 * 1024;
// The most files of a zip the page looks through: each is read and
// opened to see whether it is a disk image.
const ZIP_MOST_FILES = 1024;
// What is fed to the inflater at a time, so that no piece of a zip bomb
// inflates to more than some tens of MB before it is stopped.
const ZIP_PIECE = 16 * 1024;

let CRC_TABLE = null;

function crc32(bytes) {
  if (!CRC_TABLE) {
    CRC_TABLE = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      CRC_TABLE[n] = c >>> 0;
    }
  }
  let crc = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// A zip of files ({name: bytes}) as the page downloads it. Names are
// UTF-8 with the UTF-8 flag (which Windows' Explorer reads), and a name
// that is not ASCII also gets Info-ZIP's Unicode Path field (0x7075:
// version 1, the CRC-32 of the header's name bytes, the name in UTF-8),
// which Info-ZIP's unzip reads where it ignores the flag.
function zipOf(files) {
  const encoder = new TextEncoder();
  const entries = {};
  for (const [name, bytes] of Object.entries(files)) {
    if (/^[\x20-\x7E]*$/.test(name)) {
      entries[name] = bytes;
      continue;
    }
    const utf8 = encoder.encode(name);
    const field = new Uint8Array(5 + utf8.length);
    const crc = crc32(utf8);
    field[0] = 1;
    for (let i = 0; i < 4; ++i) field[1 + i] = (crc >>> (8 * i)) & 0xFF;
    field.set(utf8, 5);
    entries[name] = [bytes, {extra: {0x7075: field}}];
  }
  return fflate.zipSync(entries);
}

const u16 = (b, at) => b[at] | (b[at + 1] << 8);
const u32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

// The end of a zip's central directory: its record's offset, or -1 where
// the bytes are no zip. The record is the last 22 bytes, or sits before a
// comment of at most 64 KB.
function zipEnd(bytes) {
  if (bytes.length < 22 || bytes[0] !== 0x50 || bytes[1] !== 0x4B) return -1;
  const first = Math.max(0, bytes.length - 22 - 0xFFFF);
  for (let at = bytes.length - 22; at >= first; --at) {
    if (u32(bytes, at) === 0x06054B50 && at + 22 + u16(bytes, at + 20) === bytes.length) return at;
  }
  return -1;
}

// A member's name: UTF-8 where the zip says so (its flag, or a Unicode Path
// field whose CRC matches the name it stands for), else code page 932, as
// Japanese Windows writes names.
function zipName(raw, flags, extra) {
  if (flags & 0x800) return new TextDecoder('utf-8').decode(raw);
  for (let at = 0; at + 4 <= extra.length;) {
    const id = u16(extra, at);
    const size = u16(extra, at + 2);
    if (at + 4 + size > extra.length) break;
    if (id === 0x7075 && size >= 5 && extra[at + 4] === 1 && u32(extra, at + 5) === crc32(raw)) {
      return new TextDecoder('utf-8').decode(extra.subarray(at + 9, at + 4 + size));
    }
    at += 4 + size;
  }
  return new TextDecoder('shift_jis').decode(raw);
}

// The inflated bytes of a member, at most size of them, or null where it
// inflates to more (a bomb that lies about its size) or is damaged.
function inflated(data, size) {
  const out = new Uint8Array(size);
  let got = 0;
  let over = false;
  const inflater = new fflate.Inflate((chunk) => {
    if (over || got + chunk.length > size) {
      over = true;
      return;
    }
    out.set(chunk, got);
    got += chunk.length;
  });
  try {
    for (let at = 0; at < data.length && !over; at += ZIP_PIECE) {
      inflater.push(data.subarray(at, at + ZIP_PIECE), at + ZIP_PIECE >= data.length);
    }
    if (data.length === 0) inflater.push(data, true);
  } catch (e) {
    return {damaged: true};
  }
  if (over) return {bomb: true};
  return got === size ? {bytes: out} : {damaged: true};
}

// The files of the zip of bytes: {files: [{path, bytes}], unread, bytes}
// (unread: the members that cannot be read, encrypted, compressed another
// way or damaged; bytes: what the files inflated to), or {refused: words}
// for a zip the page will not inflate (its files would be more than room
// bytes), or null where the bytes are no zip.
function unzipped(name, bytes, room) {
  const end = zipEnd(bytes);
  if (end < 0) return null;
  const count = u16(bytes, end + 10);
  const start = u32(bytes, end + 16);
  const members = [];
  let claimed = 0;
  let at = start;
  for (let i = 0; i < count; ++i) {
    if (at + 46 > end || u32(bytes, at) !== 0x02014B50) return {refused: t('zipDamaged', {name})};
    const nameLength = u16(bytes, at + 28);
    const extraLength = u16(bytes, at + 30);
    const next = at + 46 + nameLength + extraLength + u16(bytes, at + 32);
    if (next > end) return {refused: t('zipDamaged', {name})};
    const raw = bytes.subarray(at + 46, at + 46 + nameLength);
    const member = {
      flags: u16(bytes, at + 8), method: u16(bytes, at + 10), crc: u32(bytes, at + 16),
      packed: u32(bytes, at + 20), size: u32(bytes, at + 24), local: u32(bytes, at + 42),
      path: zipName(raw, u16(bytes, at + 8), bytes.subarray(at + 46 + nameLength, at + 46 + nameLength + extraLength)),
    };
    at = next;
    if (member.path.endsWith('/')) continue;  // a folder
    members.push(member);
    claimed += member.size;
  }
  // Refused before anything is inflated: the count and the sizes the zip
  // gives.
  if (members.length > ZIP_MOST_FILES) {
    return {refused: t('zipTooMany', {name, n: members.length, most: ZIP_MOST_FILES})};
  }
  if (claimed > room) {
    return {refused: t('zipTooLarge', {name, mb: Math.ceil(claimed / 1048576), most: ZIP_MOST_BYTES / 1048576})};
  }
  const files = [];
  let unread = 0;
  for (const m of members) {
    const local = m.local;
    if (m.flags & 1 || (m.method !== 0 && m.method !== 8) || local + 30 > bytes.length ||
        u32(bytes, local) !== 0x04034B50) {
      ++unread;
      continue;
    }
    const from = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
    if (from > bytes.length || m.packed > bytes.length - from) {
      ++unread;
      continue;
    }
    const data = bytes.subarray(from, from + m.packed);
    const got = m.method === 0 ? (m.packed === m.size ? {bytes: data.slice()} : {damaged: true}) :
      inflated(data, m.size);
    if (got.bomb) return {refused: t('zipBomb', {name, path: m.path})};
    if (got.damaged || crc32(got.bytes) !== m.crc) {
      ++unread;
      continue;
    }
    files.push({path: m.path, bytes: got.bytes});
  }
  return {files, unread, bytes: claimed};
}

// The images listed: {name, images: [{name, path, bytes, d88, container,
// disks}], chosen, skipped (no disk image), unread (not read from a zip),
// problems}, or null where one image is open on its own.
let listed = null;

// What the module makes of bytes named name: an image to list, with its
// container and disk count, or null where they are no disk image.
function probe(name, path, bytes) {
  if (isHfe(bytes)) {
    module.FS.writeFile('/work/probe.hfe', bytes);
    const result = JSON.parse(call('d88_from_hfe', ['string', 'string'], ['/work/probe.hfe', '/work/probe.d88']));
    if (result.status !== 0) return null;
    return {name, path, bytes, d88: module.FS.readFile('/work/probe.d88'), container: 'hfe', disks: 1};
  }
  module.FS.writeFile('/work/probe.bin', bytes);
  const json = call('d88_open', ['string'], ['/work/probe.bin']);
  if (json === 'null') return null;
  const report = JSON.parse(json);
  if (notD88(report) || !report.disks.some((d) => d.headerRead && d.geometry.tracks > 0)) return null;
  return {name, path, bytes, d88: bytes, container: report.readFrom || 'd88', disks: report.disks.length};
}

// Windows' own zips may part folders with a backslash.
const baseName = (path) => path.split(/[\\/]/).pop();

// Opens what was dropped or chosen: one image on its own, as before; a zip's
// images, or several files' images, listed, the first shown.
async function openFiles(files) {
  if (!module) {
    pending = files;
    setStatus(t('loading', {name: files[0].name}));
    return;
  }
  setStatus(t('loading', {name: files[0].name}));
  const images = [];
  const problems = [];
  let skipped = 0;
  let unread = 0;
  // What all the zips dropped at once may inflate to.
  let room = ZIP_MOST_BYTES;
  for (const file of files) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      if (files.length === 1) {
        setStatus(t('readFailed', {name: file.name}), true);
        return;
      }
      problems.push(t('readFailed', {name: file.name}));
      continue;
    }
    const zip = unzipped(file.name, bytes, room);
    if (zip && zip.refused) {
      problems.push(zip.refused);
      continue;
    }
    if (!zip && files.length === 1) {
      listed = null;
      drawList();
      openBytes(file.name, bytes);
      return;
    }
    const members = zip ? zip.files.map((f) => ({name: baseName(f.path), path: file.name + '/' + f.path, bytes: f.bytes})) :
      [{name: file.name, path: file.name, bytes}];
    if (zip) {
      unread += zip.unread;
      room -= zip.bytes;
    }
    for (const m of members) {
      const image = probe(m.name, m.path, m.bytes);
      if (image) images.push(image);
      else ++skipped;
    }
  }
  if (images.length === 0) {
    listed = null;
    drawList();
    const none = files.length === 1 ? t('zipNoImage', {name: files[0].name, n: skipped + unread}) :
      t('filesNoImage', {n: files.length});
    setStatus([...problems, ...(problems.length > 0 && skipped + unread === 0 ? [] : [none])].join(' '), true);
    return;
  }
  listed = {name: files.length === 1 ? files[0].name : images[0].name, images, chosen: 0, skipped, unread, problems};
  clearLog('joinLog');
  choose(0);
}

// Shows the listed image i as a dropped one is shown.
function choose(i) {
  const image = listed.images[i];
  // The list is drawn anew: the keyboard's place in it is kept.
  const focused = document.activeElement && document.activeElement.classList.contains('imageName');
  listed.chosen = i;
  openBytes(image.name, image.bytes);
  drawList();
  if (focused) document.querySelectorAll('#listedImages button.imageName')[i].focus();
}

function drawList() {
  const section = document.getElementById('listed');
  section.hidden = !listed;
  if (!listed) return;
  const body = document.querySelector('#listedImages tbody');
  body.replaceChildren();
  listed.images.forEach((image, i) => {
    const row = element('tr');
    const name = element('td');
    const b = element('button', image.path, 'imageName');
    b.type = 'button';
    b.setAttribute('aria-pressed', String(i === listed.chosen));
    b.addEventListener('click', () => choose(i));
    // Up and down move along the list.
    b.addEventListener('keydown', (event) => {
      const to = event.key === 'ArrowDown' ? i + 1 : event.key === 'ArrowUp' ? i - 1 : -1;
      if (to < 0 || to >= listed.images.length) return;
      event.preventDefault();
      choose(to);
    });
    name.appendChild(b);
    row.appendChild(name);
    row.appendChild(element('td', image.container.toUpperCase()));
    row.appendChild(element('td', String(image.disks)));
    body.appendChild(row);
  });
  document.getElementById('join').disabled = listed.images.length < 2;
  showLog('listLog', () => {
    const lines = [...listed.problems];
    lines.push(t('listedCount', {n: listed.images.length}) +
        (listed.skipped > 0 ? t('listedSkipped', {n: listed.skipped}) : '') +
        (listed.unread > 0 ? t('listedUnread', {n: listed.unread}) : ''));
    return {lines, bad: listed.problems.length > 0};
  });
}

// Why an image cannot be joined, in the page's words.
function joinWhy(result) {
  const r = result.reason;
  const words = r && TEXTS[language].joinRefusedCodes[r.code];
  return words ? fill(words, {...r, disk: r.disk !== undefined ? diskNo(r.disk) : ''}) : result.why;
}

// The listed images joined into one D88 file, as d88conv join joins them.
function join() {
  const {FS} = module;
  wipe('/work/join');
  const paths = listed.images.map((image, i) => {
    FS.writeFile('/work/join/' + i, image.d88);
    return '/work/join/' + i;
  });
  const result = JSON.parse(call('d88_join', ['string', 'string'], [paths.join('\n'), '/work/joined.d88']));
  const name = stem(listed.name) + '-joined.d88';
  const images = listed.images;
  showLog('joinLog', () => {
    if (result.status !== 0) {
      const image = images[result.input] || images[0];
      return {lines: [t('joinRefused', {name: image.path, why: joinWhy(result)})], bad: true};
    }
    const lines = [];
    result.trailing.forEach((n, i) => {
      if (n > 0) lines.push(t('joinTrailing', {name: images[i].path, n}));
    });
    lines.push(t('joinDone', {name, disks: result.disks, n: images.length, bytes: result.bytes}));
    return {lines};
  });
  if (result.status === 0) download(name, FS.readFile('/work/joined.d88'));
}
