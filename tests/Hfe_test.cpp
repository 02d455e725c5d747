// The track layer and HFE in-process: CRC, cells, the revolution's size,
// gap 3, the container's fields and sides, and disks through HFE and back
// with every ID, mark, datum and order kept.
#include "conv/Hfe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"
#include "track/Hfe.h"
#include "track/Track.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using track::Encoding;
using track::SectorOut;

TEST(Track, CrcIsCcittFromAllOnes) {
  const unsigned char check[] = "123456789";
  EXPECT_EQ(track::Crc16(check, 9), 0x29B1);
  // In two pieces, the same.
  EXPECT_EQ(track::Crc16(check + 4, 5, track::Crc16(check, 4)), 0x29B1);
}

TEST(Track, RevolutionsAndGaps) {
  const struct {
    int kbps, rpm, bytes;
  } revolutions[] = {{250, 300, 12500},
                     {500, 360, 20833},
                     {500, 300, 25000},
                     {300, 360, 12500},
                     {250, 360, 10416}};
  for (const auto& r : revolutions) {
    EXPECT_EQ(track::RevolutionBytes(r.kbps, r.rpm), r.bytes) << r.kbps;
  }
  EXPECT_EQ(track::TrackCapacity(Encoding::kMfm, 12500), 6250);
  EXPECT_EQ(track::TrackCapacity(Encoding::kFm, 12500), 3125);
  auto sectors = [](int count, int n) {
    std::vector<SectorOut> s(static_cast<std::size_t>(count));
    for (SectorOut& o : s) {
      o.n = n;
      o.size = 128 << n;
    }
    return s;
  };
  long long over = 0;
  // 16 of 256 take the standard gap; 10 of 512 a shorter one; 18 of 512
  // do not fit a double-density revolution.
  EXPECT_EQ(track::FitGap3(Encoding::kMfm, sectors(16, 1), 6250, over), 54);
  EXPECT_EQ(track::FitGap3(Encoding::kMfm, sectors(10, 2), 6250, over), 36);
  EXPECT_EQ(track::FitGap3(Encoding::kMfm, sectors(18, 2), 6250, over), -1);
  EXPECT_EQ(over, 146 + 18 * (62 + 512 + 8) - 6250);
  EXPECT_EQ(track::FitGap3(Encoding::kFm, sectors(26, 0), 5208, over), 27);
  EXPECT_EQ(track::LaidBytes(Encoding::kFm, sectors(1, 0), 0), 73 + 33 + 128);
}

// 0x4E after a 0 bit: cells 1001 0010 0101 0100, first cell in bit 0.
TEST(Track, CellsAreMfmLeastSignificantBitFirst) {
  unsigned char cells[4];
  track::BlankTrack(4, cells);
  EXPECT_EQ(Bytes(cells, cells + 4), (Bytes{0x49, 0x2A, 0x49, 0x2A}));
}

// Every mark a controller reads, in MFM and in FM, comes back as written.
TEST(Track, EveryMarkReadsBack) {
  for (Encoding e : {Encoding::kMfm, Encoding::kFm}) {
    std::vector<Bytes> data;
    for (int i = 0; i < 7; ++i) data.push_back(d88test::SectorData(3, i, 256));
    std::vector<SectorOut> out(7);
    for (int i = 0; i < 7; ++i) {
      SectorOut& s = out[static_cast<std::size_t>(i)];
      s.c = 1;
      s.h = 0;
      s.r = 7 - i;  // interleaved: 7, 6, ... 1
      s.n = 1;
      s.data = data[static_cast<std::size_t>(i)].data();
      s.size = 256;
    }
    out[1].deleted = true;
    out[2].badIdCrc = true;
    out[3].badDataCrc = true;
    out[4].noIdMark = true;
    out[5].noDataMark = true;
    out[6].r = out[0].r;  // a duplicate ID
    int cellBytes = 12500;
    long long over = 0;
    int gap = track::FitGap3(e, out, track::TrackCapacity(e, cellBytes), over);
    ASSERT_GE(gap, 0);
    std::vector<unsigned char> cells(static_cast<std::size_t>(cellBytes));
    track::LayTrack(e, out, gap, cellBytes, cells.data());
    track::TrackIn in = track::ReadTrack(cells.data(), cellBytes);
    ASSERT_EQ(in.sectors.size(), 7u);
    EXPECT_EQ(in.strayData, 0);
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      const track::SectorIn& s = in.sectors[static_cast<std::size_t>(i)];
      const SectorOut& o = out[static_cast<std::size_t>(i)];
      EXPECT_EQ(s.fm, e == Encoding::kFm);
      EXPECT_EQ(s.c, 1);
      EXPECT_EQ(s.r, o.r);
      EXPECT_EQ(s.n, 1);
      EXPECT_EQ(s.idCrcOk, !o.badIdCrc);
      EXPECT_EQ(s.dataCrcOk, !o.badDataCrc);
      EXPECT_EQ(s.idMark, !o.noIdMark);
      EXPECT_EQ(s.dataMarked, !o.noDataMark);
      EXPECT_EQ(s.dataMark, o.deleted ? 0xF8 : 0xFB);
      EXPECT_TRUE(s.data == data[static_cast<std::size_t>(i)]);
    }
  }
}

