#include "track/Track.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace track {

namespace {

// The IBM layouts, in bytes of each encoding.
struct Layout {
  int gap4a, sync, gap1, gap2;
  unsigned char gapByte;
  int preamble;   // gap 4a, sync, index mark, gap 1
  int perSector;  // a sector's bytes besides its data and gap 3
};

// MFM: 80 x 4E, 12 x 00, C2 C2 C2 FC, 50 x 4E; a sector: 12 x 00, A1 A1 A1
// FE, C H R N, CRC, 22 x 4E, 12 x 00, A1 A1 A1 FB, data, CRC, gap 3.
constexpr Layout kMfm = {
    80, 12, 50, 22, 0x4E, 80 + 12 + 4 + 50, 12 + 4 + 4 + 2 + 22 + 12 + 4 + 2};
// FM: 40 x FF, 6 x 00, FC (clock D7), 26 x FF; a sector: 6 x 00, FE (clock
// C7), C H R N, CRC, 11 x FF, 6 x 00, FB (clock C7), data, CRC, gap 3.
constexpr Layout kFm = {
    40, 6, 26, 11, 0xFF, 40 + 6 + 1 + 26, 6 + 1 + 4 + 2 + 11 + 6 + 1 + 2};

const Layout& LayoutOf(Encoding e) { return e == Encoding::kMfm ? kMfm : kFm; }

// The cells of the marks: A1 and C2 with a clock left out, and FM's marks
// with their clock bytes, as 16 cells, the first in the top bit.
constexpr unsigned kMfmA1 = 0x4489;
constexpr unsigned kMfmC2 = 0x5224;
constexpr unsigned char kFmMarkClock = 0xC7;
constexpr unsigned char kFmIndexClock = 0xD7;

constexpr int kMostSectors = 256;

// CRC tables for eight bytes at a time: kCrc[k][x] is the CRC, from 0, of
// byte x followed by k zero bytes. The CRC is linear, so eight bytes' worth
// is the XOR of eight look-ups that do not wait on each other.
std::array<std::array<std::uint16_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<std::uint16_t, 256>, 8> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    t[0][i] = static_cast<std::uint16_t>(crc & 0xFFFF);
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned prior = t[k - 1][i];
      t[k][i] =
          static_cast<std::uint16_t>(((prior & 0xFF) << 8) ^ t[0][prior >> 8]);
    }
  }
  return t;
}

const std::array<std::array<std::uint16_t, 256>, 8> kCrc = MakeCrcTables();

// The cells of bits as the image orders them: the first of count cells,
// given as the top bit of pattern, in bit 0 of the first byte.
std::uint32_t ImageOrder(std::uint32_t pattern, int count) {
  std::uint32_t out = 0;
  for (int i = 0; i < count; ++i) out |= (pattern >> (count - 1 - i) & 1u) << i;
  return out;
}

// The 16 cells of a byte as MFM after a data bit of previous (index
// previous * 256 + byte): each data bit after its clock, which is 1 only
// between two 0 bits.
std::array<std::uint16_t, 512> MakeMfmCells() {
  std::array<std::uint16_t, 512> table{};
  for (unsigned previous = 0; previous < 2; ++previous) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::uint32_t cells = 0;
      unsigned last = previous;
      for (int bit = 7; bit >= 0; --bit) {
        unsigned d = byte >> bit & 1;
        cells = cells << 2 | (last == 0 && d == 0 ? 2u : 0u) | d;
        last = d;
      }
      table[previous * 256 + byte] =
          static_cast<std::uint16_t>(ImageOrder(cells, 16));
    }
  }
  return table;
}

const std::array<std::uint16_t, 512> kMfmCells = MakeMfmCells();

// The same cells as the two bytes they are stored as, first byte first.
std::array<std::array<unsigned char, 2>, 512> MakeMfmPairs() {
  std::array<std::array<unsigned char, 2>, 512> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i][0] = static_cast<unsigned char>(kMfmCells[i] & 0xFF);
    pairs[i][1] = static_cast<unsigned char>(kMfmCells[i] >> 8);
  }
  return pairs;
}

const std::array<std::array<unsigned char, 2>, 512> kMfmPairs = MakeMfmPairs();

// Cells written into a revolution a byte of cells at a time (every field
// is a whole number of bytes of cells); none past its end.
class CellWriter {
 public:
  // Every byte of out is written by the time the writer is Full.
  CellWriter(unsigned char* out, int bytes) : cells(out), limit(bytes) {}

