#include "image/D88File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/D88Writer.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::PutU32;
using d88test::SectorData;
using d88test::StandardRun;
using d88test::TempImage;

constexpr std::size_t kSizeField = 28;

std::size_t TableEntry(int track) {
  return 32 + 4 * static_cast<std::size_t>(track);
}

// A disk with just track 8, sectors 1 ... 16.
Disk OneTrack() {
  Disk d;
  d.AddTrack(8);
  return d;
}

struct Opened {
  explicit Opened(const Bytes& bytes) : image(bytes) {
    EXPECT_TRUE(reader.Open(image.path()));
    EXPECT_TRUE(reader.SelectDisk(0));
  }
  TempImage image;
  D88File reader;
};

Bytes Sector(D88File& reader, int track, int c, int h, int r, int n = 1) {
  Bytes buffer(256, 0xEE);
  int got = reader.ReadSector(track, c, h, r, n, buffer.data(), 256);
  buffer.resize(static_cast<std::size_t>(got));
  return buffer;
}

// ---- Open and the disk scan ----

TEST(Open, FailsForMissingFileAndDirectory) {
  D88File reader;
  EXPECT_FALSE(reader.Open("/nonexistent/dir/image.d88"));
  EXPECT_FALSE(reader.Open(testing::TempDir().c_str()));
  EXPECT_EQ(reader.DiskCount(), 0);
  EXPECT_FALSE(reader.SelectDisk(0));
}

struct ScanCase {
  const char* label;
  Bytes bytes;
  int disks;
};

Bytes WithSize(Bytes b, std::uint32_t size) {
  PutU32(b, kSizeField, size);
  return b;
}

std::vector<ScanCase> ScanCases() {
  Bytes disk = OneTrack().Build();
  Bytes header(688, 0);
  std::vector<Bytes> many(70, header);
  for (Bytes& h : many) PutU32(h, kSizeField, 688);
  return {
      {"Empty", {}, 0},
      {"ShorterThanAHeader", Bytes(687, 0), 0},
      {"OneDiskFillingTheFile", disk, 1},
      {"TwoDisks", d88test::Concat({disk, disk}), 2},
      {"TrailingBytesShorterThanAHeader",
       d88test::Concat({disk, Bytes(687, 0)}), 1},
      {"MoreThan64Disks", d88test::Concat(many), 64},
      {"SizeFieldZero", WithSize(disk, 0), 1},
      {"SizeFieldOf2To31", d88test::Concat({WithSize(disk, 0x80000000u), disk}),
       1},
      {"SizeFieldAllOnes", d88test::Concat({WithSize(disk, 0xFFFFFFFFu), disk}),
       1},
  };
}

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, CountsDisks) {
  TempImage image(GetParam().bytes);
  D88File reader;
  ASSERT_TRUE(reader.Open(image.path()));
  EXPECT_EQ(reader.DiskCount(), GetParam().disks);
  EXPECT_EQ(reader.SelectDisk(0), GetParam().disks > 0);
}

INSTANTIATE_TEST_SUITE_P(Images, Scan, testing::ValuesIn(ScanCases()),
                         [](const auto& p) { return p.param.label; });

TEST(Open, FindsEachDiskOfAChain) {
  Disk a = OneTrack(), b = OneTrack(), c = OneTrack();
  a.name = "FIRST";
  b.name = "SECOND";
  b.mediaType = 0x10;
  b.At(8, 1).data = SectorData(99, 1);
  c.name = "THIRD";
  c.mediaType = 0x20;
  c.AddTrack(20);
  TempImage image(d88test::Concat({a.Build(), b.Build(), c.Build()}));
  D88File reader;
  ASSERT_TRUE(reader.Open(image.path()));
  ASSERT_EQ(reader.DiskCount(), 3);

  ASSERT_TRUE(reader.SelectDisk(1));
  EXPECT_STREQ(reader.DiskName(), "SECOND");
  EXPECT_EQ(reader.MediaType(), 0x10);
  EXPECT_EQ(reader.CurrentDisk(), 1);
  EXPECT_EQ(Sector(reader, 8, 4, 0, 1), SectorData(99, 1));

  ASSERT_TRUE(reader.SelectDisk(2));
  EXPECT_STREQ(reader.DiskName(), "THIRD");
  EXPECT_EQ(reader.MediaType(), 0x20);
  EXPECT_EQ(Sector(reader, 20, 10, 0, 5), SectorData(20, 5));
  EXPECT_EQ(Sector(reader, 8, 4, 0, 1), SectorData(8, 1));
}