// MFM data that reads, between its clocks, as FM's ID mark is data.
TEST(Track, MfmDataNeverReadsAsAnFmMark) {
  Bytes data(256, 0);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    data[i] = 0xF5;
    data[i + 1] = 0x7E;
  }
  std::vector<SectorOut> out(3);
  for (int i = 0; i < 3; ++i) {
    SectorOut& s = out[static_cast<std::size_t>(i)];
    s.r = i + 1;
    s.n = 1;
    s.data = data.data();
    s.size = 256;
  }
  std::vector<unsigned char> cells(12500);
  track::LayTrack(Encoding::kMfm, out, 54, 12500, cells.data());
  track::TrackIn in = track::ReadTrack(cells.data(), 12500);
  ASSERT_EQ(in.sectors.size(), 3u);
  EXPECT_EQ(in.strayData, 0);
  for (const track::SectorIn& s : in.sectors) EXPECT_FALSE(s.fm);
}

// Sectors whose size codes claim more than is written: each field is read
// by its own marks, to the CRC that closes it, so each gives its 8 bytes and
// a track gives no more data than its cells hold.
TEST(Track, DataFieldsDoNotOverlap) {
  Bytes data(8, 0x33);
  std::vector<SectorOut> out(40);
  for (int i = 0; i < 40; ++i) {
    SectorOut& o = out[static_cast<std::size_t>(i)];
    o.r = i + 1;
    o.n = 7;  // 16,384 bytes by its size code, 8 written
    o.data = data.data();
    o.size = 8;
  }
  int cellBytes = 12500;
  std::vector<unsigned char> cells(static_cast<std::size_t>(cellBytes));
  track::LayTrack(Encoding::kMfm, out, 8, cellBytes, cells.data());
  track::TrackIn in = track::ReadTrack(cells.data(), cellBytes);
  ASSERT_EQ(in.sectors.size(), 40u);
  std::size_t total = 0;
  for (const track::SectorIn& s : in.sectors) total += s.data.size();
  EXPECT_LE(total, static_cast<std::size_t>(cellBytes / 2));
  for (const track::SectorIn& s : in.sectors) {
    EXPECT_TRUE(s.data == data) << s.r;
    EXPECT_TRUE(s.dataCrcOk) << s.r;
  }
}

