// The page: reads a dropped or chosen image into the WebAssembly module's
// in-memory file system and shows, cuts and converts it with the tools'
// own code (d88.js). Nothing is sent anywhere.
'use strict';

const TEXTS = {
  en: {
    title: 'D88 disk tools',
    lead: 'Open a D88 floppy-disk image to see what it holds, cut its files or convert it. ' +
      'Nothing leaves your computer: the page works offline.',
    drop: 'Drop a disk image (D88, FDI, NFD, DIM, IMD and the others, or HFE) here, or choose one',
    choose: 'Choose an image',
    sample: 'No image at hand? Open a sample disk',
    sampleFrom: 'SOS_TEST.d88: a Sharp X1 disk of 12 test programs, from the SOS_SWORDforWeb project ' +
      '(© 2022 猫大名 ねこ猫, free for any use).',
    plan: 'What d88cut cuts from the first disk',
    planLead: 'Cut takes nine fixed runs of sectors (PROG from track 8, MUS00 to MUS07 from tracks 53 to 56), ' +
      'not the disk\'s own files: on other disks they hold whatever those sectors hold.',
    filesTitle: 'Files on the disk',
    type: 'Type',
    filesZip: 'All the disk\'s files (zip)',
    fsFound: '{fs}: {n} file(s), as d88fs lists them.',
    fsNone: 'No known file system (N88-BASIC, Hu-BASIC, F-BASIC, FAT12) agrees with this disk.',
    filesDone: 'Wrote {name}: {n} file(s).',
    filesFaulty: '{path}: its chain is not sound; written as far as it could be read.',
    notD88: 'This does not look like a D88 image: {why}. Nothing here can be cut or converted.',
    notD88Media: 'the media byte {media} is none a D88 disk has',
    notD88Tracks: 'no track holds a sector',
    notD88Container: 'it is {what}',
    notD88Headers: 'only {fitting} of its {headers} sector headers fit the tracks that hold them',
    containers: {png: 'a PNG image', jpeg: 'a JPEG image', gif: 'a GIF image', zip: 'a ZIP archive',
      gzip: 'a gzip-compressed file', lzh: 'an LZH archive', rar: 'a RAR archive', '7z': 'a 7-Zip archive',
      hfe: 'an HFE file', fdi: 'an FDI image (Anex86)', fdd: 'an FDD image (Virtual98)',
      nfd: 'an NFD image (T98-Next)', imd: 'an IMD image (ImageDisk)', td0: 'a TD0 image (Teledisk)',
      dsk: 'a CPC DSK image', edsk: 'an extended CPC DSK image', dim: 'a DIM image (X68000 DIFC)',
      dcp: 'a DCP/DCU image', dip: 'a DIP image', flat: 'a flat image (known by its size)'},
    readFrom: 'Read from {what}: its disks shown as D88 holds them.',
    commentLeft: 'Its comment "{comment}" is more than the 16 bytes of a D88 name hold.',
    fdi: 'This disk as FDI (Anex86)', dim: 'This disk as DIM (X68000)',
    imd: 'This disk as IMD (ImageDisk)', nfd: 'This disk as NFD (T98-Next)',
    writerNames: {fdi: 'FDI', dim: 'DIM', imd: 'IMD', nfd: 'NFD'},
    containerDone: 'Wrote {name} ({bytes} bytes).',
    containerRefused: 'This disk cannot be {what} image: {why}; nothing is written.',
    containerArticle: {fdi: 'an FDI', dim: 'a DIM', imd: 'an IMD', nfd: 'an NFD'},
    loss: 'the {what} image does not keep {loss}{where}',
    lossWhere: ' ({sectors} {unit}, from track {track})',
    lossTrack: ' (from track {track})',
    losses: {sectorIds: 'sector IDs other than the track\'s own and R 1 to n',
      order: 'the sectors\' order in a track (written by R)', density: 'FM recording (written as MFM)',
      rate: 'the data rate', deleted: 'deleted data marks', status: 'CRC errors and the other sector statuses',
      mixedSizes: 'sectors of several sizes', oddLength: 'data of another length than its size code\'s (cut or filled)',
      filled: 'absent sectors and tracks (written filled)', comment: 'the disk\'s name or comment, or part of it',
      writeProtect: 'the write protection', tracks: 'absent tracks apart from empty ones', other: 'something'},
    fsUnsound: 'not sound',
    readFailed: '{name} could not be read (a folder, or a file that went away).',
    manyFiles: 'Opened {name}; the other {n} file(s) were not (one image at a time).',
    file: 'File', bytes: 'Bytes', result: 'Result',
    cut: 'Cut: all files as one zip',
    convert: 'Convert',
    raw: 'This disk as a raw image',
    split: 'One .d88 per disk (zip)',
    hfe: 'This disk as HFE (floppy emulators)',
    hfeDone: 'Wrote {name} ({cylinders} cylinders, {sides} side(s), {kbps} kbit/s, {rpm} rpm).',
    hfeRead: 'Read the HFE file {name} ({cylinders} cylinders, {sides} side(s)): shown here as {d88} ' +
      '({bytes} bytes).',
    hfeD88: 'This disk as a .d88 file',
    hfeUnread: '{name}: {why}.',
    hfeRefused: {notHfe: 'not an HFE file that can be read', hfe3: 'an HFE file of version 3, which is not read',
      noTrack: 'an HFE file with no track that holds a sector'},
    notes: 'Notes',
    footer: 'The same code as the d88cut, d88info, d88conv and d88fs console tools, compiled to WebAssembly.',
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
    moreMarks: '... and {n} more',
    textMap: 'The map in characters, as d88info --map draws it',
    mapLegend: ['. sector', 'D deleted data', 'C CRC error', 'E other error status',
      '- missing from the track\'s run', 'F foreign ID', 'S short data', '+ more sectors than the run',
      '(blank) no track', '~ past the end of the file', '? track offset outside the disk'],
    cellHelp: 'Point at a cell, tap it, or move over the cells with the arrow keys to see the sector.',
    diskTitle: 'The disk',
    byteUnit: 'bytes',
    gridLabel: 'The disk\'s sectors: {cylinders} cylinders, {heads} head(s), {sectors} sectors a track',
    cellStates: {ok: 'read as it is', marked: 'CRC error, deleted data or another mark', fm: 'FM',
      short: 'holds less than its size', missing: 'not on its track', lost: 'past the end of the file',
      outside: 'its track\'s offset lies outside the disk', absent: 'no track here',
      foreign: 'another track\'s ID'},
    foreignId: 'ID C{c} H{h} R{r}, another track\'s',
    sameAs: 'the sectors of track {track}, at the same offset',
    noneNotes: 'None.',
    moreNotes: '... and {n} more notes',
    cutting: 'cutting ... {name}',
    cutFailed: '{name} could not be written.',
    cutDone: 'Cut {n} file(s).',
    cutNone: 'Nothing of the plan is on this disk: no file was cut.',
    rawDone: 'Wrote {name} ({geometry}).',
    splitDone: 'Wrote {n} file(s) into {name}.',
    refused: 'Not converted: {why}',
    notWritten: 'Not written: {why}',
    moreSectors: '... and {n} more sectors',
    comma: ', ',
    repair: 'Repair and edit',
    fix: 'Repair: a mended copy',
    fixDone: 'Wrote {name}: {n} change(s).',
    fixNothing: 'Nothing to mend: {name} is a copy.',
    moreFix: '... and {n} more',
    protectLabel: 'Write protection', asItIs: 'as it is', on: 'on', off: 'off',
    nameLabel: 'Name', mediaLabel: 'Media',
    set: 'Apply: an edited copy',
    setNothing: 'Nothing to change: choose the write protection, a name or the media first.',
    setDone: 'Wrote {name}: {what}.',
    setProtect: 'write protection {value}', setName: 'name "{value}"', setMedia: 'media {value}',
    blankTitle: 'A blank disk',
    formLabel: 'Form',
    unformatted: 'unformatted: a header alone, for an emulator to format',
    newDisk: 'Make a blank disk',
    newDone: 'Wrote {name} ({bytes} bytes).',
    nameRefused: {notUtf8: 'the name is not text', notShiftJis: 'the name cannot be written in Shift_JIS',
      tooLong: 'the name takes more than 16 bytes in Shift_JIS'},
    language: '日本語',
    reasons: {
      trackAbsent: 'track {track} is absent',
      trackUnreadable: 'track {track} is unreadable',
      trackPastEnd: 'track {track} lies past the end of the file',
      notFound: '{id} not found on track {track}',
      noData: '{id} on track {track} holds no data',
      shortData: '{id} on track {track} holds only {bytes} bytes',
      fileEnds: 'the file ends inside {id} on track {track}',
    },
    mark: 'track {track} R{r} {marks}',
    sector: 'track {track} (C{c} H{h}) R{r}: {what}',
    sectorMissing: 'missing, filled with {fill}',
    sectorShort: '{bytes} bytes short, filled with {fill}',
    sectorMarked: '{marks}, written as read',
    sectorCopies: '{copies} copies alike in marks and data, taken once',
    sectorCopiesDiffer: '{copies} copies that differ, the first taken (as d88cut reads it)',
    join: '; ',
    markWords: {fm: 'FM', deleted: 'deleted data', density: 'density {value}',
      0xA0: 'ID CRC error', 0xB0: 'data CRC error', 0xE0: 'no address mark',
      0xF0: 'no data mark', status: 'status {value}'},
  },
  ja: {
    title: 'D88 ディスクツール',
    lead: 'D88 フロッピーディスクイメージを開くと、中身の確認、ファイルの切り出し、変換ができます。' +
      'データはパソコンの外に出ません（オフラインで動きます）。',
    drop: 'ディスクイメージ（D88、FDI、NFD、DIM、IMD など、または HFE）をここにドロップするか、選んでください',
    choose: 'イメージを選ぶ',
    sample: 'イメージがなければ、見本のディスクを開けます',
    sampleFrom: 'SOS_TEST.d88: テストプログラム 12 本の入ったシャープ X1 用ディスク。SOS_SWORDforWeb ' +
      'プロジェクトのものです（© 2022 猫大名 ねこ猫、用途自由）。',
    plan: 'd88cut が最初のディスクから切り出すもの',
    planLead: '切り出しは決まった 9 つのセクタ列（PROG はトラック 8 から、MUS00〜MUS07 はトラック 53〜56）で、' +
      'ディスク自身のファイルではありません。ほかのディスクでは、そのセクタにあるものがそのまま出ます。',
    filesTitle: 'ディスクのファイル',
    type: '種類',
    filesZip: 'ディスクの全ファイル (zip)',
    fsFound: '{fs}: {n} 個のファイル（d88fs の一覧と同じ）。',
    fsNone: 'このディスクに合うファイルシステム（N88-BASIC・Hu-BASIC・F-BASIC・FAT12）はありません。',
    filesDone: '{name} を作りました（{n} 個のファイル）。',
    filesFaulty: '{path}: チェーンが壊れています。読めたところまで書きました。',
    notD88: 'D88 イメージではないようです: {why}。切り出しも変換もできません。',
    notD88Media: 'メディア種別 {media} は D88 のディスクにありません',
    notD88Tracks: 'セクタのあるトラックがありません',
    notD88Container: '{what}です',
    notD88Headers: 'セクタヘッダ {headers} 個のうち、トラックの位置に合うものが {fitting} 個しかありません',
    containers: {png: 'PNG 画像', jpeg: 'JPEG 画像', gif: 'GIF 画像', zip: 'ZIP 書庫',
      gzip: 'gzip で圧縮したファイル', lzh: 'LZH 書庫', rar: 'RAR 書庫', '7z': '7-Zip 書庫',
      hfe: 'HFE ファイル', fdi: 'FDI イメージ（Anex86）', fdd: 'FDD イメージ（Virtual98）',
      nfd: 'NFD イメージ（T98-Next）', imd: 'IMD イメージ（ImageDisk）', td0: 'TD0 イメージ（Teledisk）',
      dsk: 'CPC DSK イメージ', edsk: '拡張 CPC DSK イメージ', dim: 'DIM イメージ（X68000 DIFC）',
      dcp: 'DCP/DCU イメージ', dip: 'DIP イメージ', flat: 'ベタイメージ（大きさで判別）'},
    readFrom: '{what}として読みました。ディスクは D88 に収めた形で示しています。',
    commentLeft: 'コメント「{comment}」は D88 の名前（16 バイト）に収まりません。',
    fdi: 'このディスクを FDI に（Anex86）', dim: 'このディスクを DIM に（X68000）',
    imd: 'このディスクを IMD に（ImageDisk）', nfd: 'このディスクを NFD に（T98-Next）',
    writerNames: {fdi: 'FDI', dim: 'DIM', imd: 'IMD', nfd: 'NFD'},
    containerDone: '{name} を作りました（{bytes} バイト）。',
    containerRefused: 'このディスクは {what} イメージにできません。{why}。何も書いていません。',
    containerArticle: {fdi: 'FDI', dim: 'DIM', imd: 'IMD', nfd: 'NFD'},
    writeRefused: {
      geometry: '{where}の形（{value} セクタ）をこの形式は収められません',
      changed: '{where}が同じセクタとして読み戻せません',
      unwritable: 'この形式には収められません'},
    loss: '{what} イメージには{loss}が残りません{where}',
    lossWhere: '（{sectors} セクタ、トラック {track} から）',
    lossTrack: '（トラック {track} から）',
    losses: {sectorIds: 'トラックの位置と R 1〜n 以外のセクタ ID',
      order: 'トラック内のセクタの順序（R の順に書きます）', density: 'FM 記録（MFM として書きます）',
      rate: 'データレート', deleted: '削除データマーク', status: 'CRC エラーなどのセクタの状態',
      mixedSizes: '大きさの異なるセクタ', oddLength: 'サイズコードと長さの違うデータ（切るか埋めます）',
      filled: 'ないセクタとトラック（埋めて書きます）', comment: 'ディスクの名前やコメント（の一部）',
      writeProtect: '書き込み禁止', tracks: '空のトラックと区別した、ないトラック', other: '何か'},
    fsUnsound: '壊れています',
    readFailed: '{name} を読めませんでした（フォルダか、なくなったファイルです）。',
    manyFiles: '{name} を開きました。ほかの {n} 個は開いていません（一度に 1 つです）。',
    file: 'ファイル', bytes: 'バイト', result: '結果',
    cut: '切り出し: 全ファイルを zip で',
    convert: '変換',
    raw: 'このディスクをベタイメージに',
    split: 'ディスクごとの .d88 (zip)',
    hfe: 'このディスクを HFE に（フロッピーエミュレータ用）',
    hfeDone: '{name} を作りました（{cylinders} シリンダ、{sides} 面、{kbps} kbit/s、{rpm} rpm）。',
    hfeRead: 'HFE ファイル {name} を読みました（{cylinders} シリンダ、{sides} 面）。{d88}（{bytes} バイト）として' +
      '表示しています。',
    hfeD88: 'このディスクを .d88 ファイルに',
    hfeUnread: '{name}: {why}。',
    hfeRefused: {notHfe: '読める HFE ファイルではありません', hfe3: 'HFE バージョン 3 のファイルは読めません',
      noTrack: 'セクタのあるトラックがない HFE ファイルです'},
    notes: '注意',
    footer: 'コンソール版 d88cut・d88info・d88conv・d88fs と同じコードを WebAssembly にしたものです。',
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
    moreMarks: '…ほか {n} 個',
    textMap: '文字の図（d88info --map と同じ）',
    mapLegend: ['. セクタ', 'D 削除データ', 'C CRC エラー', 'E ほかのエラーステータス',
      '- トラックの番号列にない', 'F 別のトラックの ID', 'S データが短い', '+ 番号列より多いセクタ',
      '（空白）トラックがない', '~ ファイルの終わりより後ろ', '? トラック位置がディスクの外'],
    cellHelp: 'マスを指すか、タップするか、矢印キーで動かすと、そのセクタのことが出ます。',
    diskTitle: 'ディスクの中',
    byteUnit: 'バイト',
    gridLabel: 'ディスクのセクタ: {cylinders} シリンダ、{heads} ヘッド、1 トラック {sectors} セクタ',
    cellStates: {ok: 'そのまま読める', marked: 'CRC エラー・削除データなどの印', fm: 'FM',
      short: 'サイズより短い', missing: 'トラックにない', lost: 'ファイルの終わりより後ろ',
      outside: 'トラック位置がディスクの外', absent: 'トラックがない',
      foreign: '別のトラックの ID'},
    foreignId: 'ID は別のトラックの C{c} H{h} R{r}',
    sameAs: '同じ位置のトラック {track} のセクタ',
    noneNotes: 'ありません。',
    moreNotes: '…ほか {n} 件',
    cutting: '{name} を切り出しています…',
    cutFailed: '{name} を書き込めませんでした。',
    cutDone: '{n} 個のファイルを切り出しました。',
    cutNone: 'このディスクには切り出す部分がありません。',
    rawDone: '{name} を作りました（{geometry}）。',
    splitDone: '{n} 個のファイルを {name} にまとめました。',
    refused: '変換できません: {why}',
    notWritten: '作れません: {why}',
    moreSectors: '…ほか {n} セクタ',
    comma: '、',
    repair: '修復と編集',
    fix: '修復: 直したコピーを作る',
    fixDone: '{name} を作りました（{n} か所を直しました）。',
    fixNothing: '直すところはありません。{name} はそのままのコピーです。',
    moreFix: '…ほか {n} 件',
    protectLabel: '書き込み禁止', asItIs: 'そのまま', on: 'する', off: 'しない',
    nameLabel: '名前', mediaLabel: 'メディア',
    set: '適用: 書き換えたコピーを作る',
    setNothing: '変える項目がありません。書き込み禁止・名前・メディアのどれかを選んでください。',
    setDone: '{name} を作りました（{what}）。',
    setProtect: '書き込み禁止を{value}', setName: '名前「{value}」', setMedia: 'メディア {value}',
    blankTitle: '空のディスク',
    formLabel: '形式',
    unformatted: '未フォーマット: ヘッダだけ（エミュレータでフォーマットします）',
    newDisk: '空のディスクを作る',
    newDone: '{name} を作りました（{bytes} バイト）。',
    nameRefused: {notUtf8: '名前が文字になっていません', notShiftJis: '名前をシフト JIS で書けません',
      tooLong: '名前がシフト JIS で 16 バイトを超えます'},
    language: 'English',
    reasons: {
      trackAbsent: 'トラック {track} がありません',
      trackUnreadable: 'トラック {track} が読めません',
      trackPastEnd: 'トラック {track} はファイルの終わりより後ろです',
      notFound: 'トラック {track} に {id} がありません',
      noData: 'トラック {track} の {id} にデータがありません',
      shortData: 'トラック {track} の {id} は {bytes} バイトしかありません',
      fileEnds: 'ファイルがトラック {track} の {id} の途中で終わっています',
    },
    mark: 'トラック {track} R{r} {marks}',
    sector: 'トラック {track} (C{c} H{h}) R{r}: {what}',
    sectorMissing: 'ありません。{fill} で埋めました',
    sectorShort: '{bytes} バイト足りません。{fill} で埋めました',
    sectorMarked: '{marks}（読んだとおりに書きました）',
    sectorCopies: '印も中身も同じ写しが {copies} 個あります。1 つとして書きました',
    sectorCopiesDiffer: '中身の違う写しが {copies} 個あります。最初のものを書きました（d88cut の読み方です）',
    join: '。',
    markWords: {fm: 'FM', deleted: '削除データ', density: '密度 {value}',
      0xA0: 'ID CRC エラー', 0xB0: 'データ CRC エラー', 0xE0: 'アドレスマークなし',
      0xF0: 'データマークなし', status: 'ステータス {value}'},
    layouts: {
      'double-sided': '両面',
      'single-sided': '片面',
      'double-sided, head 1 IDs with H0': '両面（裏面のセクタ ID は H0）',
    },
  },
};