TEST(Open, NewFileDropsTheEarlierSelection) {
  TempImage first(OneTrack().Build());
  Disk other;
  other.name = "OTHER";
  other.AddTrack(9);
  TempImage second(other.Build());

  D88File reader;
  ASSERT_TRUE(reader.Open(first.path()));
  ASSERT_TRUE(reader.SelectDisk(0));
  ASSERT_TRUE(reader.Open(second.path()));
  EXPECT_EQ(reader.CurrentDisk(), -1);
  EXPECT_EQ(reader.MediaType(), -1);
  EXPECT_STREQ(reader.DiskName(), "");
  // Track 8 offset of the earlier disk would point into the new file.
  EXPECT_TRUE(Sector(reader, 8, 4, 0, 1).empty());
  EXPECT_TRUE(Sector(reader, 9, 4, 1, 1).empty());
  ASSERT_TRUE(reader.SelectDisk(0));
  EXPECT_EQ(Sector(reader, 9, 4, 1, 1), SectorData(9, 1));
}

TEST(Open, NullClosesAndKeepsTheName) {
  D88File fresh;
  EXPECT_TRUE(fresh.Open(nullptr));
  EXPECT_EQ(fresh.DiskCount(), 0);
  EXPECT_EQ(fresh.MediaType(), -1);
  EXPECT_EQ(fresh.CurrentDisk(), -1);
  EXPECT_EQ(fresh.FileLength(), -1);

  Disk d = OneTrack();
  d.name = "KEPT";
  Opened o(d.Build());
  EXPECT_TRUE(o.reader.Open(nullptr));
  EXPECT_EQ(o.reader.DiskCount(), 0);
  EXPECT_EQ(o.reader.MediaType(), -1);
  EXPECT_EQ(o.reader.CurrentDisk(), -1);
  EXPECT_STREQ(o.reader.DiskName(), "KEPT");
  EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 1).empty());
  EXPECT_FALSE(o.reader.SelectDisk(0));
}