// A sector written shorter or longer than its size code says, with or
// without a CRC that closes it, is read by its own marks: the sectors after
// it come back whole, whatever it is.
TEST(Track, EachSectorIsReadByItsOwnMarks) {
  const struct {
    Encoding encoding;
    int size;  // of sector 2, N1
    bool badCrc;
    std::size_t back;  // its bytes read back
    bool crcOk, runsOn;
  } cases[] = {
      {Encoding::kMfm, 100, false, 100, true, false},
      {Encoding::kMfm, 300, false, 300, true, false},
      {Encoding::kMfm, 0, false, 0, true, false},
      {Encoding::kFm, 100, false, 100, true, false},
      // No CRC closes it: up to the next field's marks, a CRC error; MFM:
      // 100, the CRC, gap 3 of 54, 12 of sync.
      {Encoding::kMfm, 100, true, 100 + 2 + 54 + 12, false, true},
      {Encoding::kFm, 100, true, 100 + 2 + 42 + 6, false, true},
      // Longer without a CRC: the size code's bytes.
      {Encoding::kMfm, 300, true, 256, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.encoding == Encoding::kFm ? "FM" : "MFM");
    std::vector<Bytes> data;
    for (int i = 0; i < 4; ++i) {
      data.push_back(d88test::SectorData(1, i, i == 1 ? c.size : 256));
    }
    std::vector<SectorOut> out(4);
    for (int i = 0; i < 4; ++i) {
      SectorOut& o = out[static_cast<std::size_t>(i)];
      o.r = i + 1;
      o.n = 1;
      o.data = data[static_cast<std::size_t>(i)].data();
      o.size = static_cast<int>(data[static_cast<std::size_t>(i)].size());
    }
    out[1].badDataCrc = c.badCrc;
    int gap = c.encoding == Encoding::kMfm ? 54 : 42;
    std::vector<unsigned char> cells(12500);
    track::LayTrack(c.encoding, out, gap, 12500, cells.data());
    track::TrackIn in = track::ReadTrack(cells.data(), 12500);
    ASSERT_EQ(in.sectors.size(), 4u);
    const track::SectorIn& odd = in.sectors[1];
    EXPECT_EQ(odd.data.size(), c.back);
    EXPECT_EQ(odd.dataCrcOk, c.crcOk);
    EXPECT_EQ(odd.runsOn, c.runsOn);
    EXPECT_FALSE(odd.cut);
    std::size_t same = std::min(c.back, data[1].size());
    EXPECT_TRUE(std::equal(data[1].begin(),
                           data[1].begin() + static_cast<long>(same),
                           odd.data.begin()));
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
      EXPECT_TRUE(in.sectors[i].data == data[i]) << i;
      EXPECT_TRUE(in.sectors[i].dataCrcOk) << i;
      EXPECT_FALSE(in.sectors[i].runsOn) << i;
    }
  }
  // A CRC that holds inside the data, not followed by gap bytes, does not
  // end the field: the size code's bytes, a CRC error.
  {
    Bytes inner = d88test::SectorData(1, 1, 256);
    static const unsigned char kMarked[4] = {0xA1, 0xA1, 0xA1, 0xFB};
    std::uint16_t crc =
        track::Crc16(inner.data(), 50, track::Crc16(kMarked, 4));
    inner[50] = static_cast<unsigned char>(crc >> 8);
    inner[51] = static_cast<unsigned char>(crc & 0xFF);
    inner[52] = 0x00;
    inner[53] = 0x4E;
    std::vector<SectorOut> two(2);
    for (int i = 0; i < 2; ++i) {
      two[static_cast<std::size_t>(i)].r = i + 1;
      two[static_cast<std::size_t>(i)].n = 1;
      two[static_cast<std::size_t>(i)].data = inner.data();
      two[static_cast<std::size_t>(i)].size = 256;
    }
    two[0].badDataCrc = true;
    std::vector<unsigned char> cells(12500);
    track::LayTrack(Encoding::kMfm, two, 54, 12500, cells.data());
    track::TrackIn in = track::ReadTrack(cells.data(), 12500);
    ASSERT_EQ(in.sectors.size(), 2u);
    EXPECT_TRUE(in.sectors[0].data == inner);
    EXPECT_FALSE(in.sectors[0].dataCrcOk);
    EXPECT_TRUE(in.sectors[1].data == inner);
    EXPECT_TRUE(in.sectors[1].dataCrcOk);
  }
  // A revolution that ends inside the last sector's data.
  std::vector<SectorOut> one(1);
  Bytes big = d88test::SectorData(1, 1, 1024);
  one[0].n = 3;
  one[0].data = big.data();
  one[0].size = 1024;
  std::vector<unsigned char> cells(2400);
  track::LayTrack(Encoding::kMfm, one, 54, 2400, cells.data());
  track::TrackIn in = track::ReadTrack(cells.data(), 1000);
  ASSERT_EQ(in.sectors.size(), 1u);
  EXPECT_TRUE(in.sectors[0].cut);
  EXPECT_FALSE(in.sectors[0].dataCrcOk);
  EXPECT_LT(in.sectors[0].data.size(), 1024u);
}

// The clocks of every cell, checked as a controller's data separator sees
// them: in MFM a clock is 1 only between two 0 bits, in FM every clock is
// 1, and each cell of FM's second half is 0; the only exceptions are the
// missing clocks of the marks, three in each A1 A1 A1 and C2 C2 C2 (one
// each) and in FM's marks (C7: three, D7: two). A CRC or data byte written
// after the wrong last bit shows as a clock out of place.
int ClockFaults(Encoding e, const std::vector<unsigned char>& cells) {
  auto at = [&cells](std::size_t i) {
    return static_cast<unsigned>(cells[i >> 3] >> (i & 7) & 1);
  };
  std::size_t count = cells.size() * 8;
  int faults = 0;
  if (e == Encoding::kMfm) {
    unsigned last = 0;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
      unsigned clock = at(i), data = at(i + 1);
      faults += clock != (last == 0 && data == 0 ? 1u : 0u);
      last = data;
    }
    return faults;
  }
  for (std::size_t i = 0; i + 3 < count; i += 4) {
    faults += (at(i) != 1) + (at(i + 1) != 0) * 100 + (at(i + 3) != 0) * 100;
  }
  return faults;
}