  // A byte as MFM.
  void Mfm(unsigned byte) {
    Out(kMfmCells[previous * 256 + (byte & 0xFF)], 2);
    previous = byte & 1;
  }

  // Sixteen cells as given, a mark's.
  void MfmCells(unsigned pattern) {
    Out(ImageOrder(pattern, 16), 2);
    previous = pattern & 1;
  }

  // A byte as FM under a clock byte, each cell taking two.
  void Fm(unsigned byte, unsigned clock) {
    std::uint32_t fm = 0;
    for (int bit = 7; bit >= 0; --bit) {
      fm = fm << 4 | (clock >> bit & 1) << 3 | (byte >> bit & 1) << 1;
    }
    Out(ImageOrder(fm, 32), 4);
  }

  void Byte(Encoding e, unsigned byte) {
    if (e == Encoding::kMfm) {
      Mfm(byte);
    } else {
      Fm(byte, 0xFF);
    }
  }

  void Bytes(Encoding e, unsigned byte, int count) {
    for (int i = 0; i < count; ++i) Byte(e, byte);
  }

  // size bytes of data, the way Byte writes them, a look-up and a store a
  // byte where the revolution has room for them all.
  void Data(Encoding e, const unsigned char* data, int size) {
    if (e != Encoding::kMfm || at + 2L * size > limit) {
      for (int i = 0; i < size; ++i) Byte(e, data[i]);
      return;
    }
    unsigned char* p = cells + at;
    if (size > 0) {
      std::memcpy(p, kMfmPairs[previous << 8 | data[0]].data(), 2);
    }
    // Each byte's clocks hang on the last bit of the byte before it.
    for (int i = 1; i < size; ++i) {
      unsigned index = (data[i - 1] & 1u) << 8 | data[i];
      std::memcpy(p + 2 * i, kMfmPairs[index].data(), 2);
    }
    if (size > 0) previous = data[size - 1] & 1u;
    at += 2L * size;
  }

  // Data as Data writes it, returning the CRC over it from crc: both in one
  // pass, eight bytes a round.
  std::uint16_t DataCrc(Encoding e, const unsigned char* data, int size,
                        std::uint16_t crc) {
    if (e != Encoding::kMfm || at + 2L * size > limit) {
      Data(e, data, size);
      return Crc16(data, static_cast<std::size_t>(size), crc);
    }
    unsigned char* p = cells + at;
    unsigned last = previous;
    int i = 0;
    for (; i + 8 <= size; i += 8) {
      const unsigned char* d = data + i;
      crc = static_cast<std::uint16_t>(
          kCrc[7][(crc >> 8 ^ d[0]) & 0xFF] ^ kCrc[6][(crc ^ d[1]) & 0xFF] ^
          kCrc[5][d[2]] ^ kCrc[4][d[3]] ^ kCrc[3][d[4]] ^ kCrc[2][d[5]] ^
          kCrc[1][d[6]] ^ kCrc[0][d[7]]);
      for (int k = 0; k < 8; ++k) {
        std::memcpy(p + 2 * (i + k), kMfmPairs[last << 8 | d[k]].data(), 2);
        last = d[k] & 1u;
      }
    }
    previous = last;
    at += 2L * i;
    Data(e, data + i, size - i);
    return Crc16(data + i, static_cast<std::size_t>(size - i), crc);
  }

  // count bytes of one value: MFM's repeat two bytes of cells after the
  // first.
  void Fill(Encoding e, unsigned byte, int count) {
    if (e != Encoding::kMfm || count <= 0) {
      Bytes(e, byte, count);
      return;
    }
    Mfm(byte);
    const unsigned char* pair =
        kMfmPairs[(byte & 1u) << 8 | (byte & 0xFF)].data();
    int i = 1;
    for (; i < count && at + 2 <= limit; ++i, at += 2) {
      std::memcpy(cells + at, pair, 2);
    }
    for (; i < count; ++i) Out(kMfmCells[(byte & 1u) << 8 | (byte & 0xFF)], 2);
  }

  bool Full() const { return at >= limit; }

  // The bytes of encoding e that fill the rest of the revolution, the last
  // one perhaps in part.
  int Left(Encoding e) const {
    long per = e == Encoding::kMfm ? 2 : 4;
    return at >= limit ? 0 : static_cast<int>((limit - at + per - 1) / per);
  }