// Seeing inside: a file as its listing, its text or a hex dump, as d88fs cat
// shows it, and a sector of the picture as d88info --sector shows it.
Object.assign(TEXTS.en, {
  viewHelp: 'Choose a file to see it: a BASIC program as its listing, a text file as text, anything as a hex dump.',
  viewFile: 'Show {path}',
  viewTitle: '{path} ({bytes} bytes): {what}',
  viewBasic: 'a {dialect} program, as LIST prints it',
  viewText: 'text',
  viewHex: 'hex dump',
  viewNone: 'neither a program nor text',
  viewListing: 'Listing', viewAsText: 'Text', viewAsHex: 'Hex dump',
  viewModes: 'Show the file as',
  viewEmpty: '(no lines)',
  viewUnread: '{path} cannot be shown: {why}.',
  viewRefused: {noFile: 'no such file', noFileSystem: 'no known file system', noDisk: 'the disk cannot be read',
    noImage: 'the image cannot be read', noMode: 'no such way to show it'},
  protectedSave: 'A protected save (,P), which cannot be listed; the hex dump shows its bytes as stored.',
  notText: 'Not text ({type}); the hex dump shows its bytes.',
  listingStops: 'The program is listed only as far as it is sound: {what} (at byte {offset}).',
  listingCodes: {linkLoops: 'a line\'s link points back', linkPastEnd: 'a line\'s link runs past the file',
    linkMismatch: 'a line\'s link does not point at the next line', lineCut: 'the file ends inside a line',
    lineUnterminated: 'a line has no end', programUnterminated: 'the program has no end mark',
    literalCut: 'a number is cut short', unknownToken: 'a token the table does not know',
    unknownLiteral: 'a number of an unknown form', lineRefUnresolved: 'a line reference points nowhere',
    headerMissing: 'the program\'s header is missing', dialectNotListed: 'this dialect is not listed yet',
    notImplemented: 'this dialect is not listed yet'},
  chainFaults: {crosses: 'its chain crosses another file\'s at cluster {cluster}',
    loop: 'its chain comes back to cluster {cluster}', outside: 'its chain leaves the disk (cluster {cluster})',
    free: 'its chain runs onto free cluster {cluster}', reserved: 'its chain runs onto reserved cluster {cluster}',
    badEnd: 'cluster {cluster} of its chain holds no valid entry',
    sectorMarked: '{where} of it was read with a CRC error or another mark; shown as read',
    sectorDeleted: '{where} of it carries a deleted-data mark; shown as read',
    sectorShort: '{where} of it holds {bytes} of its {size} bytes; the rest is shown as zeros',
    sectorMissing: '{where} of it is not on the disk',
    chainShort: 'its chain holds {bytes} of its {size} bytes', other: 'its chain is not sound ({code})'},
  sectorHead: 'C{c} H{h} R{r} N{n} of track {track} (cylinder {cylinder} head {head}), {bytes} bytes: {marks}',
  noMarks: 'no marks',
  sectorPart: 'only {read} of its {bytes} bytes are in the file',
  sectorUse: '{fs}: {uses}',
  sectorUnused: '{fs}: not used by the file system',
  sectorCopiesOfId: '{n} sectors carry this ID; this one is the one on track {track}',
  sectorUses: {fat: 'the FAT', directory: 'the directory', folder: 'the directory of the folder {path}',
    file: 'a sector of the file {path}', idSector: 'the ID sector', bootProgram: 'the boot program the IPL loads',
    bootSector: 'the boot sector', ipl: 'the IPL sector (the first sector, which the machine loads at start)'},
});

