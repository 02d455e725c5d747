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

std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    table[i] = static_cast<std::uint16_t>(crc & 0xFFFF);
  }
  return table;
}

const std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// Cells written one by one into a revolution; none past its end.
class CellWriter {
 public:
  CellWriter(unsigned char* out, int bytes)
      : cells(out), limit(static_cast<long>(bytes) * 8) {
    std::memset(out, 0, static_cast<std::size_t>(bytes));
  }

  void Put(unsigned one) {
    if (at < limit && one != 0) {
      cells[at >> 3] =
          static_cast<unsigned char>(cells[at >> 3] | 1u << (at & 7));
    }
    ++at;
  }

  // A byte as MFM: each data bit after its clock, which is 1 only between
  // two 0 bits.
  void Mfm(unsigned byte) {
    for (int bit = 7; bit >= 0; --bit) {
      unsigned d = byte >> bit & 1;
      Put(previous == 0 && d == 0 ? 1 : 0);
      Put(d);
      previous = d;
    }
  }

  // Sixteen cells as given, a mark's.
  void MfmCells(unsigned pattern) {
    for (int i = 15; i >= 0; --i) Put(pattern >> i & 1);
    previous = pattern & 1;
  }

  // A byte as FM under a clock byte, each cell taking two.
  void Fm(unsigned byte, unsigned clock) {
    for (int bit = 7; bit >= 0; --bit) {
      Put(clock >> bit & 1);
      Put(0);
      Put(byte >> bit & 1);
      Put(0);
    }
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

  bool Full() const { return at >= limit; }

 private:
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
  return found;
}

// The data field whose mark byte starts at at: its bytes and whether its
// CRC holds.
void ReadData(const CellReader& cells, Encoding e, long at, int mark, int n,
              SectorIn& s) {
  int size = 128 << std::min(n, 7);
  s.dataMark = mark;
  s.data.resize(static_cast<std::size_t>(size));
  unsigned char crc[2] = {};
  long start = at + ByteCells(e);
  bool whole = cells.Bytes(e, start, size, s.data.data()) &&
               cells.Bytes(e, start + size * ByteCells(e), 2, crc);
  if (!whole) {
    // The revolution ends inside the field: what is there, no CRC.
    int got = 0;
    while (got < size && cells.Byte(e, start + got * ByteCells(e)) >= 0) ++got;
    s.data.resize(static_cast<std::size_t>(got));
    s.dataCrcOk = false;
    return;
  }
  static const unsigned char kA1[3] = {0xA1, 0xA1, 0xA1};
  unsigned char m = static_cast<unsigned char>(mark);
  std::uint16_t sum =
      e == Encoding::kMfm ? Crc16(&m, 1, Crc16(kA1, 3)) : Crc16(&m, 1);
  sum = Crc16(s.data.data(), s.data.size(), sum);
  s.dataCrcOk = sum == (crc[0] << 8 | crc[1]);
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
  for (std::size_t i = 0; i < size; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8 & 0xFFFF) ^
                                     kCrcTable[(crc >> 8 ^ data[i]) & 0xFF]);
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
  w.Bytes(e, l.gapByte, l.gap4a);
  w.Bytes(e, 0x00, l.sync);
  if (e == Encoding::kMfm) {
    for (int i = 0; i < 3; ++i) w.MfmCells(kMfmC2);
    w.Mfm(0xFC);
  } else {
    w.Fm(0xFC, kFmIndexClock);
  }
  w.Bytes(e, l.gapByte, l.gap1);
  for (const SectorOut& s : sectors) {
    w.Bytes(e, 0x00, l.sync);
    std::uint16_t crc = Mark(w, e, 0xFE, s.noIdMark);
    unsigned char id[4] = {
        static_cast<unsigned char>(s.c), static_cast<unsigned char>(s.h),
        static_cast<unsigned char>(s.r), static_cast<unsigned char>(s.n)};
    for (unsigned char b : id) w.Byte(e, b);
    PutCrc(w, e, Crc16(id, 4, crc), s.badIdCrc);
    w.Bytes(e, l.gapByte, l.gap2);
    w.Bytes(e, 0x00, l.sync);
    crc = Mark(w, e, s.deleted ? 0xF8 : 0xFB, s.noDataMark);
    for (int i = 0; i < s.size; ++i) w.Byte(e, s.data[i]);
    PutCrc(w, e, Crc16(s.data, static_cast<std::size_t>(s.size), crc),
           s.badDataCrc);
    w.Bytes(e, l.gapByte, gap3);
  }
  while (!w.Full()) w.Byte(e, l.gapByte);
}

void BlankTrack(int cellBytes, unsigned char* out) {
  CellWriter w(out, cellBytes);
  while (!w.Full()) w.Mfm(kMfm.gapByte);
}

TrackIn ReadTrack(const unsigned char* bits, int cellBytes) {
  TrackIn track;
  CellReader cells(bits, cellBytes);
  std::vector<Found> marks = FindMarks(cells, track.marks);
  std::vector<bool> claimed(marks.size(), false);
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
        ReadData(cells, e, data->at, data->mark, s.n, s);
      } else if (Unmarked(cells, e, expected, value, true)) {
        s.dataMarked = false;
        ReadData(cells, e, expected, value, s.n, s);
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
        ReadData(cells, e, m.at, m.mark, s.n, s);
        track.sectors.push_back(std::move(s));
      } else {
        ++track.strayData;
      }
    }
  }
  return track;
}

}  // namespace track