 private:
  void Out(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i, ++at) {
      if (at < limit)
        cells[at] = static_cast<unsigned char>(v >> (8 * i) & 0xFF);
    }
  }

  unsigned char* cells;
  long limit;
  long at = 0;
  unsigned previous = 0;
};

// Writes a field's address mark (mark FE, FB or F8) and returns the CRC
// the field starts from. Left out, the mark's bytes are written with their
// clocks, and the CRC is the same.
std::uint16_t Mark(CellWriter& w, Encoding e, unsigned char mark, bool out) {
  if (e == Encoding::kMfm) {
    static const unsigned char kA1[3] = {0xA1, 0xA1, 0xA1};
    for (int i = 0; i < 3; ++i) {
      if (out) {
        w.Mfm(0xA1);
      } else {
        w.MfmCells(kMfmA1);
      }
    }
    w.Mfm(mark);
    return Crc16(&mark, 1, Crc16(kA1, 3));
  }
  w.Fm(mark, out ? 0xFF : kFmMarkClock);
  return Crc16(&mark, 1);
}

void PutCrc(CellWriter& w, Encoding e, std::uint16_t crc, bool bad) {
  if (bad) crc = static_cast<std::uint16_t>(crc ^ 0xFFFF);
  w.Byte(e, crc >> 8);
  w.Byte(e, crc & 0xFF);
}

// Reads cells back.
class CellReader {
 public:
  CellReader(const unsigned char* data, int bytes)
      : cells(data), count(static_cast<long>(bytes) * 8) {}
  long Count() const { return count; }
  unsigned At(long i) const { return cells[i >> 3] >> (i & 7) & 1; }

  // The byte whose cells start at i in encoding, or -1 past the end: the
  // data cells alone, clocks unread.
  int Byte(Encoding e, long i) const {
    long step = e == Encoding::kMfm ? 2 : 4,
         first = e == Encoding::kMfm ? 1 : 2;
    if (i < 0 || i + 8 * step > count) return -1;
    unsigned v = 0;
    for (int bit = 0; bit < 8; ++bit) v = v << 1 | At(i + bit * step + first);
    return static_cast<int>(v);
  }

  // count bytes from i into out; false when the cells end first.
  bool Bytes(Encoding e, long i, int n, unsigned char* out) const {
    long size = e == Encoding::kMfm ? 16 : 32;
    for (int k = 0; k < n; ++k) {
      int b = Byte(e, i + k * size);
      if (b < 0) return false;
      out[k] = static_cast<unsigned char>(b);
    }
    return true;
  }

 private:
  const unsigned char* cells;
  long count;
};

long ByteCells(Encoding e) { return e == Encoding::kMfm ? 16 : 32; }

// An address mark found in the cells: where its mark byte starts.
struct Found {
  long at;
  Encoding encoding;
  int mark;  // FE, FB, F8
};

// FM's 16 cells as the 32 an image holds, each followed by a 0.
std::uint32_t Doubled(unsigned byte, unsigned clock) {
  std::uint32_t v = 0;
  for (int bit = 7; bit >= 0; --bit) {
    v = v << 4 | (clock >> bit & 1) << 3 | (byte >> bit & 1) << 1;
  }
  return v;
}