Object.assign(TEXTS.ja, {
  viewHelp: 'ファイルを選ぶと中身が出ます。BASIC プログラムはリスト、テキストファイルはテキスト、どれも 16 進ダンプで見られます。',
  viewFile: '{path} を表示',
  viewTitle: '{path}（{bytes} バイト）: {what}',
  viewBasic: '{dialect} のプログラム（LIST で出るとおり）',
  viewText: 'テキスト',
  viewHex: '16 進ダンプ',
  viewNone: 'プログラムでもテキストでもありません',
  viewListing: 'リスト', viewAsText: 'テキスト', viewAsHex: '16 進ダンプ',
  viewModes: 'ファイルの表示のしかた',
  viewEmpty: '（行がありません）',
  viewUnread: '{path} を表示できません: {why}。',
  viewRefused: {noFile: 'そのファイルはありません', noFileSystem: '合うファイルシステムがありません',
    noDisk: 'ディスクが読めません', noImage: 'イメージが読めません', noMode: 'その表示のしかたはありません'},
  protectedSave: '保護された保存 (,P) のため表示できません。16 進ダンプで保存されたままのバイトを見られます。',
  notText: 'テキストではありません（{type}）。16 進ダンプでバイトを見られます。',
  listingStops: 'プログラムは正しいところまでしか表示していません: {what}（{offset} バイト目）。',
  listingCodes: {linkLoops: '行のリンクが前に戻っています', linkPastEnd: '行のリンクがファイルの外を指しています',
    linkMismatch: '行のリンクが次の行を指していません', lineCut: '行の途中でファイルが終わっています',
    lineUnterminated: '行の終わりがありません', programUnterminated: 'プログラムの終わりの印がありません',
    literalCut: '数値が途中で切れています', unknownToken: '表にない中間コードがあります',
    unknownLiteral: '形のわからない数値があります', lineRefUnresolved: '行番号の参照先がありません',
    headerMissing: 'プログラムの先頭部分がありません', dialectNotListed: 'この BASIC はまだ表示できません',
    notImplemented: 'この BASIC はまだ表示できません'},
  chainFaults: {crosses: 'チェーンがクラスタ {cluster} でほかのファイルと交わっています',
    loop: 'チェーンがクラスタ {cluster} に戻っています', outside: 'チェーンがディスクの外に出ています（クラスタ {cluster}）',
    free: 'チェーンが空きクラスタ {cluster} に入っています', reserved: 'チェーンが予約クラスタ {cluster} に入っています',
    badEnd: 'チェーンのクラスタ {cluster} に正しい値がありません',
    sectorMarked: '{where} は CRC エラーなどの印つきで読みました。読んだとおりに表示します',
    sectorDeleted: '{where} には削除データの印があります。読んだとおりに表示します',
    sectorShort: '{where} には {size} バイトのうち {bytes} バイトしかありません。残りはゼロで表示します',
    sectorMissing: '{where} がディスクにありません',
    chainShort: 'チェーンには {size} バイトのうち {bytes} バイトしかありません', other: 'チェーンが壊れています（{code}）'},
  sectorHead: 'トラック {track}（シリンダ {cylinder} ヘッド {head}）の C{c} H{h} R{r} N{n}、{bytes} バイト: {marks}',
  noMarks: '印なし',
  sectorPart: 'ファイルには {bytes} バイトのうち {read} バイトしかありません',
  sectorUse: '{fs}: {uses}',
  sectorUnused: '{fs}: ファイルシステムは使っていません',
  sectorCopiesOfId: 'この ID のセクタが {n} 個あります。これはトラック {track} のものです',
  sectorUses: {fat: 'FAT', directory: 'ディレクトリ', folder: 'フォルダ {path} のディレクトリ',
    file: 'ファイル {path} のセクタ', idSector: 'ID セクタ', bootProgram: 'IPL が読み込むブートプログラム',
    bootSector: 'ブートセクタ', ipl: 'IPL セクタ（起動時に読み込まれる最初のセクタ）'},
});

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