TEST(Open, FileLengthIsTheWholeFileAndLeavesReadsAlone) {
  Bytes bytes = OneTrack().Build();
  bytes.resize(bytes.size() + 5, 0xAA);  // bytes after the last disk count
  Opened o(bytes);
  // Reads before and after start where they should, not at the end.
  EXPECT_EQ(o.reader.FileLength(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(Sector(o.reader, 8, 4, 0, 1), SectorData(8, 1));
  EXPECT_EQ(o.reader.FileLength(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(Sector(o.reader, 8, 4, 0, 2), SectorData(8, 2));
  EXPECT_TRUE(o.reader.Open(nullptr));
  EXPECT_EQ(o.reader.FileLength(), -1);
}

// ---- SelectDisk ----

TEST(SelectDisk, RejectsIndexesOutsideTheChainAndClearsTheSelection) {
  Disk d = OneTrack();
  d.name = "DISK";
  Opened o(d.Build());
  for (int index : {-1, 1, 64, -2147483647 - 1}) {
    EXPECT_FALSE(o.reader.SelectDisk(index)) << index;
    EXPECT_EQ(o.reader.CurrentDisk(), -1);
    EXPECT_EQ(o.reader.MediaType(), -1);
    EXPECT_STREQ(o.reader.DiskName(), "");
    EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 1).empty());
  }
  D88File closed;
  EXPECT_FALSE(closed.SelectDisk(0));
}

TEST(SelectDisk, NameStopsAtZeroOrAfter16Bytes) {
  struct {
    std::string raw;
    const char* name;
  } cases[] = {
      {"", ""},
      {"AB", "AB"},
      {std::string("AB\0CD", 5), "AB"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},
  };
  for (const auto& c : cases) {
    Disk d = OneTrack();
    d.name = c.raw;
    Opened o(d.Build());
    EXPECT_STREQ(o.reader.DiskName(), c.name);
  }
}

// ---- ReadSector ----

TEST(ReadSector, FindsSectorsByIdInAnyStoredOrder) {
  Disk d;
  std::vector<d88test::Sector>& track = d.tracks[3];
  for (int r : {1, 9, 2, 10, 3, 11}) {
    track.push_back({1, 1, r, 1, SectorData(3, r)});
  }
  track.push_back({7, 0, 9, 1, SectorData(70, 9)});  // foreign C and H
  track.push_back({1, 1, 20, 0, SectorData(3, 20, 128)});
  Opened o(d.Build());
  for (int r : {1, 9, 2, 10, 3, 11}) {
    EXPECT_EQ(Sector(o.reader, 3, 1, 1, r), SectorData(3, r)) << r;
  }
  EXPECT_EQ(Sector(o.reader, 3, 7, 0, 9), SectorData(70, 9));
  EXPECT_EQ(Sector(o.reader, 3, 1, 1, 20, 0), SectorData(3, 20, 128));
}

TEST(ReadSector, FirstMatchingHeaderWins) {
  Disk d = OneTrack();
  d.tracks[8].push_back({4, 0, 1, 1, SectorData(50, 50)});
  Opened o(d.Build());
  EXPECT_EQ(Sector(o.reader, 8, 4, 0, 1), SectorData(8, 1));
}

struct MissCase {
  const char* label;
  int track, c, h, r, n;
};

void PrintTo(const MissCase& c, std::ostream* os) { *os << c.label; }

class ReadSectorMiss : public testing::TestWithParam<MissCase> {};

TEST_P(ReadSectorMiss, ReturnsZero) {
  Disk d = OneTrack();
  d.AddTrack(0);
  // Stored right after track 8: a walk that ran one header past track 8's
  // sixteen would find sector 17 there.
  d.tracks[9] = {{4, 0, 17, 1, SectorData(9, 17)}};
  Bytes b = d.Build();
  PutU32(b, TableEntry(0), 0);  // track 0 absent although its data is there
  Opened o(b);
  const MissCase& m = GetParam();
  EXPECT_TRUE(Sector(o.reader, m.track, m.c, m.h, m.r, m.n).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ids, ReadSectorMiss,
    testing::Values(MissCase{"TrackNegative", -1, 4, 0, 1, 1},
                    MissCase{"Track164", 164, 4, 0, 1, 1},
                    MissCase{"TrackAbsent", 10, 4, 0, 1, 1},
                    MissCase{"TrackZeroAbsent", 0, 0, 0, 1, 1},
                    MissCase{"OtherCylinder", 8, 5, 0, 1, 1},
                    MissCase{"OtherHead", 8, 4, 1, 1, 1},
                    MissCase{"SectorOfTheNextTrack", 8, 4, 0, 17, 1},
                    MissCase{"OtherSizeCode", 8, 4, 0, 1, 2},
                    MissCase{"NegativeId", 8, -252, 0, 1, 1}),
    [](const auto& p) { return p.param.label; });

TEST(ReadSector, TableEntryZeroIsAbsentEvenWhenTheHeaderLooksLikeASector) {
  // Read at offset 0 of the disk, this name would be the header of sector
  // C 'A' H 'B' R 'C' N 'D', one in its track, with 16 bytes of data.
  Disk d = OneTrack();
  d.name = std::string("ABCD\x01\0\0\0\0\0\0\0\0\0\x10", 15);
  Opened o(d.Build());
  Bytes buffer(64);
  EXPECT_EQ(o.reader.ReadSector(0, 'A', 'B', 'C', 'D', buffer.data(), 64), 0);
  EXPECT_EQ(o.reader.ReadSectorIds(0, buffer.data(), 64), 0);
  SectorHeader headers[4];
  EXPECT_EQ(o.reader.ReadSectorHeaders(0, headers, 4), 0);
}

TEST(ReadSector, RefusesTrackOffsetsOutsideTheDisk) {
  Bytes good = OneTrack().Build();
  std::uint32_t size = static_cast<std::uint32_t>(good.size());
  for (std::uint32_t offset : {size + 1, 0x80000000u, 0xFFFFFFF0u}) {
    Bytes b = good;
    PutU32(b, TableEntry(8), offset);
    Opened o(b);
    EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 1).empty()) << offset;
  }
  // A disk size smaller than the track offset hides the track too.
  Bytes b = good;
  PutU32(b, kSizeField, 687);
  Opened o(b);
  EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 1).empty());
}

TEST(ReadSector, RefusesPositionsPastTwoGiB) {
  // Disk 1 starts just below 2 GiB; its first track would lie past
  // 2^31 - 1, which a 32-bit long cannot seek to. The file is sparse.
  std::string path = testing::TempDir() + "d88_far_disk.d88";
  Bytes first(688, 0);
  PutU32(first, kSizeField, 0x7FFFFF00u);
  Disk far;
  far.name = "FAR";
  far.AddTrack(0);
  Bytes second = far.Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  bool written =
      std::fwrite(first.data(), 1, first.size(), f) == first.size() &&
      std::fseek(f, 0x7FFFFF00L, SEEK_SET) == 0 &&
      std::fwrite(second.data(), 1, second.size(), f) == second.size();
  ASSERT_EQ(std::fclose(f), 0);
  ASSERT_TRUE(written);

  D88File reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_EQ(reader.DiskCount(), 2);
  EXPECT_TRUE(reader.SelectDisk(1));
  EXPECT_STREQ(reader.DiskName(), "FAR");
  Bytes buffer(256);
  EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, buffer.data(), 256), 0);
  EXPECT_EQ(reader.ReadSectorIds(0, buffer.data(), 256), 0);
  reader.Open(nullptr);
  std::remove(path.c_str());
}