TEST(Track, EveryClockIsWhereAControllerWantsIt) {
  for (Encoding e : {Encoding::kMfm, Encoding::kFm}) {
    SCOPED_TRACE(e == Encoding::kFm ? "FM" : "MFM");
    // Data of every last bit and every first bit, of odd and even lengths,
    // a mark left out (its bytes written with their clocks).
    std::vector<Bytes> data;
    std::vector<SectorOut> out(12);
    std::uint32_t x = 7;
    for (int i = 0; i < 12; ++i) {
      Bytes d(static_cast<std::size_t>(i == 5 ? 128 : 129 + i % 7));
      for (unsigned char& b : d) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
      }
      // The last byte's bit 0 differs from the byte's before it, so a
      // clock hung on the wrong one shows before the CRC.
      unsigned char last = static_cast<unsigned char>(i % 2 != 0 ? 1 : 0);
      d.back() = last;
      d[d.size() - 2] =
          static_cast<unsigned char>((d[d.size() - 2] & 0xFE) | (last ^ 1));
      data.push_back(d);
    }
    int marks = 0;
    for (int i = 0; i < 12; ++i) {
      SectorOut& o = out[static_cast<std::size_t>(i)];
      o.r = i + 1;
      o.n = 0;
      o.data = data[static_cast<std::size_t>(i)].data();
      o.size = static_cast<int>(data[static_cast<std::size_t>(i)].size());
      o.noIdMark = i == 3;
      o.noDataMark = i == 4;
      o.badDataCrc = i == 7;
      o.deleted = i == 8;
      marks += !o.noIdMark + !o.noDataMark;
    }
    std::vector<unsigned char> cells(12500);
    track::LayTrack(e, out, e == Encoding::kMfm ? 27 : 27, 12500, cells.data());
    int expected = e == Encoding::kMfm ? 3 + 3 * marks : 2 + 3 * marks;
    EXPECT_EQ(ClockFaults(e, cells), expected);
    if (e == Encoding::kMfm) {
      std::vector<unsigned char> blank(400);
      track::BlankTrack(400, blank.data());
      EXPECT_EQ(ClockFaults(e, blank), 0);
    }
  }
}