let language = (navigator.language || 'en').toLowerCase().startsWith('ja') ? 'ja' : 'en';
let module = null;
let current = null;  // {name, report, disk}

function t(key, values = {}) {
  return fill(TEXTS[language][key], values);
}

function fill(template, values) {
  return template.replace(/\{(\w+)\}/g, (_, name) => String(values[name]));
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
  if (g.tracks === 0) return;
  holder.appendChild(sectorGrid(d));
  // d88info's own drawing, for those who know it, with the legend in the
  // page's language.
  const text = element('details');
  text.open = !!current.mapOpen;
  text.addEventListener('toggle', () => { current.mapOpen = text.open; });
  text.appendChild(element('summary', t('textMap')));
  const map = element('pre', call('d88_map', ['number'], [current.disk]));
  map.id = 'map';
  text.appendChild(map);
  text.appendChild(element('p', TEXTS[language].mapLegend.join('　'), 'mapLegend'));
  holder.appendChild(text);
}

// The disk as a picture: a row a cylinder, a cell a sector of each head, by
// its state, each cell saying what it is when pointed at.
const CELL_STATES = ['ok', 'marked', 'fm', 'short', 'foreign', 'missing', 'lost', 'outside', 'absent'];
// The layout whose head-1 tracks carry IDs that say H0.
const MZ_LAYOUT = 'double-sided, head 1 IDs with H0';

