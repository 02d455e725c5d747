// What the tools' reports say, in the page's language: d88info's notes,
// fix's mends, HFE's losses and the refusals, worded from their codes.
'use strict';

const DIALECT_NAMES = {n88: 'N88-BASIC', nbasic: 'N-BASIC', n66: 'N66-BASIC', fbasic: 'F-BASIC',
  hubasic: 'Hu-BASIC', msx: 'MSX-BASIC', 'n88-86': 'N88-BASIC(86)'};

// Lines of the conversion's report shown at most, as d88conv shows them.
const NOTES_SHOWN = 32;

// d88info's notes in Japanese, from their codes and numbers; English shows
// d88info's own sentences.
const MEDIA_NAMES = {0x00: '2D', 0x10: '2DD', 0x20: '2HD', 0x30: '1D', 0x40: '1DD'};
const FS_NAMES = {n88: 'N88-BASIC', hubasic: 'Hu-BASIC', fbasic: 'F-BASIC', fat12: 'FAT12'};
const NOTES_JA = {
  sizeFieldShort: (n) => `ディスク ${diskNo(n.disk)}: ディスクサイズ欄は ${n.sizeField} バイトで、トラック表に足りません。` +
    `ファイルの終わりまで（${n.bytes} バイト）をディスクとみなします`,
  sizeFieldPastEnd: (n) => `ディスク ${diskNo(n.disk)}: ディスクサイズ欄は ${n.sizeField} バイトですが、` +
    `ファイルはディスクの先頭から ${n.bytes} バイトで終わっています`,
  zeroHeader: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} のセクタヘッダがすべてゼロです。セクタはありません`,
  countZero: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} のセクタヘッダのセクタ数が 0 です。セクタはありません`,
  noHeader: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} にセクタヘッダがありません`,
  countSwapped: (n) => `${where(n)}: セクタ数がバイトを入れ替えて記録されています（${n.found} が ` +
    `0x${n.stored.toString(16).toUpperCase().padStart(4, '0')}）`,
  countPastNextTrack: (n) => `${where(n)}: ヘッダは ${n.said} セクタとしていますが、${n.found} セクタの後に` +
    `トラック ${n.nextTrack} が始まります`,
  countPastDiskEnd: (n) => `${where(n)}: ヘッダは ${n.said} セクタとしていますが、${n.found} セクタでディスクが終わります`,
  countDisagrees: (n) => `${where(n)}: ヘッダのセクタ数は ` +
    `${n.least === n.most ? n.most : n.least + '〜' + n.most}、見つかったのは ${n.found} セクタです`,
  oddSize: (n) => `${where(n)}: ${idOf(n)} のデータは ${n.bytes} バイトです` +
    (n.n <= 7 ? `（サイズコードでは ${128 << n.n}）` : ''),
  moreOddSizes: (n) => `${where(n)}: ほかに ${n.count} セクタのデータの大きさがサイズコードと違います`,
  duplicate: (n) => `${where(n)}: ${idOf(n)} が ${n.times} 個あります。d88cut は最初のものを読みます`,
  outsideRun: (n) => `${where(n)}: ${idOf(n)} は、多くのトラックが使うセクタ番号 R${n.first}-${n.last} の外にあります` +
    (n.more > 0 ? `（ほかに ${n.more} セクタ）` : ''),
  unknownMedia: (n) => `ディスク ${diskNo(n.disk)}: メディア種別 ${hexOf(n.media)} はどれでもありません` +
    '（2D 0x00、2DD 0x10、2HD 0x20、1D 0x30、1DD 0x40）',
  mediaDoubleButSingle: (n) => `ディスク ${diskNo(n.disk)}: メディア ${MEDIA_NAMES[n.media]} は両面ですが、` +
    'セクタ ID はトラック表の 1 項目に 1 シリンダ（片面）です',
  mediaSingleButDouble: (n) => `ディスク ${diskNo(n.disk)}: メディア ${MEDIA_NAMES[n.media]} は片面ですが、` +
    'ヘッド 1 にトラックがあります',
  mediaCylinders: (n) => `ディスク ${diskNo(n.disk)}: メディア ${MEDIA_NAMES[n.media]} は約 ${n.holds} シリンダですが、` +
    `ディスクは ${n.cylinders} シリンダです`,
  mediaNeedsHighDensity: (n) => `ディスク ${diskNo(n.disk)}: メディア ${MEDIA_NAMES[n.media]} ですが、` +
    `${n.sectors} セクタ × ${n.sectorBytes} バイト（${n.bytes} バイト）のトラックには高密度（2HD）が要ります`,
  trackOutside: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} はディスク（サイズ ${n.size}）の外です`,
  trackInHeader: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} はディスクヘッダの中を指しています`,
  sameOffset: (n) => `${where(n)}: トラック ${n.sameAs} と同じ位置から始まります`,
  noDisk: () => 'ファイルがディスクヘッダ（688 バイト）より短く、ディスクがありません',
  headerUnread: (n) => `ディスク ${diskNo(n.disk)}: ヘッダが読めません`,
  fileEnds: (n) => `ディスク ${diskNo(n.disk)}: ファイルはオフセット ${n.end} で終わっています` +
    (n.track !== undefined ? `。トラック ${n.track}（C${n.c} H${n.h}）の途中で、ヘッダの ${n.said} セクタの` +
      `うち ${n.found} セクタだけがあります` : '') +
    (n.lost > 0 ? `。トラック ${n.firstLost}` + (n.lost > 1 ? `〜${n.lastLost} の ${n.lost} 本` : '') +
      ' はその後ろです' : ''),
  bytesAfterLastDisk: (n) => `ファイルの最後のディスクの後ろに ${n.bytes} バイトあります` +
    (n.disks === 64 ? '（64 枚より後は読みません）' : ''),
  implausibleHeaders: (n) => `ディスク ${diskNo(n.disk)}: セクタヘッダ ${n.headers} 個のうち、トラックの位置` +
    `（シリンダ・ヘッド、サイズコード 0〜7）に合うものが ${n.fitting} 個しかありません。切り出しも変換もできません`,
  otherFormat: () => 'D88 イメージではありません（下はそのバイトを D88 として読んだものです）',
  shortHeader: (n) => `ディスク ${diskNo(n.disk)}: 最初のトラックが 0x2A0 から始まるので、ヘッダは 672 バイトで、` +
    'トラック表の 160〜163 はセクタのバイトです',
};

// What fix mended or kept, in Japanese, from its codes; English shows
// d88conv's own sentences.
const FIX_JA = {
  headerWidened: (n) => `ディスク ${diskNo(n.disk)}: ヘッダが 672 バイト（最初のトラックが 0x2A0）だったので、` +
    '688 バイトの形に書き直しました',
  trackOutside: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} はディスクの外です。項目を消しました`,
  trackInHeader: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} はディスクヘッダの中を指しています。項目を消しました`,
  sameOffset: (n) => `${where(n)}: トラック ${n.sameAs} と同じ位置から始まります。項目を消しました`,
  emptyTrack: (n) => `${where(n)}: オフセット ${hexOf(n.offset)} にセクタヘッダがありません。項目を消しました`,
  countSet: (n) => (n.swapped ? `${where(n)}: セクタ数がバイトを入れ替えて記録されていました（${n.count} が ` +
    `0x${n.least.toString(16).toUpperCase().padStart(4, '0')}）` : `${where(n)}: ヘッダのセクタ数は ` +
    `${n.least === n.most ? n.most : n.least + '〜' + n.most}、見つかったのは ${n.count} セクタでした`) +
    `。${n.count} にしました`,
  dataSizeSet: (n) => `${where(n)}: ${idOf(n)} のデータサイズ欄は ${n.stored} バイトですが、データは ` +
    `${n.bytes} バイトです。${n.bytes} にしました`,
  sectorPastTrack: (n) => `${where(n)}: ${idOf(n)}（${n.bytes} バイト）は次のトラックかディスクの終わり` +
    `（${hexOf(n.limit)}）を越えています。外しました`,
  duplicateRemoved: (n) => `${where(n)}: ${idOf(n)} は前のセクタと ID・マーク・データまで同じです` +
    (n.longer ? '。トラックが 1 周に入りきらないので取り除きました' : '。1 つにしました'),
  trackRestored: (n) => `${where(n)}: 項目は ${hexOf(n.stored)} でしたが、その ${n.sectors} セクタ` +
    `（C${n.c} H${n.h}）はオフセット ${hexOf(n.offset)}、` +
    (n.inside < 0 ? '最初のトラックの前' : `トラック ${n.inside} のバイトの中`) +
    `にあります。項目を ${hexOf(n.entry)} にしました`,
  tracksLost: (n) => `ディスク ${diskNo(n.disk)}: ファイルはオフセット ${n.end} で終わっています。トラック ${n.first}` +
    (n.count > 1 ? `〜${n.last} の ${n.count} 本` : '') + ' はその後ろにあったので、項目を消しました',
  trackCut: (n) => `${where(n)}: ファイルがトラックの途中で終わっています。ヘッダの ${n.said} セクタのうち` +
    `ある ${n.kept} セクタを残し、セクタ数を ${n.kept} にしました`,
  sizeFieldSet: (n) => `ディスク ${diskNo(n.disk)}: ディスクサイズ欄は ${n.stored} バイトでした。${n.bytes} にしました`,
  protectSet: (n) => `ディスク ${diskNo(n.disk)}: 書き込み禁止バイト ${hex(n.stored)} を 0x10（禁止）にしました`,
  oddSize: (n) => `${where(n)}: ${idOf(n)} のデータは ${n.bytes} バイトです` +
    (n.n <= 7 ? `（サイズコードでは ${128 << n.n}）` : '') + '。そのままにしました',
  duplicate: (n) => `${where(n)}: ${idOf(n)} が ${n.times} 個あります。そのままにしました`,
  noSector: (n) => `${where(n)}: セクタがありません（オフセット ${hexOf(n.offset)} からは詰め物）。そのままにしました`,
  bytesAfterLastDisk: (n) => `ファイルの最後のディスクの後ろに ${n.bytes} バイトあります。そのままにしました`,
  headerUnread: (n) => `ディスク ${diskNo(n.disk)}: ヘッダが読めません。その ${n.bytes} バイトはそのままにしました`,
};

// What the HFE file holds other than as the disk had it, in Japanese.
const HFE_JA = {
  oddSize: (n) => `トラック ${n.track} ${idOf(n)}: データは ${n.bytes} バイト` +
    (n.n <= 7 ? `（サイズコードでは ${128 << n.n}）` : '') + 'です。そのまま書き、CRC もそれに合わせました',
  status: (n) => `トラック ${n.track} ${idOf(n)}: ステータス ${hex(n.status)} はディスク上に表せません。読んだとおりに書きました`,
  mixedDensity: (n) => `トラック ${n.track}: FM ${n.fm} セクタと MFM ${n.mfm} セクタが混ざっています。` +
    `すべて ${n.fm > n.mfm ? 'FM' : 'MFM'} で書きました`,
  gapShortened: (n) => `トラック ${n.track}: 1 周に収めるためギャップ 3 を ${n.gap3} バイトに縮めました`,
  trackLost: (n) => `トラック ${n.track} はファイルの終わりより後ろです。空のトラックにしました`,
  dataCut: (n) => `トラック ${n.track} ${idOf(n)}: データの途中でファイルが終わっています。ある分だけ書きました`,
  strayData: (n) => `シリンダ ${n.cylinder} 面 ${n.side}: どの ID にも属さないデータが ${n.count} 個あります。外しました`,
  unreadableTrack: (n) => `シリンダ ${n.cylinder}: セルがファイルの終わりより後ろにあります。外しました`,
  cellsCut: (n) => `シリンダ ${n.cylinder}: セルの途中でファイルが終わっています。その後ろにあったものは外しました`,
  cylindersLeftOut: (n) => `シリンダ ${n.from}〜${n.to} は D88 のディスクに入りきりません。外しました`,
  cutShort: (n) => `シリンダ ${n.cylinder} 面 ${n.side} ${idOf(n)}: データの途中で 1 周が終わっています`,
  runsOn: (n) => `シリンダ ${n.cylinder} 面 ${n.side} ${idOf(n)}: 次のフィールドまでにデータを閉じる CRC がありません。` +
    `そこまでの ${n.bytes} バイトをデータ CRC エラーとして残しました`,
  oddLength: (n) => `シリンダ ${n.cylinder} 面 ${n.side} ${idOf(n)}: CRC が ${n.bytes} バイトでデータを閉じています` +
    (n.n <= 7 ? `（サイズコードでは ${128 << n.n}）` : '') + '。そのとおりに読みました',
  noCells: (n) => `${cylindersOf(n)}: トラック表にセルがありません。外しました`,
  listShort: (n) => `${cylindersOf(n)}: ヘッダは ${n.cylinders} シリンダとしていますが、トラック表がその項目の前で終わっています。外しました`,
  intoList: (n) => `シリンダ ${n.cylinder}: セルがファイルのヘッダかトラック表の上にあります。外しました`,
  overlapsCells: (n) => `シリンダ ${n.cylinder}: セルがシリンダ ${n.other} のセルの上にあります。外しました`,
  mediaOverruled: (n) => `メディア ${MEDIA_NAMES[n.media]} ですが、トラックには最大 ${n.bytes} バイトあり、高密度（2HD）が要ります。` +
    `トラックに合わせて ${n.kbps} kbit/s・${n.rpm} rpm で書きました`,
};

// Cylinders from n.from to n.to, in Japanese.
function cylindersOf(n) {
  return n.from === n.to ? `シリンダ ${n.from}` : `シリンダ ${n.from}〜${n.to}`;
}

// Why a disk cannot be a raw image, in Japanese, from the refusal's code.
const REFUSALS_JA = {
  noSector: () => 'ディスクにセクタがありません',
  foreignId: (n) => `トラック ${n.track}（C${n.c} H${n.h}）に別のトラックの ID のセクタ ` +
    `C${n.sc} H${n.sh} R${n.sr} N${n.sn} があります`,
  otherSize: (n) => `トラック ${n.track}（C${n.c} H${n.h}）に ${n.bytes} バイト（N${n.n}）のセクタがあります。` +
    `ディスクのセクタは ${n.size} バイトです`,
  outsideRun: (n) => `トラック ${n.track}（C${n.c} H${n.h}）のセクタ R${n.r} はディスクの R${n.first}-${n.last} の外です`,
  tooMany: (n) => `トラック ${n.track}（C${n.c} H${n.h}）に ${n.found} セクタあります。ディスクのトラックは ` +
    `${n.sectors} セクタです`,
  noDisk: () => 'ディスクがありません。ファイルがディスクヘッダ（688 バイト）より短いです',
  notADisk: () => 'ディスクがありません。先頭 688 バイトはディスクヘッダではありません' +
    '（トラック表がファイルの中のトラックを指さず、ディスクサイズ欄もファイルに合いません）',
  headerUnread: (n) => `ディスク ${diskNo(n.disk)} のヘッダが読めません`,
  notWhole: (n) => `ディスク ${diskNo(n.disk)} がそろっていません。ディスクサイズ欄は ${n.sizeField} バイトですが、` +
    `ファイルにはその先頭から ${n.bytes} バイトしかありません`,
  tooManyDisks: () => 'ディスクが 64 枚を超えています。65 枚目からは失われます',
  noWholeTrack: (n) => `トラック ${n.track} の途中でファイルが終わっています（ヘッダの ${n.said} セクタのうち ${n.found}）。` +
    'ディスクにそろったトラックがなく、1 トラックのセクタ数がわかりません',
  runTooLong: (n) => `トラックのセクタ番号が ${n.sectors} 通りあり、1 トラックに入る ${n.most} を超えます`,
  doesNotFit: (n) => `トラック ${n.track}（C${n.c} H${n.h}）は ${n.kbps} kbit/s・${n.rpm} rpm の 1 周より ` +
    `${n.over} バイト長く、ギャップ 3 を ${n.gap3} バイトにしても収まりません`,
  tooManyCylinders: (n) => `シリンダが ${n.cylinders} あります。HFE は 255 シリンダまでです`,
  noSuchDisk: (n) => `ディスク ${diskNo(n.disk)} はありません`,
};

// A refusal in the page's language: from its code in Japanese, else the
// tool's own sentence.
function refusalOf(result) {
  const words = result.reason && REFUSALS_JA[result.reason.code];
  return language === 'ja' && words ? words(result.reason) : renumbered(result.why, result.reason);
}

function hexOf(value) { return '0x' + value.toString(16).toUpperCase(); }
function idOf(n) { return `C${n.c} H${n.h} R${n.r} N${n.n}`; }
function where(n) {
  return `ディスク ${diskNo(n.disk)}` + (n.track === undefined ? '' : ` トラック ${n.track}`);
}

// The page counts disks from 1, as people do and as split names its files;
// the tools count from 0 (d88info's index, --disk) and begin a sentence with
// the disk it is about ("disk 0: ..."), which the page renumbers by the
// sentence's code.
function diskNo(index) { return index + 1; }

function renumbered(text, code) {
  const said = code && code.disk !== undefined ? 'disk ' + code.disk : '';
  if (!said || !text.startsWith(said) || /\d/.test(text.charAt(said.length))) return text;
  return 'disk ' + diskNo(code.disk) + text.slice(said.length);
}

// What d88fs names of a disk's file system, in Japanese from the codes;
// English shows d88info's own words.
const FS_PROBLEMS_JA = {
  crosses: (p) => `チェーンがクラスタ ${p.cluster} でほかのファイルと交わっています`,
  loop: (p) => `チェーンがクラスタ ${clusterOf(p)} に戻っています`,
  outside: (p) => `チェーンがディスクの外に出ています（クラスタ ${clusterOf(p)}）`,
  free: (p) => `チェーンが空きクラスタ ${clusterOf(p)} に入っています`,
  reserved: (p) => `チェーンが予約クラスタ ${clusterOf(p)} に入っています`,
  badEnd: (p) => `チェーンのクラスタ ${clusterOf(p)} に正しい値がありません`,
  chainShort: (p) => `チェーンには ${p.size} バイトのうち ${p.bytes} バイトしかありません`,
  fatCopiesDiffer: () => 'FAT の写しが食い違っています。最初のものを読みます',
  folderNotRead: () => 'フォルダのチェーンが壊れているか戻っているので、中のファイルは一覧にありません',
  directorySectorMissing: () => 'ディレクトリのセクタがディスクにありません',
};

function clusterOf(p) {
  return p.cluster !== undefined ? p.cluster : p.group;
}

function fsProblem(p) {
  const words = language === 'ja' && FS_PROBLEMS_JA[p.code];
  return words ? (p.path ? p.path + ': ' : '') + words(p) : p.text;
}

// The notes of a report or a disk in the page's language.
function notesOf(texts, codes) {
  return texts.map((text, i) => {
    const code = codes && codes[i];
    return language === 'ja' && code && NOTES_JA[code.code] ? NOTES_JA[code.code](code) : renumbered(text, code);
  });
}