std::vector<Found> FindMarks(const CellReader& cells, int& marks) {
  std::vector<Found> found;
  const std::uint32_t fmId = Doubled(0xFE, kFmMarkClock),
                      fmData = Doubled(0xFB, kFmMarkClock),
                      fmDeleted = Doubled(0xF8, kFmMarkClock),
                      fmIndex = Doubled(0xFC, kFmIndexClock);
  std::uint32_t reg = 0;
  long lastSync = -100, syncs = 0, lastIndexSync = -100, indexSyncs = 0;
  for (long i = 0; i < cells.Count(); ++i) {
    reg = reg << 1 | cells.At(i);
    unsigned low = reg & 0xFFFF;
    if (low == kMfmA1) {
      syncs = i - lastSync == 16 ? syncs + 1 : 1;
      lastSync = i;
      if (syncs == 3) {
        int mark = cells.Byte(Encoding::kMfm, i + 1);
        if (mark == 0xFE || mark == 0xFB || mark == 0xF8) {
          found.push_back({i + 1, Encoding::kMfm, mark});
        }
        if (mark >= 0) ++marks;
      }
    } else if (low == kMfmC2) {
      indexSyncs = i - lastIndexSync == 16 ? indexSyncs + 1 : 1;
      lastIndexSync = i;
      if (indexSyncs == 3 && cells.Byte(Encoding::kMfm, i + 1) == 0xFC) ++marks;
    }
    if (i >= 31) {
      if (reg == fmId || reg == fmData || reg == fmDeleted) {
        found.push_back({i - 31, Encoding::kFm,
                         reg == fmId     ? 0xFE
                         : reg == fmData ? 0xFB
                                         : 0xF8});
        ++marks;
      } else if (reg == fmIndex) {
        ++marks;
      }
    }
    if (found.size() > 4 * kMostSectors) break;
  }
  // A track is one encoding. MFM data can look like an FM mark (the bytes
  // F5 7E read between its clocks are FM's ID mark), never the other way
  // round: a track with MFM marks has no FM ones.
  bool mfm = false;
  for (const Found& f : found) mfm = mfm || f.encoding == Encoding::kMfm;
  if (mfm) {
    std::vector<Found> kept;
    for (const Found& f : found) {
      if (f.encoding == Encoding::kMfm) kept.push_back(f);
    }
    found.swap(kept);
  }
  return found;
}

// The data field whose mark byte starts at at, read by its own marks: limit
// is where the next field's marks begin (or the end of the cells), and the
// field lies before it. Its bytes are the size code's when their CRC holds;
// else those that a CRC closes, followed by gap bytes, at whatever length
// (data written shorter or longer than its size code); else the size
// code's, the CRC wrong, or, where they would run into the next field,
// those before it.
void ReadData(const CellReader& cells, Encoding e, long at, int mark, int n,
              long limit, SectorIn& s) {
  const long step = ByteCells(e);
  const std::size_t nominal = static_cast<std::size_t>(128 << std::min(n, 7));
  const long start = at + step;
  s.dataMark = mark;
  // The bytes before the limit, and whether the revolution ends there.
  long room = limit > start ? (limit - start) / step : 0;
  std::size_t have = static_cast<std::size_t>(room);
  std::vector<unsigned char> bytes(have);
  if (!cells.Bytes(e, start, static_cast<int>(have), bytes.data())) {
    have = 0;  // cannot be: the limit lies within the cells
  }
  static const unsigned char kA1[3] = {0xA1, 0xA1, 0xA1};
  unsigned char m = static_cast<unsigned char>(mark);
  const std::uint16_t seed =
      e == Encoding::kMfm ? Crc16(&m, 1, Crc16(kA1, 3)) : Crc16(&m, 1);
  auto closes = [&bytes](std::size_t length, std::uint16_t crc) {
    return (bytes[length] << 8 | bytes[length + 1]) == crc;
  };
  if (nominal + 2 <= have &&
      closes(nominal, Crc16(bytes.data(), nominal, seed))) {
    bytes.resize(nominal);
    s.data = std::move(bytes);
    s.dataCrcOk = true;
    return;
  }
  // A CRC that closes the field at another length, with gap bytes after it
  // (a chance match inside data is then about one in 2^32 a byte).
  const unsigned char gap = LayoutOf(e).gapByte;
  std::uint16_t crc = seed;
  for (std::size_t length = 0; length + 4 <= have; ++length) {
    if (closes(length, crc) && bytes[length + 2] == gap &&
        bytes[length + 3] == gap) {
      bytes.resize(length);
      s.data = std::move(bytes);
      s.dataCrcOk = true;
      return;
    }
    crc = Crc16(&bytes[length], 1, crc);
  }
  s.dataCrcOk = false;
  if (nominal + 2 <= have) {
    bytes.resize(nominal);
  } else if (limit >= cells.Count()) {
    // The revolution ends inside the field: what is there, no CRC.
    s.cut = true;
    bytes.resize(std::min(have, nominal));
  } else {
    s.runsOn = true;
    bytes.resize(std::min(have, nominal));
  }
  s.data = std::move(bytes);
}