function sectorGrid(d) {
  const g = d.geometry;
  const heads = g.heads === 2 || g.layout !== 'single-sided' ? Math.max(g.heads, 1) : 1;
  const places = new Map();
  const tracks = new Map();
  for (const track of d.tracks) {
    places.set(track.cylinder + '/' + track.head, track);
    tracks.set(track.index, track);
  }
  const grid = element('div', undefined, 'grid');
  grid.id = 'grid';
  grid.setAttribute('role', 'img');
  grid.setAttribute('aria-label', t('gridLabel', {cylinders: g.cylinders, heads, sectors: g.sectorsPerTrack}));
  // Thousands of cells (2,880 on a 1.44 MB disk): written as one piece of
  // markup, which the browser builds far faster than element by element.
  const rows = [];
  for (let c = 0; c < g.cylinders; ++c) {
    const cells = [`<div class="row"><span class="cylinder">C${c}</span>`];
    for (let h = 0; h < heads; ++h) {
      const track = places.get(c + '/' + h);
      for (let k = 0; k < g.sectorsPerTrack; ++k) {
        const r = g.firstSector + k;
        const {state, what, sector} = cellOf(track, tracks, r, g.layout === MZ_LAYOUT ? 0 : h);
        cells.push(`<span class="cell ${state}${k === 0 && h > 0 ? ' side' : ''}" ` +
            `title="${escaped(`C${c} H${h} R${r}: ${what}`)}" data-place="${c}/${h}/${r}"` +
            (sector ? ` data-id="${sector}"` : '') + '></span>');
      }
    }
    rows.push(cells.join('') + '</div>');
  }
  grid.innerHTML = rows.join('');
  const legend = element('div', undefined, 'legend');
  for (const state of CELL_STATES) {
    const item = element('span');
    item.appendChild(element('span', undefined, 'cell ' + state));
    item.appendChild(document.createTextNode(' ' + TEXTS[language].cellStates[state]));
    legend.appendChild(item);
  }
  const info = element('p', t('cellHelp'), 'cellInfo');
  info.id = 'cellInfo';
  info.setAttribute('aria-live', 'polite');
  // The chosen sector itself: its header, its use, its bytes.
  const sector = element('div', undefined, 'sector');
  sector.id = 'sectorView';
  sector.setAttribute('aria-live', 'polite');
  const head = element('p', undefined, 'sectorHead');
  head.id = 'sectorHead';
  const use = element('p', undefined, 'sectorUse');
  use.id = 'sectorUse';
  const dump = element('pre', undefined, 'content');
  dump.id = 'sectorDump';
  dump.hidden = true;
  sector.append(head, use, dump);
  const holder = element('div', undefined, 'picture');
  holder.appendChild(grid);
  holder.appendChild(info);
  holder.appendChild(sector);
  pointable(grid, info);
  holder.appendChild(legend);
  return holder;
}