TEST(ReadSector, LowersToMaxLength) {
  Opened o(OneTrack().Build());
  Bytes buffer(256, 0xEE);
  EXPECT_EQ(o.reader.ReadSector(8, 4, 0, 2, 1, buffer.data(), 100), 100);
  Bytes want = SectorData(8, 2);
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 100, buffer.begin()));
  EXPECT_EQ(buffer[100], 0xEE);
  EXPECT_EQ(o.reader.ReadSector(8, 4, 0, 2, 1, buffer.data(), 0), 0);
  EXPECT_EQ(o.reader.ReadSector(8, 4, 0, 2, 1, buffer.data(), -5), 0);
}

TEST(ReadSector, DataSizeDecidesNotTheSizeCode) {
  Disk d = OneTrack();
  d.At(8, 3).data = SectorData(8, 3, 128);
  Opened o(d.Build());
  EXPECT_EQ(Sector(o.reader, 8, 4, 0, 3), SectorData(8, 3, 128));
  EXPECT_EQ(Sector(o.reader, 8, 4, 0, 4), SectorData(8, 4));
}

TEST(ReadSector, CountZeroEndsTheTrackEvenOnAMatch) {
  Disk d = OneTrack();
  d.At(8, 1).count = 0;
  Opened o(d.Build());
  EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 1).empty());
  EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 2).empty());
}

TEST(ReadSector, StopsAtHeaderCountSmallerThanPosition) {
  // Tracks 8 and 9 share sector IDs here, so a walk running on past the end
  // of track 8 would find track 9's sector 5.
  Disk d = OneTrack();
  d.tracks[8].resize(4);
  d.AddTrack(9);
  for (d88test::Sector& s : d.tracks[9]) s.c = 4, s.h = 0;
  for (int r = 2; r <= 4; ++r) d.At(8, r).count = 1;
  Opened o(d.Build());
  EXPECT_EQ(Sector(o.reader, 8, 4, 0, 2), SectorData(8, 2));
  EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 3).empty());
  EXPECT_TRUE(Sector(o.reader, 8, 4, 0, 5).empty());
  Bytes ids(64);
  EXPECT_EQ(o.reader.ReadSectorIds(8, ids.data(), 64), 8);
}

TEST(ReadSector, CountsOnlyTheBytesThatArrive) {
  Bytes b = OneTrack().Build();
  std::size_t lastData = b.size() - 256;
  // The file ends 100 bytes into the data of sector 16.
  Bytes cut(b.begin(), b.begin() + static_cast<long>(lastData + 100));
  Bytes buffer(256, 0xEE);
  {
    Opened o(cut);
    EXPECT_EQ(o.reader.ReadSector(8, 4, 0, 16, 1, buffer.data(), 256), 100);
    EXPECT_EQ(buffer[100], 0xEE);
  }
  // Now it ends inside the header of sector 16.
  cut.resize(lastData - 5);
  Opened o(cut);
  EXPECT_EQ(o.reader.ReadSector(8, 4, 0, 16, 1, buffer.data(), 256), 0);
  EXPECT_EQ(o.reader.ReadSector(8, 4, 0, 15, 1, buffer.data(), 256), 256);
}

// ---- ReadSectors ----

TEST(ReadSectors, CrossesHeadsThenCylinders) {
  Disk d;
  d.AddTracks(8, 13);
  Opened o(d.Build());
  Bytes buffer(96 * 256);
  ASSERT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 1, buffer.data(), 24576), 24576);
  EXPECT_EQ(buffer, StandardRun(8, 1, 96));
  // Starting on head 1 moves on to head 0 of the next cylinder.
  buffer.assign(512, 0);
  ASSERT_EQ(o.reader.ReadSectors(9, 4, 1, 16, 1, buffer.data(), 512), 512);
  EXPECT_EQ(buffer, StandardRun(9, 16, 2));
}

TEST(ReadSectors, ReadsAWholeDiskInOneRunAndSectorByDirection) {
  // 348,848 bytes: reads cross the reader's 64 KiB window in many places,
  // headers and data split across its edges, forwards and backwards.
  Opened o(d88test::FullDisk().Build());
  Bytes all(80 * 16 * 256);
  ASSERT_EQ(o.reader.ReadSectors(0, 0, 0, 1, 1, all.data(),
                                 static_cast<int>(all.size())),
            static_cast<int>(all.size()));
  EXPECT_TRUE(all == StandardRun(0, 1, 80 * 16));
  for (int t = 79; t >= 0; --t) {
    for (int r = 16; r >= 1; --r) {
      ASSERT_EQ(Sector(o.reader, t, t / 2, t % 2, r), SectorData(t, r))
          << t << " " << r;
    }
  }
  Bytes ids(64);
  for (int t = 0; t < 80; t += 7) {
    ASSERT_EQ(o.reader.ReadSectorIds(t, ids.data(), 64), 64) << t;
    EXPECT_EQ(ids[60 + 2], 16) << t;
  }
}