// The ID field whose mark byte starts at at; false when the cells end.
bool ReadId(const CellReader& cells, Encoding e, long at, SectorIn& s) {
  unsigned char field[7];
  if (!cells.Bytes(e, at, 7, field)) return false;
  s.c = field[1];
  s.h = field[2];
  s.r = field[3];
  s.n = field[4];
  s.fm = e == Encoding::kFm;
  static const unsigned char kA1[3] = {0xA1, 0xA1, 0xA1};
  std::uint16_t sum =
      e == Encoding::kMfm ? Crc16(field, 5, Crc16(kA1, 3)) : Crc16(field, 5);
  s.idCrcOk = sum == (field[5] << 8 | field[6]);
  return true;
}

// Where this layout puts a data field's mark byte after the ID field whose
// mark byte starts at id: past the ID, gap 2, the sync and (MFM) the A1s.
long DataMarkAfter(Encoding e, long id) {
  const Layout& l = LayoutOf(e);
  int bytes = 7 + l.gap2 + l.sync + (e == Encoding::kMfm ? 3 : 0);
  return id + bytes * ByteCells(e);
}

// Whether an unmarked field lies at mark (its mark byte) as this encoder
// writes one: MFM's A1 bytes before it read as A1 with their clocks.
bool Unmarked(const CellReader& cells, Encoding e, long mark, int& value,
              bool data) {
  value = cells.Byte(e, mark);
  bool ok = data ? (value == 0xFB || value == 0xF8) : value == 0xFE;
  if (ok && e == Encoding::kMfm) {
    for (int k = 1; k <= 3; ++k) {
      ok = ok && cells.Byte(e, mark - k * ByteCells(e)) == 0xA1;
    }
  }
  return ok;
}

}  // namespace

std::uint16_t Crc16(const unsigned char* data, std::size_t size,
                    std::uint16_t crc) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const unsigned char* d = data + i;
    crc = static_cast<std::uint16_t>(
        kCrc[7][(crc >> 8 ^ d[0]) & 0xFF] ^ kCrc[6][(crc ^ d[1]) & 0xFF] ^
        kCrc[5][d[2]] ^ kCrc[4][d[3]] ^ kCrc[3][d[4]] ^ kCrc[2][d[5]] ^
        kCrc[1][d[6]] ^ kCrc[0][d[7]]);
  }
  for (; i < size; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8 & 0xFFFF) ^
                                     kCrc[0][(crc >> 8 ^ data[i]) & 0xFF]);
  }
  return crc;
}

int RevolutionBytes(int kbps, int rpm) {
  return rpm > 0 ? static_cast<int>(15000LL * kbps / rpm) : 0;
}

int TrackCapacity(Encoding encoding, int cellBytes) {
  return encoding == Encoding::kMfm ? cellBytes / 2 : cellBytes / 4;
}

int StandardGap3(Encoding encoding, int n) {
  static const int kMfmGaps[] = {27, 54, 84, 116};
  static const int kFmGaps[] = {27, 42, 58, 138};
  int i = std::min(std::max(n, 0), 3);
  return encoding == Encoding::kMfm ? kMfmGaps[i] : kFmGaps[i];
}

long long LaidBytes(Encoding encoding, const std::vector<SectorOut>& sectors,
                    int gap3) {
  const Layout& l = LayoutOf(encoding);
  long long bytes = l.preamble;
  for (const SectorOut& s : sectors) bytes += l.perSector + s.size + gap3;
  return bytes;
}

int FitGap3(Encoding encoding, const std::vector<SectorOut>& sectors,
            int capacity, long long& over) {
  int largest = 0;
  for (const SectorOut& s : sectors) largest = std::max(largest, s.n);
  int gap = StandardGap3(encoding, largest);
  int least = encoding == Encoding::kMfm ? kLeastGap3Mfm : kLeastGap3Fm;
  over = LaidBytes(encoding, sectors, least) - capacity;
  if (over > 0) return -1;
  over = 0;
  if (sectors.empty()) return gap;
  long long room = capacity - LaidBytes(encoding, sectors, 0);
  long long fits = room / static_cast<long long>(sectors.size());
  return static_cast<int>(std::min<long long>(gap, fits));
}