// What a cell is, told in the line below the grid: for the cell the pointer
// is over or a finger tapped (a phone shows no titles), and for the one the
// arrow keys move to once the grid has the focus. The cell stays chosen
// while the page is drawn again, in another language too.
function pointable(grid, info) {
  const rows = [...grid.querySelectorAll('.row')].map((row) => [...row.querySelectorAll('.cell')]);
  const choose = (cell) => {
    for (const other of grid.querySelectorAll('.cell.chosen')) other.classList.remove('chosen');
    cell.classList.add('chosen');
    current.place = cell.dataset.place;
    info.textContent = cell.title;
    showSector(cell);
  };
  const pointed = (event) => {
    if (event.target.classList.contains('cell')) choose(event.target);
  };
  grid.addEventListener('pointerover', pointed);
  grid.addEventListener('click', pointed);
  grid.tabIndex = 0;
  grid.addEventListener('focus', () => {
    const first = grid.querySelector('.cell');
    if (!grid.querySelector('.cell.chosen') && first) choose(first);
  });
  const moves = {ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0]};
  grid.addEventListener('keydown', (event) => {
    const move = moves[event.key];
    const chosen = grid.querySelector('.cell.chosen');
    if (!move || !chosen) return;
    event.preventDefault();
    const row = rows.findIndex((r) => r.includes(chosen));
    const column = rows[row].indexOf(chosen);
    const to = Math.min(Math.max(row + move[0], 0), rows.length - 1);
    const cell = rows[to][Math.min(Math.max(column + move[1], 0), rows[to].length - 1)];
    choose(cell);
  });
  const again = current.place && grid.querySelector(`[data-place="${current.place}"]`);
  if (again) choose(again);
}