TEST(Hfe, HeaderFieldsAndSides) {
  track::HfeHeader h;
  h.cylinders = 40;
  h.sides = 2;
  h.kbps = 250;
  h.rpm = 300;
  h.writeAllowed = false;
  h.doubleStep = true;
  h.track0Encoding[0] = track::kHfeFm;
  unsigned char block[512];
  track::EncodeHfeHeader(h, block);
  const unsigned char golden[26] = {
      'H', 'X',  'C', 'P', 'I', 'C', 'F', 'E', 0, 40, 2, 0,    0xFA,
      0,   0x2C, 1,   7,   0,   1,   0,   0,   0, 0,  2, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(block, golden, sizeof golden), 0);
  EXPECT_EQ(block[26], 0xFF);
  EXPECT_EQ(block[511], 0xFF);
  track::HfeHeader back;
  ASSERT_TRUE(track::DecodeHfeHeader(block, back));
  EXPECT_EQ(back.cylinders, 40);
  EXPECT_EQ(back.kbps, 250);
  EXPECT_EQ(back.rpm, 300);
  EXPECT_FALSE(back.writeAllowed);
  EXPECT_TRUE(back.doubleStep);
  EXPECT_EQ(back.track0Encoding[0], track::kHfeFm);
  EXPECT_EQ(back.track0Encoding[1], -1);
  block[8] = 1;  // another revision
  EXPECT_FALSE(track::DecodeHfeHeader(block, back));
  EXPECT_EQ(track::TrackListBlocks(80), 1);
  EXPECT_EQ(track::TrackListBlocks(200), 2);

  // 300 bytes a side: a block of 256 and 256, then 44 and 44.
  Bytes side0(300), side1(300);
  for (int i = 0; i < 300; ++i) {
    side0[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    side1[static_cast<std::size_t>(i)] = static_cast<unsigned char>(~i);
  }
  std::vector<unsigned char> blocks(7, 1);
  track::InterleaveSides(side0.data(), side1.data(), 300, blocks);
  ASSERT_EQ(blocks.size(), 7u + 1024u);
  blocks.erase(blocks.begin(), blocks.begin() + 7);
  EXPECT_EQ(blocks[255], 255);
  EXPECT_EQ(blocks[256], 0xFF);
  EXPECT_EQ(blocks[512], 0);       // side 0's byte 256
  EXPECT_EQ(blocks[768], 0xFF);    // side 1's byte 256: ~256 & 0xFF
  EXPECT_EQ(blocks[512 + 44], 0);  // past the side's end
  EXPECT_TRUE(track::SideCells(blocks.data(), 600, 0) == side0);
  EXPECT_TRUE(track::SideCells(blocks.data(), 600, 1) == side1);
}

// ---- Disks through HFE and back ----

struct Header {
  int c, h, r, n, density, deleted, status;
  Bytes data;
  bool operator==(const Header& o) const {
    return c == o.c && h == o.h && r == o.r && n == o.n &&
           density == o.density && deleted == o.deleted && status == o.status &&
           data == o.data;
  }
};

// Every sector of disk 0, by track entry then stored order.
std::vector<std::vector<Header>> SectorsOf(const Bytes& image) {
  std::vector<std::vector<Header>> all(kTrackCount);
  DiskModel m = d88test::ModelOf(image);
  for (const TrackModel& t : m.tracks) {
    for (const SectorHeader& s : t.sectors) {
      std::size_t at = static_cast<std::size_t>(s.offset) + 16;
      Bytes data(image.begin() + static_cast<long>(at),
                 image.begin() + static_cast<long>(at) + s.dataSize);
      all[static_cast<std::size_t>(t.index)].push_back(
          {s.c, s.h, s.r, s.n, s.density, s.deleted, s.status, data});
    }
  }
  return all;
}

struct Through {
  bool planned = false, read = false;
  HfePlan plan;
  Bytes hfe, back;
  HfeDisk disk;
};

Through ThroughHfe(const Bytes& image, HfeOptions options = {}) {
  Through t;
  d88test::TempImage file(image);
  D88File reader;
  EXPECT_TRUE(reader.Open(file.path()));
  std::int64_t length = static_cast<std::int64_t>(image.size());
  DiskModel disk =
      ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
  std::string why;
  t.planned = PlanHfe(disk, options, t.plan, why);
  if (!t.planned) return t;
  EXPECT_TRUE(WriteHfe(reader, disk, t.plan,
                       [&t](const unsigned char* d, std::size_t n) {
                         t.hfe.insert(t.hfe.end(), d, d + n);
                         return true;
                       }));
  Refusal refusal;
  ReadAt read = [&t](std::int64_t at, std::size_t n, unsigned char* into) {
    if (at < 0 || static_cast<std::size_t>(at) + n > t.hfe.size()) return false;
    std::memcpy(into, t.hfe.data() + at, n);
    return true;
  };
  t.read =
      ReadHfe(read, static_cast<std::int64_t>(t.hfe.size()), t.disk, refusal);
  std::int64_t bytes = 0;
  if (t.read) {
    EXPECT_TRUE(HfeToD88(
        t.disk, "",
        [&t](const unsigned char* d, std::size_t n) {
          t.back.insert(t.back.end(), d, d + n);
          return true;
        },
        bytes));
  }
  return t;
}

TEST(Hfe, EveryMarkAndOrderSurviveTheRoundTrip) {
  Disk d;
  d.AddTracks(0, 79);
  // An FM track 0 of 16 sectors of 128 bytes on side 0.
  d.AddTrack(0, 0, 0, 16, 0);
  for (d88test::Sector& s : d.tracks[0]) s.density = 0x40;
  // Every status and the deleted mark; an interleave and a duplicate.
  int statuses[] = {0xA0, 0xB0, 0xE0, 0xF0};
  for (int r = 1; r <= 4; ++r) d.At(8, r).status = statuses[r - 1];
  d.At(8, 5).deleted = 0x10;
  std::vector<d88test::Sector>& t9 = d.tracks[9];
  std::swap(t9[1], t9[8]);
  t9[3].r = t9[2].r;
  Bytes image = d.Build();
  Through t = ThroughHfe(image);
  ASSERT_TRUE(t.planned);
  ASSERT_TRUE(t.read);
  EXPECT_TRUE(t.plan.notes.empty());
  EXPECT_TRUE(t.disk.notes.empty());
  EXPECT_TRUE(SectorsOf(t.back) == SectorsOf(image));
  // 250 kbit/s at 300 rpm: 12,500 bytes a side, 49 blocks a cylinder,
  // after the header and the track list; track 0 side 0 is FM.
  EXPECT_EQ(t.hfe.size(), 2u * 512 + 40u * 49 * 512);
  EXPECT_EQ(t.plan.header.kbps, 250);
  EXPECT_EQ(t.plan.header.rpm, 300);
  EXPECT_EQ(t.hfe[0x16], 0x00);
  EXPECT_EQ(t.hfe[0x17], track::kHfeFm);
  EXPECT_EQ(t.hfe[0x18], 0xFF);
  EXPECT_EQ(d88::GetU16(t.hfe.data() + 512 + 4), 2u + 49);
  EXPECT_EQ(d88::GetU16(t.hfe.data() + 512 + 6), 25000u);
}

// The media and the tracks choose the rate and the speed; options win.
TEST(Hfe, RateAndSpeedFollowTheDisk) {
  const struct {
    int media, sectors, n, kbps, rpm;
  } cases[] = {{0x20, 8, 3, 500, 360},
               {0x20, 26, 1, 500, 360},
               {0x20, 18, 2, 500, 300},
               {0x10, 9, 2, 250, 300}};
  for (const auto& c : cases) {
    Disk d;
    d.mediaType = static_cast<std::uint8_t>(c.media);
    for (int t = 0; t < 4; ++t) d.AddTrack(t, t / 2, t % 2, c.sectors, c.n);
    Through t = ThroughHfe(d.Build());
    ASSERT_TRUE(t.planned) << c.sectors;
    EXPECT_EQ(t.plan.header.kbps, c.kbps) << c.sectors;
    EXPECT_EQ(t.plan.header.rpm, c.rpm) << c.sectors;
    ASSERT_TRUE(t.read);
    EXPECT_EQ(t.disk.media, c.media == 0x10 ? 0x00 : c.media) << c.sectors;
    EXPECT_TRUE(SectorsOf(t.back) == SectorsOf(d.Build())) << c.sectors;
  }
  Disk d = d88test::FullDisk();
  d.writeProtect = 0x10;
  HfeOptions options;
  options.kbps = 300;
  options.rpm = 360;
  options.doubleStep = true;
  Through t = ThroughHfe(d.Build(), options);
  ASSERT_TRUE(t.planned);
  EXPECT_EQ(d88::GetU16(t.hfe.data() + 0x0C), 300u);
  EXPECT_EQ(d88::GetU16(t.hfe.data() + 0x0E), 360u);
  EXPECT_EQ(t.hfe[0x14], 0x00);  // write protected
  EXPECT_EQ(t.hfe[0x15], 0x00);  // double step
  EXPECT_EQ(t.plan.cellBytes, 12500);
}

// What cannot be written as it is is named; a track no revolution holds
// is refused, naming it and by how much.
TEST(Hfe, NamesWhatItCannotKeepAndRefusesWhatDoesNotFit) {
  Disk d = d88test::FullDisk();
  d.At(5, 3).data.resize(300);
  d.At(6, 1).status = 0x44;
  d.AddTrack(7, 3, 1, 18, 1);  // 18 of 256: gap 3 shortened
  Through t = ThroughHfe(d.Build());
  ASSERT_TRUE(t.planned);
  std::vector<std::string> codes;
  for (const Refusal& n : t.plan.notes) codes.push_back(n.code);
  EXPECT_EQ(codes,
            (std::vector<std::string>{"oddSize", "status", "gapShortened"}));
  Disk big = d88test::FullDisk();
  big.AddTrack(12, 6, 0, 12, 2);  // 12 of 512 in a double-density revolution
  Through refused = ThroughHfe(big.Build());
  EXPECT_FALSE(refused.planned);
  EXPECT_STREQ(refused.plan.refusal.code, "doesNotFit");
  EXPECT_EQ(refused.plan.refusal.values[0].second, 12);
  EXPECT_EQ(refused.plan.refusal.values[3].second,
            146 + 12 * (62 + 512 + 8) - 6250);
}

// Hostile HFE files: bounded, and refused or named, never guessed.
TEST(Hfe, HostileFilesAreRefusedOrNamed) {
  Through good = ThroughHfe(d88test::FullDisk().Build());
  ASSERT_TRUE(good.read);
  auto readOf = [](const Bytes& bytes) {
    return [&bytes](std::int64_t at, std::size_t n, unsigned char* into) {
      if (at < 0 || static_cast<std::size_t>(at) + n > bytes.size()) {
        return false;
      }
      std::memcpy(into, bytes.data() + at, n);
      return true;
    };
  };
  HfeDisk disk;
  Refusal refusal;
  Bytes v3 = good.hfe;
  std::memcpy(v3.data(), "HXCHFEV3", 8);
  EXPECT_FALSE(
      ReadHfe(readOf(v3), static_cast<std::int64_t>(v3.size()), disk, refusal));
  EXPECT_STREQ(refusal.code, "hfe3");
  // A track list past the end; a cylinder whose cells lie past it.
  Bytes listGone = good.hfe;
  listGone[0x12] = 0x40;
  EXPECT_FALSE(ReadHfe(readOf(listGone),
                       static_cast<std::int64_t>(listGone.size()), disk,
                       refusal));
  EXPECT_STREQ(refusal.code, "noTrack");
  Bytes trackGone = good.hfe;
  trackGone[512 + 4 * 5] = 0xFF;
  trackGone[512 + 4 * 5 + 1] = 0x7F;
  ASSERT_TRUE(ReadHfe(readOf(trackGone),
                      static_cast<std::int64_t>(trackGone.size()), disk,
                      refusal));
  ASSERT_EQ(disk.notes.size(), 1u);
  EXPECT_STREQ(disk.notes[0].code, "unreadableTrack");
  EXPECT_TRUE(disk.tracks[10].empty());
  // A file cut inside its last cylinder's cells: the sectors before the cut
  // are read, and the loss is named.
  Bytes cut(good.hfe.begin(), good.hfe.end() - 10000);
  ASSERT_TRUE(ReadHfe(readOf(cut), static_cast<std::int64_t>(cut.size()), disk,
                      refusal));
  ASSERT_EQ(disk.notes.size(), 1u);
  EXPECT_STREQ(disk.notes[0].code, "cellsCut");
  EXPECT_EQ(disk.notes[0].values[0].second, 39);
  EXPECT_GT(disk.tracks[78].size(), 0u);
  EXPECT_LT(disk.tracks[78].size() + disk.tracks[79].size(), 32u);
  EXPECT_EQ(disk.tracks[77].size(), 16u);
  // Two cylinders on the same blocks: the second is not read again, and
  // named as lying on the first's.
  Bytes shared = good.hfe;
  std::copy_n(shared.begin() + 512 + 4 * 2, 4, shared.begin() + 512 + 4 * 3);
  ASSERT_TRUE(ReadHfe(readOf(shared), static_cast<std::int64_t>(shared.size()),
                      disk, refusal));
  ASSERT_EQ(disk.notes.size(), 1u);
  EXPECT_STREQ(disk.notes[0].code, "overlapsCells");
  EXPECT_EQ(disk.notes[0].values[0].second, 3);
  EXPECT_EQ(disk.notes[0].values[1].second, 2);
  EXPECT_EQ(disk.tracks[4].size(), 16u);
  EXPECT_TRUE(disk.tracks[6].empty());
  // Noise where a cylinder's cells were: nothing read from it.
  Bytes noise = good.hfe;
  std::uint32_t x = 1;
  std::size_t from = 1024 + 3 * 49 * 512;
  for (std::size_t i = from; i < from + 49 * 512; ++i) {
    x = x * 1103515245u + 12345u;
    noise[i] = static_cast<unsigned char>(x >> 16);
  }
  ASSERT_TRUE(ReadHfe(readOf(noise), static_cast<std::int64_t>(noise.size()),
                      disk, refusal));
  EXPECT_TRUE(disk.tracks[6].empty() && disk.tracks[7].empty());
  EXPECT_EQ(disk.tracks[8].size(), 16u);
}

// What the track list says, read as far as it is true: a header claiming
// more cylinders than the list holds, entries pointing into the header or
// the list, at another cylinder's cells or past the end, each named by its
// own reason; the cylinders whose cells are there read.
TEST(Hfe, EachCylinderLeftOutIsNamedByItsReason) {
  Through good = ThroughHfe(d88test::FullDisk().Build());
  ASSERT_TRUE(good.read);
  EXPECT_EQ(good.disk.cylinders, 40);
  auto readOf = [](const Bytes& bytes) {
    return [&bytes](std::int64_t at, std::size_t n, unsigned char* into) {
      if (at < 0 || static_cast<std::size_t>(at) + n > bytes.size()) {
        return false;
      }
      std::memcpy(into, bytes.data() + at, n);
      return true;
    };
  };
  struct Note {
    std::string code;
    std::vector<long long> values;
    bool operator==(const Note& o) const {
      return code == o.code && values == o.values;
    }
  };
  struct Case {
    const char* name;
    void (*change)(Bytes& hfe);
    std::vector<Note> notes;
    std::vector<int> lost;  // cylinders not read
  };
  constexpr std::size_t kList = 512;
  const Case cases[] = {
      // 255 cylinders claimed: the list's entries past 40 are its FF
      // filler up to the end of its block, and cylinder 0's cells after.
      {"claims255",
       [](Bytes& h) { h[0x09] = 255; },
       {{"noCells", {40, 127, 255}}, {"listShort", {128, 254, 255}}},
       {}},
      {"atBlock1",
       [](Bytes& h) { d88test::PutU16(h, kList + 4 * 7, 1); },
       {{"intoList", {7}}},
       {7}},
      {"atBlock0",
       [](Bytes& h) { d88test::PutU16(h, kList + 4 * 0, 0); },
       {{"intoList", {0}}},
       {0}},
      {"onAnother",
       [](Bytes& h) {
         std::copy_n(h.begin() + kList + 4 * 9, 2, h.begin() + kList + 4 * 4);
       },
       {{"overlapsCells", {9, 4}}},
       {9}},
      {"pastTheEnd",
       [](Bytes& h) { d88test::PutU16(h, kList + 4 * 6, 0x7FFF); },
       {{"unreadableTrack", {6}}},
       {6}},
      // One block at block 0: the header's bytes, not cells.
      {"header",
       [](Bytes& h) {
         d88test::PutU16(h, kList + 4 * 0, 0);
         d88test::PutU16(h, kList + 4 * 0 + 2, 512);
       },
       {{"intoList", {0}}},
       {0}},
      {"noLength",
       [](Bytes& h) { d88test::PutU16(h, kList + 4 * 12 + 2, 0); },
       {{"noCells", {12, 12, 40}}},
       {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes hfe = good.hfe;
    c.change(hfe);
    HfeDisk disk;
    Refusal refusal;
    ASSERT_TRUE(ReadHfe(readOf(hfe), static_cast<std::int64_t>(hfe.size()),
                        disk, refusal));
    std::vector<Note> notes;
    for (const Refusal& n : disk.notes) {
      Note note{n.code, {}};
      for (const auto& v : n.values) note.values.push_back(v.second);
      notes.push_back(note);
      EXPECT_NE(HfeNoteText(n), n.code);  // worded
    }
    EXPECT_TRUE(notes == c.notes) << (notes.empty() ? "" : notes[0].code);
    for (int cyl = 0; cyl < 40; ++cyl) {
      bool lost = std::find(c.lost.begin(), c.lost.end(), cyl) != c.lost.end();
      for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(disk.tracks[static_cast<std::size_t>(2 * cyl + side)].size(),
                  lost ? 0u : 16u)
            << cyl;
      }
    }
    EXPECT_EQ(disk.cylinders, 40);
    EXPECT_EQ(disk.media, 0x00);  // 2D, from the cylinders read
  }
  // A track list at block 0 is the header: not an HFE file that can be
  // read.
  Bytes zero = good.hfe;
  zero[0x12] = 0;
  track::HfeHeader header;
  EXPECT_FALSE(track::DecodeHfeHeader(zero.data(), header));
  HfeDisk disk;
  Refusal refusal;
  EXPECT_FALSE(ReadHfe(readOf(zero), static_cast<std::int64_t>(zero.size()),
                       disk, refusal));
  EXPECT_STREQ(refusal.code, "notHfe");
  // 80 cylinders: named 2DD from them; 86, the last 4 of them more than
  // a D88 disk holds on two sides, each in the file.
  Disk wide;
  for (int t = 0; t < 160; ++t) wide.AddTrack(t, t / 2, t % 2, 1, 1);
  Through eighty = ThroughHfe(wide.Build());
  ASSERT_TRUE(eighty.read);
  EXPECT_EQ(eighty.disk.media, 0x10);
  EXPECT_EQ(eighty.disk.cylinders, 80);
  Bytes more = eighty.hfe;
  more[0x09] = 86;
  std::size_t perCylinder = 49 * 512;
  for (int c = 80; c < 86; ++c) {
    d88test::PutU16(more, kList + 4 * static_cast<std::size_t>(c),
                    static_cast<std::uint32_t>(more.size() / 512));
    d88test::PutU16(more, kList + 4 * static_cast<std::size_t>(c) + 2, 25000);
    more.insert(more.end(), eighty.hfe.end() - static_cast<long>(perCylinder),
                eighty.hfe.end());
  }
  ASSERT_TRUE(ReadHfe(readOf(more), static_cast<std::int64_t>(more.size()),
                      disk, refusal));
  ASSERT_EQ(disk.notes.size(), 1u);
  EXPECT_STREQ(disk.notes[0].code, "cylindersLeftOut");
  EXPECT_EQ(disk.notes[0].values[0].second, 82);
  EXPECT_EQ(disk.notes[0].values[1].second, 85);
  EXPECT_EQ(disk.cylinders, 82);
  EXPECT_EQ(disk.tracks[163].size(), 1u);
}

// The media byte says 2D, the tracks hold 8 of 1024 (FM TOWNS disks): the
// tracks are followed, at 500 kbit/s and 360 rpm, and the byte named.
TEST(Hfe, TracksOfHighDensityOverruleTheMediaByte) {
  for (int media : {0x00, 0x10, 0x30}) {
    SCOPED_TRACE(media);
    Disk d;
    d.mediaType = static_cast<std::uint8_t>(media);
    for (int t = 0; t < 6; ++t) d.AddTrack(t, t / 2, t % 2, 8, 3);
    Through t = ThroughHfe(d.Build());
    ASSERT_TRUE(t.planned);
    EXPECT_EQ(t.plan.header.kbps, 500);
    EXPECT_EQ(t.plan.header.rpm, 360);
    ASSERT_EQ(t.plan.notes.size(), 1u);
    EXPECT_STREQ(t.plan.notes[0].code, "mediaOverruled");
    EXPECT_EQ(t.plan.notes[0].values[0].second, media);
    EXPECT_EQ(t.plan.notes[0].values[1].second, 8192);
    ASSERT_TRUE(t.read);
    EXPECT_TRUE(SectorsOf(t.back) == SectorsOf(d.Build()));
  }
  // A 2D disk whose tracks a double-density revolution holds: as it says.
  Disk plain = d88test::FullDisk();
  Through t = ThroughHfe(plain.Build());
  EXPECT_EQ(t.plan.header.kbps, 250);
  EXPECT_TRUE(t.plan.notes.empty());
  // A rate given is the user's: no note, and a track that does not fit
  // is refused.
  Disk towns;
  for (int i = 0; i < 2; ++i) towns.AddTrack(i, 0, i, 8, 3);
  HfeOptions slow;
  slow.kbps = 250;
  EXPECT_FALSE(ThroughHfe(towns.Build(), slow).planned);
}

}  // namespace