void LayTrack(Encoding e, const std::vector<SectorOut>& sectors, int gap3,
              int cellBytes, unsigned char* out) {
  const Layout& l = LayoutOf(e);
  CellWriter w(out, cellBytes);
  w.Fill(e, l.gapByte, l.gap4a);
  w.Fill(e, 0x00, l.sync);
  if (e == Encoding::kMfm) {
    for (int i = 0; i < 3; ++i) w.MfmCells(kMfmC2);
    w.Mfm(0xFC);
  } else {
    w.Fm(0xFC, kFmIndexClock);
  }
  w.Fill(e, l.gapByte, l.gap1);
  for (const SectorOut& s : sectors) {
    w.Fill(e, 0x00, l.sync);
    std::uint16_t crc = Mark(w, e, 0xFE, s.noIdMark);
    unsigned char id[4] = {
        static_cast<unsigned char>(s.c), static_cast<unsigned char>(s.h),
        static_cast<unsigned char>(s.r), static_cast<unsigned char>(s.n)};
    for (unsigned char b : id) w.Byte(e, b);
    PutCrc(w, e, Crc16(id, 4, crc), s.badIdCrc);
    w.Fill(e, l.gapByte, l.gap2);
    w.Fill(e, 0x00, l.sync);
    crc = Mark(w, e, s.deleted ? 0xF8 : 0xFB, s.noDataMark);
    PutCrc(w, e, w.DataCrc(e, s.data, s.size, crc), s.badDataCrc);
    w.Fill(e, l.gapByte, gap3);
  }
  // The rest of the revolution, gap 4b.
  w.Fill(e, l.gapByte, w.Left(e));
}

void BlankTrack(int cellBytes, unsigned char* out) {
  CellWriter w(out, cellBytes);
  w.Fill(Encoding::kMfm, kMfm.gapByte, w.Left(Encoding::kMfm));
}

TrackIn ReadTrack(const unsigned char* bits, int cellBytes) {
  TrackIn track;
  CellReader cells(bits, cellBytes);
  std::vector<Found> marks = FindMarks(cells, track.marks);
  std::vector<bool> claimed(marks.size(), false);
  // Data fields do not overlap: each ends before the next mark found, and
  // one that starts inside a field already read (an unmarked field where a
  // mark also is) is not read again, so that the data a track gives is at
  // most what its cells hold, whatever marks a hostile track repeats.
  long dataEnd = 0;
  auto read = [&](Encoding e0, long at, int mark, SectorIn& s) {
    if (at < dataEnd) {
      s.dataMark = mark;
      s.dataCrcOk = false;
      return;
    }
    auto next =
        std::upper_bound(marks.begin(), marks.end(), at,
                         [](long a, const Found& f) { return a < f.at; });
    long limit = next == marks.end() ? cells.Count()
                 : next->encoding == Encoding::kMfm
                     ? next->at - 3 * ByteCells(Encoding::kMfm)
                     : next->at;
    limit = std::min(limit, cells.Count());
    ReadData(cells, e0, at, mark, s.n, limit, s);
    dataEnd = std::max(
        dataEnd,
        std::min(limit, at + (1 + static_cast<long>(s.data.size()) + 2) *
                                 ByteCells(e0)));
  };
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (static_cast<int>(track.sectors.size()) >= kMostSectors) break;
    const Found& m = marks[i];
    Encoding e = m.encoding;
    if (m.mark == 0xFE) {
      SectorIn s;
      if (!ReadId(cells, e, m.at, s)) continue;
      // Its data: the next mark, if it is a data mark where one belongs.
      long expected = DataMarkAfter(e, m.at);
      long window = 16 * ByteCells(e);
      const Found* data = nullptr;
      if (i + 1 < marks.size() && marks[i + 1].mark != 0xFE &&
          marks[i + 1].encoding == e && marks[i + 1].at > m.at &&
          marks[i + 1].at <= expected + window) {
        data = &marks[i + 1];
        claimed[i + 1] = true;
      }
      int value = 0;
      if (data != nullptr) {
        read(e, data->at, data->mark, s);
      } else if (Unmarked(cells, e, expected, value, true)) {
        s.dataMarked = false;
        read(e, expected, value, s);
      }
      track.sectors.push_back(std::move(s));
    } else if (!claimed[i]) {
      // Data no ID claims: its ID where this layout puts one, unmarked.
      long id = m.at - (DataMarkAfter(e, 0));
      int value = 0;
      SectorIn s;
      if (Unmarked(cells, e, id, value, false) && ReadId(cells, e, id, s) &&
          s.idCrcOk) {
        s.idMark = false;
        read(e, m.at, m.mark, s);
        track.sectors.push_back(std::move(s));
      } else {
        ++track.strayData;
      }
    }
  }
  return track;
}

}  // namespace track