// Text as it may stand in markup, in an attribute too.
function escaped(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// What one sector's cell shows: its state and, in words, why. A track at
// another's offset shows that one's sectors, as d88info's map does; the
// sectors a track lost to the end of the file are lost, not missing.
function cellOf(track, tracks, r, idHead) {
  const words = TEXTS[language].cellStates;
  if (!track) return {state: 'absent', what: words.absent};
  if (track.state === 'past the end of the file') return {state: 'lost', what: words.lost};
  if (track.state === 'outside the disk') return {state: 'outside', what: words.outside};
  const data = track.state === 'same as' ? tracks.get(track.sameAs) : track;
  if (!data || data.state !== 'read') return {state: 'absent', what: words.absent};
  const also = data === track ? '' : t('comma') + t('sameAs', {track: data.index});
  const s = (data.sectors || []).find((x) => x.r === r);
  if (!s) {
    const lost = data.end === 'end of file';
    return {state: lost ? 'lost' : 'missing', what: (lost ? words.lost : words.missing) + also};
  }
  const size = 128 << Math.min(s.n, 7);
  // The sector's own ID and its track, for its dump.
  const sector = `${s.c}/${s.h}/${s.r}/${data.index}`;
  const id = `N${s.n}` + t('comma') + `${s.dataSize} ${t('byteUnit')}`;
  const marks = marksOf(s);
  if (s.status !== 0 || s.deleted) return {state: 'marked', what: id + t('comma') + marks + also, sector};
  if (s.dataSize < size) return {state: 'short', what: id + t('comma') + words.short + also, sector};
  if (s.c !== track.cylinder || s.h !== idHead) {
    return {state: 'foreign', what: id + t('comma') + t('foreignId', s) + also, sector};
  }
  if (s.fm) return {state: 'fm', what: id + t('comma') + 'FM' + also, sector};
  return {state: 'ok', what: id + also, sector};
}

function show() {
  const {report, name} = current;
  document.getElementById('image').hidden = false;
  document.getElementById('summary').textContent =
      t('summary', {name, size: report.size, disks: report.disks.length});
  // Another container than D88, read into D88 disks: which, as d88info says.
  const readFrom = document.getElementById('readFrom');
  const said = [];
  if (report.readFrom && report.readFrom !== 'd88') {
    said.push(t('readFrom', {what: TEXTS[language].containers[report.readFrom] || report.readFrom}));
  }
  if (report.comment) said.push(t('commentLeft', {comment: report.comment}));
  readFrom.hidden = said.length === 0;
  readFrom.textContent = said.join('\n');
  const disks = document.getElementById('disks');
  disks.replaceChildren();
  for (const d of report.disks) {
    const b = element('button', t('disk', {n: diskNo(d.index)}) + ': ' + (d.name || t('unnamed')));
    b.type = 'button';
    b.setAttribute('aria-pressed', String(d.index === current.disk));
    b.addEventListener('click', () => {
      current.disk = d.index;
      current.view = null;
      resetEdit();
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
        : p.result === 'short' ? t('short', {read: p.read, why: reason(p.reason)})
            : t('notCut', {why: reason(p.reason)});
    if (p.markedSectors.length > 0) {
      const marks = p.markedSectors.map(mark);
      if (p.marksOmitted > 0) marks.push(t('moreMarks', {n: p.marksOmitted}));
      text += t('marks', {marks: marks.join(t('comma'))});
    }
    row.appendChild(element('td', text, p.result.replace(' ', '')));
    body.appendChild(row);
  }
  // A file that does not look like a D88 image is said to be one, and
  // offers nothing to cut or convert.
  const verdict = notD88(report);
  const verdictLine = document.getElementById('verdict');
  verdictLine.hidden = !verdict;
  verdictLine.textContent = verdict ? t('notD88', {why: verdict}) : '';
  const none = !!verdict || report.disks.length === 0;
  document.getElementById('cut').disabled = !report.plan || none;
  for (const id of ['split', 'raw', 'hfe', ...WRITERS]) document.getElementById(id).disabled = none;
  const chosen = report.disks.find((d) => d.index === current.disk);
  for (const id of ['fix', 'set']) {
    document.getElementById(id).disabled = none || !chosen || !chosen.headerRead;
  }
  showFiles(verdict ? null : chosen);
  drawView();

  const notes = document.getElementById('notes');
  notes.replaceChildren();
  const all = [];
  let omitted = report.notesOmitted;
  for (const d of report.disks) {
    all.push(...notesOf(d.notes || [], d.noteCodes));
    omitted += d.notesOmitted || 0;
  }
  all.push(...notesOf(report.notes, report.noteCodes));
  if (report.disks.length === 0) all.unshift(t('noDisk'));
  for (const note of all) notes.appendChild(element('li', note));
  if (omitted > 0) notes.appendChild(element('li', t('moreNotes', {n: omitted})));
  if (all.length === 0) notes.appendChild(element('li', t('noneNotes')));
}

// Why a report does not look like a D88 image, or '' when it does: no
// track of any disk holds a sector, or the media byte is none a disk has
// and hardly a track holds one.
function notD88(report) {
  const first = report.disks[0];
  // A known format by its first bytes, whatever its bytes read as.
  if (report.container) {
    const what = TEXTS[language].containers[report.container] || report.container;
    return t('notD88Container', {what});
  }
  if (!first || !first.headerRead) return '';
  // Sector headers that mostly fit no track.
  const implausible = first.implausible &&
      first.noteCodes.find((n) => n.code === 'implausibleHeaders');
  if (implausible) return t('notD88Headers', implausible);
  const reasons = [];
  const tracks = report.disks.reduce((n, d) => n + (d.headerRead ? d.geometry.tracks : 0), 0);
  const mediaKnown = first.media in MEDIA_NAMES;
  if (tracks > 0 && (mediaKnown || first.geometry.tracks >= 4)) return '';
  if (!mediaKnown) reasons.push(t('notD88Media', {media: hex(first.media)}));
  if (tracks === 0) reasons.push(t('notD88Tracks'));
  return reasons.join(t('comma'));
}

// The disk's own files, as d88info's report lists them.
function showFiles(d) {
  const body = document.querySelector('#fsFiles tbody');
  body.replaceChildren();
  const fs = d && d.fileSystem;
  document.getElementById('fsLine').textContent = fs ?
    t('fsFound', {fs: FS_NAMES[fs.name] || fs.name, n: fs.files.length + fs.filesOmitted}) : t('fsNone');
  document.getElementById('fsFiles').hidden = !fs;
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
  download(zip, fflate.zipSync(files));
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
  if (count > 0) download(stem(current.name) + '.zip', fflate.zipSync(files));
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
  download(zip, fflate.zipSync(files));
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
  openBytes(SAMPLE.name, fflate.gunzipSync(Uint8Array.from(atob(SAMPLE.gzip), (c) => c.charCodeAt(0))));
}

// A blank disk, as d88conv new makes it.
function newDisk() {
  const form = document.getElementById('blankForm').value;
  const label = document.getElementById('blankName').value;
  const unformatted = document.getElementById('blankUnformatted').checked;
  const result = JSON.parse(call('d88_new', ['string', 'string', 'number', 'string'],
      [form, label, unformatted ? 1 : 0, '/work/blank.d88']));
  const name = 'blank-' + form + (unformatted ? '-unformatted' : '') + '.d88';
  showLog('blankLog', () => (result.status === 0 ? {lines: [t('newDone', {name, bytes: result.bytes})]} :
    {lines: [t('notWritten', {why: nameWhy(result)})], bad: true}));
  if (result.status === 0) download(name, module.FS.readFile('/work/blank.d88'));
}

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
  const json = call('d88_open', ['string'], ['/work/image.d88']);
  if (json === 'null') {
    setStatus(t('notImage', {name}), true);
    return;
  }
  const report = JSON.parse(json);
  // The module names the file by its place in memory; the page by its own.
  const chosen = report.disks.some((d) => d.index === disk) ? disk : 0;
  current = {name, report, disk: report.disks.length > 0 ? chosen : -1};
  document.getElementById('cutLog').textContent = '';
  for (const id of ['convertLog', 'fixLog', 'setLog', 'filesLog', 'fromHfeLog']) clearLog(id);
  document.getElementById('fromHfe').hidden = true;
  document.getElementById('fsLinks').replaceChildren();
  document.getElementById('files').replaceChildren();
  setStatus('');
  resetEdit();
  show();
}

let pending = null;  // a file chosen before the module was ready

async function open(file, others = 0) {
  if (!module) {
    pending = {file, others};
    setStatus(t('loading', {name: file.name}));
    return;
  }
  setStatus(t('loading', {name: file.name}));
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    setStatus(t('readFailed', {name: file.name}), true);
    return;
  }
  openBytes(file.name, bytes);
  if (others > 0 && current && current.name === file.name) {
    setStatus(t('manyFiles', {name: file.name, n: others}));
  }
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
    const files = event.dataTransfer.files;
    if (files.length > 0) open(files[0], files.length - 1);
  });
  document.getElementById('file').addEventListener('change', (event) => {
    const files = event.target.files;
    if (files.length > 0) open(files[0], files.length - 1);
    // The same file chosen again is read again.
    event.target.value = '';
  });
  document.getElementById('cut').addEventListener('click', cut);
  document.getElementById('raw').addEventListener('click', raw);
  document.getElementById('split').addEventListener('click', split);
  document.getElementById('hfe').addEventListener('click', hfe);
  for (const id of WRITERS) document.getElementById(id).addEventListener('click', () => writeContainer(id));
  document.getElementById('files-zip').addEventListener('click', diskFiles);
  document.getElementById('viewShown').addEventListener('click', () => switchView(false));
  document.getElementById('viewAsHex').addEventListener('click', () => switchView(true));
  document.getElementById('sample').addEventListener('click', sample);
  document.getElementById('fix').addEventListener('click', fix);
  document.getElementById('set').addEventListener('click', set);
  document.getElementById('new').addEventListener('click', newDisk);
  document.getElementById('hfeD88').addEventListener('click',
      () => download(current.name, module.FS.readFile('/work/image.d88')));
  // The tools' own printing is not the page's: every call answers in JSON.
  D88Module({print: () => {}, printErr: () => {}}).then((loaded) => {
    module = loaded;
    module.FS.mkdir('/work');
    document.getElementById('new').disabled = false;
    document.getElementById('sample').disabled = false;
    document.body.dataset.ready = 'true';
    if (pending) open(pending.file, pending.others);
    pending = null;
  });
}

start();