TEST(ReadSectors, LastPieceIsShort) {
  Opened o(OneTrack().Build());
  Bytes buffer(300);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 1, buffer.data(), 300), 300);
  Bytes want = StandardRun(8, 1, 2);
  want.resize(300);
  EXPECT_EQ(buffer, want);
}

TEST(ReadSectors, StopsAtMissingOrShortSector) {
  Disk d;
  d.AddTracks(8, 9);
  d.tracks.erase(9);
  Opened o(d.Build());
  Bytes buffer(24576, 0);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 1, buffer.data(), 24576), 4096);

  Disk shortSector = OneTrack();
  shortSector.At(8, 3).data = SectorData(8, 3, 128);
  Opened s(shortSector.Build());
  buffer.assign(1024, 0xEE);
  EXPECT_EQ(s.reader.ReadSectors(8, 4, 0, 1, 1, buffer.data(), 1024), 512);
  // The short sector's bytes are in the buffer though not counted.
  Bytes want = SectorData(8, 3, 128);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin() + 512));
  EXPECT_EQ(buffer[640], 0xEE);
}

TEST(ReadSectors, RejectsEmptyLengthsAndSizeCodesOutOfRange) {
  Opened o(OneTrack().Build());
  Bytes buffer(256);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 1, buffer.data(), 0), 0);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 1, buffer.data(), -1), 0);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, -1, buffer.data(), 256), 0);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 24, buffer.data(), 256), 0);
  EXPECT_EQ(o.reader.ReadSectors(8, 4, 0, 1, 31, buffer.data(), 256), 0);
}

TEST(ReadSectors, FollowsTheSectorRange) {
  // Tracks of eight sectors numbered 0 ... 7.
  Disk d;
  for (int t = 4; t <= 5; ++t) {
    for (int r = 0; r < 8; ++r) {
      d.tracks[t].push_back({2, t % 2, r, 1, SectorData(t, r)});
    }
  }
  Opened o(d.Build());
  o.reader.SetSectorRange(0, 7);
  Bytes buffer(16 * 256);
  ASSERT_EQ(o.reader.ReadSectors(4, 2, 0, 6, 1, buffer.data(), 1024), 1024);
  Bytes want = d88test::Concat(
      {SectorData(4, 6), SectorData(4, 7), SectorData(5, 0), SectorData(5, 1)});
  buffer.resize(1024);
  EXPECT_EQ(buffer, want);
}

// ---- ReadSectorIds ----

TEST(ReadSectorIds, ListsIdsInStoredOrder) {
  Disk d;
  d.tracks[8] = {{4, 0, 1, 1, SectorData(8, 1)},
                 {9, 1, 7, 2, SectorData(8, 7, 512)},
                 {4, 0, 1, 1, SectorData(8, 1)},
                 {255, 255, 255, 255, {}}};
  Opened o(d.Build());
  Bytes ids(64, 0xEE);
  ASSERT_EQ(o.reader.ReadSectorIds(8, ids.data(), 64), 16);
  EXPECT_EQ(Bytes(ids.begin(), ids.begin() + 16),
            (Bytes{4, 0, 1, 1, 9, 1, 7, 2, 4, 0, 1, 1, 255, 255, 255, 255}));
  EXPECT_EQ(ids[16], 0xEE);
}

TEST(ReadSectorIds, WritesOnlyWholeEntries) {
  Opened o(OneTrack().Build());
  Bytes ids(8, 0xEE);
  EXPECT_EQ(o.reader.ReadSectorIds(8, ids.data(), 6), 4);
  EXPECT_EQ(ids, (Bytes{4, 0, 1, 1, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(o.reader.ReadSectorIds(8, ids.data(), 0), 0);
  EXPECT_EQ(o.reader.ReadSectorIds(8, ids.data(), -4), 0);
  EXPECT_EQ(o.reader.ReadSectorIds(9, ids.data(), 8), 0);
  EXPECT_EQ(o.reader.ReadSectorIds(164, ids.data(), 8), 0);
}

TEST(ReadSectorIds, StopsAtCountZeroAndAtTheEndOfTheFile) {
  // The track's own count ends the listing, though more headers follow.
  Disk whole = OneTrack();
  whole.AddTrack(9);
  Opened both(whole.Build());
  Bytes all(128);
  EXPECT_EQ(both.reader.ReadSectorIds(8, all.data(), 128), 64);

  Disk d = OneTrack();
  d.At(8, 4).count = 0;
  Opened o(d.Build());
  Bytes ids(64);
  EXPECT_EQ(o.reader.ReadSectorIds(8, ids.data(), 64), 12);

  Bytes b = OneTrack().Build();
  b.resize(b.size() - 256 - 8);  // ends inside the header of sector 16
  Opened cut(b);
  EXPECT_EQ(cut.reader.ReadSectorIds(8, ids.data(), 64), 60);
}

TEST(ReadSectorHeaders, DecodesEveryFieldOfTheSameWalk) {
  Disk d;
  d.tracks[8] = {{4, 0, 1, 1, SectorData(8, 1)},
                 {4, 0, 2, 1, SectorData(8, 2, 128)}};
  Bytes b = d.Build();
  b[688 + 6] = 0x40;  // FM
  b[688 + 7] = 0x10;  // deleted data
  b[688 + 8] = 0xB0;  // data CRC error
  Opened o(b);
  SectorHeader headers[3] = {};
  TrackEnd end = TrackEnd::kFull;
  ASSERT_EQ(o.reader.ReadSectorHeaders(8, headers, 3, &end), 2);
  EXPECT_EQ(end, TrackEnd::kCount);
  const SectorHeader& first = headers[0];
  EXPECT_EQ((std::vector<int>{first.c, first.h, first.r, first.n, first.count,
                              first.density, first.deleted, first.status,
                              first.dataSize, first.offset}),
            (std::vector<int>{4, 0, 1, 1, 2, 0x40, 0x10, 0xB0, 256, 688}));
  EXPECT_EQ(headers[1].dataSize, 128);
  EXPECT_EQ(headers[1].offset, 688 + 16 + 256);
  EXPECT_EQ(headers[2].r, 0);  // untouched
  EXPECT_EQ(o.reader.ReadSectorHeaders(8, headers, 1, &end), 1);
  EXPECT_EQ(end, TrackEnd::kFull);
}

TEST(ReadSectorHeaders, SaysWhyTheWalkStopped) {
  Disk d = OneTrack();
  d.At(8, 3).count = 0;
  d.AddTrack(10);
  d88test::Sector& zero = d.At(10, 2);  // all sixteen bytes zero
  zero = d88test::Sector{0, 0, 0, 0, {}};
  zero.count = 0;
  Opened o(d.Build());
  SectorHeader headers[20];
  struct Case {
    int track;
    int found;
    TrackEnd end;
  };
  for (const Case& c :
       {Case{8, 2, TrackEnd::kCountZero}, Case{10, 1, TrackEnd::kZeroHeader},
        Case{9, 0, TrackEnd::kUnreadable}}) {
    TrackEnd end = TrackEnd::kFull;
    EXPECT_EQ(o.reader.ReadSectorHeaders(c.track, headers, 20, &end), c.found)
        << c.track;
    EXPECT_EQ(end, c.end) << c.track;
  }
  Bytes cut = OneTrack().Build();
  cut.resize(cut.size() - 256 - 8);
  Opened short_(cut);
  TrackEnd end = TrackEnd::kFull;
  EXPECT_EQ(short_.reader.ReadSectorHeaders(8, headers, 20, &end), 15);
  EXPECT_EQ(end, TrackEnd::kEndOfFile);
}

// The model's walk: to the track's extent, whatever a later header's count
// says; the first header's count of 0, an all-zero header, the next track
// and the file's end stop it.
TEST(ReadTrackHeaders, WalksToTheExtentNotTheCounts) {
  Disk d = OneTrack();
  d.At(8, 4).count = 3;
  d.At(8, 9).count = 0;
  d.AddTrack(9);
  d.At(9, 1).count = 0;
  d.AddTrack(10);
  d88test::Sector& zero = d.At(10, 2);
  zero = d88test::Sector{0, 0, 0, 0, {}};
  zero.count = 0;
  d.AddTrack(11);
  Opened o(d.Build());
  struct Case {
    int track, found;
    TrackEnd end;
  };
  for (const Case& c :
       {Case{8, 16, TrackEnd::kExtent}, Case{9, 0, TrackEnd::kCountZero},
        Case{10, 1, TrackEnd::kZeroHeader},
        Case{12, 0, TrackEnd::kUnreadable}}) {
    TrackEnd end = TrackEnd::kFull;
    std::vector<int> numbers;
    EXPECT_EQ(o.reader.ReadTrackHeaders(
                  c.track, 100, &end,
                  [&](const SectorHeader& h) { numbers.push_back(h.r); }),
              c.found)
        << c.track;
    EXPECT_EQ(end, c.end) << c.track;
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(c.found));
    if (c.track == 8) {
      EXPECT_EQ(numbers[15], 16);
    }
  }
  // The last track ends with the disk; capacity bounds any walk.
  TrackEnd end = TrackEnd::kFull;
  auto none = [](const SectorHeader&) {};
  EXPECT_EQ(o.reader.ReadTrackHeaders(11, 100, &end, none), 16);
  EXPECT_EQ(end, TrackEnd::kExtent);
  EXPECT_EQ(o.reader.ReadTrackHeaders(11, 5, &end, none), 5);
  EXPECT_EQ(end, TrackEnd::kFull);
  Bytes cut = OneTrack().Build();
  cut.resize(cut.size() - 256 - 8);
  Opened short_(cut);
  EXPECT_EQ(short_.reader.ReadTrackHeaders(8, 100, &end, none), 15);
  EXPECT_EQ(end, TrackEnd::kEndOfFile);
}

// The layout, pinned to the bytes the format gives them: the builder, the
// writer and the reader take their offsets from one place, so only bytes
// written out here show that place is right.
TEST(Layout, FieldsLieWhereTheFormatPutsThem) {
  Disk d;
  d.name = "AB";
  d.writeProtect = 0x10;
  d.mediaType = 0x20;
  d.tracks[3] = {{1, 1, 5, 2, {7, 8, 9}}};
  d88test::Sector& s = d.tracks[3][0];
  s.density = 0x40;
  s.deleted = 0x10;
  s.status = 0xB0;
  s.count = 0x1234;
  Bytes b = d.Build();
  const Bytes header(b.begin(), b.begin() + 32);
  Bytes expected(32, 0);
  expected[0] = 'A';
  expected[1] = 'B';
  expected[0x1A] = 0x10;
  expected[0x1B] = 0x20;
  expected[0x1C] = static_cast<std::uint8_t>(b.size() & 0xFF);
  expected[0x1D] = static_cast<std::uint8_t>(b.size() >> 8);
  EXPECT_TRUE(header == expected);
  // Entry 3 of the table, at 0x20 + 12: offset 688, little-endian.
  EXPECT_TRUE(Bytes(b.begin() + 0x2C, b.begin() + 0x30) ==
              Bytes({0xB0, 0x02, 0, 0}));
  const Bytes sector(b.begin() + 688, b.begin() + 688 + 19);
  EXPECT_TRUE(sector == Bytes({1, 1, 5, 2, 0x34, 0x12, 0x40, 0x10, 0xB0, 0, 0,
                               0, 0, 0, 3, 0, 7, 8, 9}));
  // The writer gives the same bytes for the same fields.
  DiskHeaderFields fields;
  fields.name = "AB";
  fields.writeProtect = 0x10;
  fields.media = 0x20;
  fields.size = static_cast<std::uint32_t>(b.size());
  fields.tracks[3] = 688;
  Bytes written(688);
  EncodeDiskHeader(fields, written.data());
  EXPECT_TRUE(written == Bytes(b.begin(), b.begin() + 688));
  Bytes encoded(16);
  EncodeSectorHeader(SectorHeader{1, 1, 5, 2, 0x1234, 0x40, 0x10, 0xB0, 3, 0},
                     encoded.data());
  EXPECT_TRUE(encoded == Bytes(b.begin() + 688, b.begin() + 704));
  // And the reader decodes them.
  Opened o(b);
  EXPECT_EQ(o.reader.MediaType(), 0x20);
  EXPECT_EQ(o.reader.WriteProtect(), 0x10);
  EXPECT_EQ(o.reader.DiskSize(), static_cast<int>(b.size()));
  EXPECT_EQ(o.reader.TrackOffset(3), 688);
  EXPECT_EQ(std::string(o.reader.DiskName()), "AB");
}

TEST(NextSector, StepsThroughSectorsHeadsAndCylinders) {
  D88File reader;
  struct {
    int from[4], to[4];
  } steps[] = {
      {{8, 4, 0, 3}, {8, 4, 0, 4}},
      {{8, 4, 0, 16}, {9, 4, 1, 1}},
      {{9, 4, 1, 16}, {10, 5, 0, 1}},
  };
  for (const auto& s : steps) {
    int t = s.from[0], c = s.from[1], h = s.from[2], r = s.from[3];
    reader.NextSector(t, c, h, r);
    EXPECT_EQ((std::vector<int>{t, c, h, r}),
              (std::vector<int>{s.to[0], s.to[1], s.to[2], s.to[3]}));
  }
  reader.SetSectorRange(0, 7);
  int t = 2, c = 1, h = 0, r = 7;
  reader.NextSector(t, c, h, r);
  EXPECT_EQ((std::vector<int>{t, c, h, r}), (std::vector<int>{3, 1, 1, 0}));
}

// ---- An image in memory ----

// Everything a tool learns of an image through reader: the chain, each
// disk's header fields, every track's walk to its extent and the bytes of
// every sector found, as one string to compare.
std::string WhatReaderSees(D88File& reader) {
  std::string seen = "length " + std::to_string(reader.FileLength()) +
                     " disks " + std::to_string(reader.DiskCount()) + "\n";
  for (int d = 0; d < reader.DiskCount(); ++d) {
    if (!reader.SelectDisk(d)) {
      seen += "unselectable\n";
      continue;
    }
    seen += std::string(reader.DiskName()) + " media " +
            std::to_string(reader.MediaType()) + " protect " +
            std::to_string(reader.WriteProtect()) + " size " +
            std::to_string(reader.DiskSize()) + "\n";
    for (int t = 0; t < kTrackCount; ++t) {
      TrackEnd end = TrackEnd::kFull;
      std::vector<SectorHeader> headers;
      reader.ReadTrackHeaders(
          t, 300, &end, [&](const SectorHeader& h) { headers.push_back(h); });
      seen += "t" + std::to_string(t) + " end " +
              std::to_string(static_cast<int>(end)) + ":";
      for (const SectorHeader& h : headers) {
        Bytes data(1100, 0);
        int got = reader.ReadSector(t, h.c, h.h, h.r, h.n, data.data(), 1100);
        seen += " " + std::to_string(h.r) + "@" + std::to_string(h.offset) +
                "=" + std::to_string(got) + "/";
        for (int i = 0; i < got; i += 97) {
          seen += std::to_string(data[static_cast<std::size_t>(i)]) + ",";
        }
      }
      seen += "\n";
    }
    unsigned char run[9000];
    seen += "run " +
            std::to_string(reader.ReadSectors(0, 0, 0, 1, 1, run, 9000)) + "\n";
  }
  return seen;
}

TEST(OpenMemory, SeesWhatTheFileOfTheSameBytesShowsAsAStreamDoes) {
  Disk two = d88test::FullDisk();
  two.name = "SECOND";
  Bytes chain = d88test::Concat(
      std::vector<Bytes>{d88test::FullDisk().Build(), two.Build()});
  Bytes cut = chain;
  cut.resize(chain.size() - 3000);  // the last track short of its data
  Bytes broken = d88test::PlanDisk().Build();
  d88test::PutU32(broken, TableEntry(9), 0x7FFFFFF0u);  // far past the end
  d88test::PutU32(broken, kSizeField, 0);               // a chain of one
  Bytes tiny(100, 0x41);                                // no whole header
  for (const Bytes* bytes : {&chain, &cut, &broken, &tiny}) {
    TempImage image(*bytes);
    D88File fromFile, fromMemory, owning;
    ASSERT_TRUE(fromFile.Open(image.path()));
    ASSERT_TRUE(fromMemory.OpenMemory(bytes->data(), bytes->size()));
    ASSERT_TRUE(owning.OpenMemory(Bytes(*bytes)));
    std::string expected = WhatReaderSees(fromFile);
    EXPECT_EQ(WhatReaderSees(fromMemory), expected);
    EXPECT_EQ(WhatReaderSees(owning), expected);
    // A stream someone opened and read from first.
    std::FILE* stream = std::fopen(image.path(), "rb");
    ASSERT_NE(stream, nullptr);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    unsigned char head[40];
    EXPECT_GT(std::fread(head, 1, sizeof head, stream), 0u);
    D88File fromStream;
    ASSERT_TRUE(fromStream.OpenStream(stream));
    EXPECT_EQ(WhatReaderSees(fromStream), expected);
  }
}

TEST(OpenMemory, ReplacesAnOpenFileAndAnEmptyBufferHoldsNoDisk) {
  Opened opened(OneTrack().Build());
  ASSERT_TRUE(opened.reader.OpenMemory(nullptr, 0));
  EXPECT_EQ(opened.reader.DiskCount(), 0);
  EXPECT_EQ(opened.reader.FileLength(), 0);
  EXPECT_FALSE(opened.reader.SelectDisk(0));
  EXPECT_TRUE(Sector(opened.reader, 8, 4, 0, 1).empty());
  // And a path opened afterwards reads the file again.
  ASSERT_TRUE(opened.reader.Open(opened.image.path()));
  ASSERT_TRUE(opened.reader.SelectDisk(0));
  EXPECT_EQ(Sector(opened.reader, 8, 4, 0, 1).size(), 256u);
}

}  // namespace
