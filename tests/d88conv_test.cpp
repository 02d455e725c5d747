// The d88conv binary end to end: round trips, refusals, and what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "formats/Formats.h"
#include "image/D88Disk.h"
#include "image/D88File.h"
#include "image/Disk.h"
#include "tests/D88Builder.h"
#include "tests/Td0Builder.h"
#include "tests/ToolRun.h"

#ifndef D88CONV_PATH
#error "D88CONV_PATH must name the d88conv binary"
#endif

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::PutU32;
using d88test::ReadBytes;
using d88test::SectorData;
using d88test::TempDir;
using d88test::ToolResult;
using d88test::WriteBytes;

ToolResult Conv(const TempDir& dir, const std::vector<std::string>& args) {
  ToolResult r = d88test::RunTool(D88CONV_PATH, dir, args);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

// Bytes that differ from sector to sector and from image to image.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint8_t& byte : b) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

struct Sector {
  int c, h, r, n;
  Bytes data;
};

// Every sector of every disk of the file, in track then stored order.
std::vector<Sector> Sectors(const std::string& path) {
  std::vector<Sector> all;
  D88File reader;
  if (!reader.Open(path.c_str()) || !reader.SelectDisk(0)) return all;
  SectorHeader headers[64];
  for (int t = 0; t < kTrackCount; ++t) {
    int found = reader.ReadSectorHeaders(t, headers, 64);
    for (int i = 0; i < found; ++i) {
      const SectorHeader& h = headers[i];
      Bytes data(static_cast<std::size_t>(h.dataSize));
      data.resize(static_cast<std::size_t>(
          reader.ReadSector(t, h.c, h.h, h.r, h.n, data.data(), h.dataSize)));
      all.push_back({h.c, h.h, h.r, h.n, data});
    }
  }
  return all;
}

bool operator==(const Sector& a, const Sector& b) {
  return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n &&
         a.data == b.data;
}

// ---- Round trips ----

struct Standard {
  const char* label;
  std::size_t size;
  const char* geometry;
  int media;
};

void PrintTo(const Standard& s, std::ostream* os) { *os << s.label; }

class RawRoundTrip : public testing::TestWithParam<Standard> {};

// A flat image of a standard size: to D88 by its size alone, and back to
// the same bytes.
TEST_P(RawRoundTrip, RawToD88ToRawIsIdentical) {
  const Standard& s = GetParam();
  TempDir dir;
  Bytes raw = Pattern(s.size, static_cast<unsigned>(s.size));
  ASSERT_TRUE(WriteBytes(dir / "in.img", raw));
  ToolResult d88 = Conv(dir, {"d88", dir / "in.img", dir / "disk.d88"});
  EXPECT_EQ(d88.status, 0) << d88.err;
  EXPECT_EQ(d88.err, "");
  EXPECT_NE(d88.out.find(s.geometry), std::string::npos) << d88.out;
  Bytes disk = ReadBytes(dir / "disk.d88");
  ASSERT_GT(disk.size(), 688u);
  EXPECT_EQ(disk[27], s.media);
  // Every sector in order of cylinder, head and number, by its ID, with its
  // track's count, MFM, unmarked, and the data in the image's order.
  int cylinders = 0, heads = 0, sectors = 0, bytes = 0;
  ASSERT_EQ(std::sscanf(s.geometry, "%dx%dx%dx%d", &cylinders, &heads, &sectors,
                        &bytes),
            4);
  D88File reader;
  ASSERT_TRUE(reader.Open((dir / "disk.d88").c_str()) && reader.SelectDisk(0));
  EXPECT_EQ(reader.DiskSize(), static_cast<int>(disk.size()));
  std::size_t at = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    SectorHeader headers[32];
    int found = reader.ReadSectorHeaders(t, headers, 32);
    int c = heads == 1 ? t : t / 2, h = heads == 1 ? 0 : t % 2;
    if (c >= cylinders) {
      EXPECT_EQ(reader.TrackOffset(t), 0) << t;
      continue;
    }
    ASSERT_EQ(found, sectors) << t;
    for (int i = 0; i < found; ++i) {
      const SectorHeader& x = headers[i];
      EXPECT_TRUE(x.c == c && x.h == h && x.r == i + 1 && 128 << x.n == bytes &&
                  x.count == sectors && x.density == 0 && x.deleted == 0 &&
                  x.status == 0 && x.dataSize == bytes)
          << "track " << t << " sector " << i;
      Bytes data(static_cast<std::size_t>(bytes));
      reader.ReadBytes(x.offset + 16, data.data(), bytes);
      EXPECT_TRUE(std::equal(data.begin(), data.end(),
                             raw.begin() + static_cast<std::ptrdiff_t>(at)));
      at += static_cast<std::size_t>(bytes);
    }
  }
  EXPECT_EQ(at, raw.size());
  ToolResult back = Conv(dir, {"raw", dir / "disk.d88", dir / "out.img"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_TRUE(ReadBytes(dir / "out.img") == raw);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RawRoundTrip,
    testing::Values(Standard{"2D", 327680, "40x2x16x256", 0x00},
                    Standard{"2DD", 655360, "80x2x16x256", 0x10},
                    Standard{"2DD720K", 737280, "80x2x9x512", 0x10},
                    Standard{"2HD", 1261568, "77x2x8x1024", 0x20},
                    Standard{"2HD144", 1474560, "80x2x18x512", 0x20},
                    Standard{"2HD12", 1228800, "80x2x15x512", 0x20},
                    Standard{"1D", 163840, "40x1x16x256", 0x30}),
    [](const auto& p) { return p.param.label; });

// Without --media, the media byte follows the geometry: high density when a
// track holds more than a double-density track can, else by sides and
// cylinders.
TEST(Conv, MediaFollowsTheGeometry) {
  const struct {
    const char* geometry;
    std::size_t bytes;
    int media;
  } cases[] = {{"80x1x16x256", 80 * 16 * 256, 0x40},
               {"42x1x16x256", 42 * 16 * 256, 0x30},
               {"43x2x16x256", 86 * 16 * 256, 0x10},
               {"42x2x16x256", 84 * 16 * 256, 0x00},
               {"40x2x26x256", 80 * 26 * 256, 0x20},
               {"2x1x255x128", 2 * 255 * 128, 0x20},
               {"90x1x16x256", 90 * 16 * 256, 0x40},
               {"40x2x12x512", 80 * 12 * 512, 0x00}};
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.img", Pattern(c.bytes, 3)));
    ToolResult r = Conv(dir, {"d88", dir / "in.img", dir / "disk.d88",
                              "--geometry", c.geometry});
    EXPECT_EQ(r.status, 0) << c.geometry << ": " << r.err;
    Bytes disk = ReadBytes(dir / "disk.d88");
    ASSERT_GT(disk.size(), 688u) << c.geometry;
    EXPECT_EQ(disk[27], c.media) << c.geometry;
    ToolResult back = Conv(dir, {"raw", dir / "disk.d88", dir / "back.img"});
    EXPECT_EQ(back.status, 0) << c.geometry << ": " << back.err;
    EXPECT_NE(back.out.find(c.geometry), std::string::npos) << back.out;
    EXPECT_TRUE(ReadBytes(dir / "back.img") == Pattern(c.bytes, 3))
        << c.geometry;
  }
}

TEST(Conv, GivenGeometryMediaAndName) {
  TempDir dir;
  Bytes raw = Pattern(35 * 16 * 128, 7);
  ASSERT_TRUE(WriteBytes(dir / "in.img", raw));
  ToolResult r =
      Conv(dir, {"d88", dir / "in.img", dir / "disk.d88", "--geometry",
                 "35x1x16x128", "--media", "1d", "--name", "ゲーム ﾃﾞｨｽｸ1234"});
  EXPECT_EQ(r.status, 0) << r.err;
  Bytes disk = ReadBytes(dir / "disk.d88");
  ASSERT_GT(disk.size(), 688u);
  EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 17),
            (Bytes{0x83, 'Q', 0x81, '[', 0x83, 0x80, ' ', 0xC3, 0xDE, 0xA8,
                   0xBD, 0xB8, '1', '2', '3', '4', 0}));
  EXPECT_EQ(disk[27], 0x30);
  // Headers as D88 writers make them: cylinder t on head 0, MFM, status 0,
  // the track's count, 128 bytes.
  std::vector<Sector> sectors = Sectors(dir / "disk.d88");
  ASSERT_EQ(sectors.size(), 35u * 16);
  EXPECT_EQ(sectors[16 * 20 + 3].c, 20);
  EXPECT_EQ(sectors[16 * 20 + 3].h, 0);
  EXPECT_EQ(sectors[16 * 20 + 3].r, 4);
  EXPECT_EQ(sectors[16 * 20 + 3].n, 0);
  EXPECT_EQ(disk[688 + 4], 16);
  EXPECT_EQ(disk[688 + 6], 0);
  EXPECT_EQ(disk[688 + 8], 0);
  EXPECT_EQ(disk[688 + 14], 128);
  ToolResult back = Conv(dir, {"raw", dir / "disk.d88", dir / "out.img"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(ReadBytes(dir / "out.img") == raw);
}

// A standard D88 disk to raw and back keeps every sector's ID and data, and
// d88info shows the same tracks.
TEST(Conv, D88ToRawToD88KeepsEverySector) {
  TempDir dir;
  Disk disk = d88test::FullDisk();
  ASSERT_TRUE(WriteBytes(dir / "a.d88", disk.Build()));
  ASSERT_EQ(Conv(dir, {"raw", dir / "a.d88", dir / "a.2d"}).status, 0);
  ASSERT_EQ(Conv(dir, {"d88", dir / "a.2d", dir / "b.d88"}).status, 0);
  std::vector<Sector> before = Sectors(dir / "a.d88"),
                      after = Sectors(dir / "b.d88");
  EXPECT_EQ(before.size(), 80u * 16);
  EXPECT_TRUE(before == after);
  auto tracks = [&dir](const std::string& path) {
    std::string text = d88test::RunTool(D88INFO_PATH, dir, {path}).out;
    std::string lines;
    for (std::size_t at = 0;
         (at = text.find("  track ", at)) != std::string::npos;) {
      std::size_t end = text.find('\n', at);
      lines += text.substr(at, end - at + 1);
      at = end;
    }
    return lines;
  };
  EXPECT_EQ(tracks(dir / "a.d88"), tracks(dir / "b.d88"));
  EXPECT_NE(tracks(dir / "a.d88"), "");
}

// A double-sided numbering with no head-1 track: one head, each cylinder's
// data from its head-0 entry.
TEST(Conv, HeadZeroOnlyDisk) {
  Disk d;
  for (int t = 0; t < 80; t += 2) d.AddTrack(t);
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "in.d88", d.Build()));
  ToolResult r = Conv(dir, {"raw", dir / "in.d88", dir / "out.img"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("40x1x16x256"), std::string::npos) << r.out;
  Bytes raw = ReadBytes(dir / "out.img");
  ASSERT_EQ(raw.size(), 40u * 16 * 256);
  EXPECT_TRUE(Bytes(raw.begin() + 5 * 4096, raw.begin() + 5 * 4096 + 256) ==
              SectorData(10, 1));
}

// Japanese names in and out, on Windows through the wide-character calls.
TEST(Conv, JapaneseFileNames) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "ディスク").c_str(), 0755), 0);
  Bytes disk = d88test::FullDisk().Build();
  ASSERT_TRUE(WriteBytes(dir / "ディスク/ゲーム.d88", disk));
  ToolResult r = Conv(
      dir, {"raw", dir / "ディスク/ゲーム.d88", dir / "ディスク/ゲーム.2d"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "ディスク/ゲーム.2d").size(), 327680u);
  ToolResult split =
      Conv(dir, {"split", dir / "ディスク/ゲーム.d88", dir / "ディスク"});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_TRUE(ReadBytes(dir / "ディスク/ゲーム-1.d88") == disk);
}

TEST(Conv, SplitThenJoinGivesTheOriginal) {
  TempDir dir;
  std::vector<Bytes> disks;
  for (int i = 0; i < 3; ++i) {
    Disk d = d88test::PlanDisk();
    d.name = "DISK " + std::to_string(i + 1);
    d.At(8, 1).data = SectorData(100 + i, 1);
    disks.push_back(d.Build());
  }
  Bytes all = d88test::Concat(disks);
  ASSERT_TRUE(WriteBytes(dir / "games.d88", all));
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  ToolResult split = Conv(dir, {"split", dir / "games.d88", dir / "out"});
  EXPECT_EQ(split.status, 0) << split.err;
  for (int i = 0; i < 3; ++i) {
    std::string part = dir / ("out/games-" + std::to_string(i + 1) + ".d88");
    EXPECT_TRUE(ReadBytes(part) == disks[static_cast<std::size_t>(i)]) << part;
  }
  ToolResult join =
      Conv(dir, {"join", dir / "joined.d88", dir / "out/games-1.d88",
                 dir / "out/games-2.d88", dir / "out/games-3.d88"});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(join.out, "wrote " + (dir / "joined.d88") + " (3 disks, " +
                          std::to_string(all.size()) + " bytes)\n");
  EXPECT_TRUE(ReadBytes(dir / "joined.d88") == all);
  // --disk counts as d88info lists the disks: disk 1 is the second, the one
  // split writes as games-2.d88.
  ASSERT_EQ(
      Conv(dir, {"raw", dir / "games.d88", dir / "second.2d", "--disk", "1"})
          .status,
      0);
  ASSERT_EQ(
      Conv(dir, {"raw", dir / "out/games-2.d88", dir / "alone.2d"}).status, 0);
  EXPECT_TRUE(ReadBytes(dir / "second.2d") == ReadBytes(dir / "alone.2d"));
  ASSERT_EQ(Conv(dir, {"raw", dir / "games.d88", dir / "first.2d"}).status, 0);
  EXPECT_FALSE(ReadBytes(dir / "second.2d") == ReadBytes(dir / "first.2d"));
  // Without a folder, into the current one.
  TempDir here;
  EXPECT_EQ(Conv(here, {"split", dir / "games.d88"}).status, 0);
  EXPECT_TRUE(ReadBytes(here / "games-2.d88") == disks[1]);
}

// ---- What a flat image cannot hold exactly ----

TEST(Conv, FillsAndNamesWhatIsMissingOrMarked) {
  Disk d = d88test::FullDisk();
  d.tracks[12].erase(d.tracks[12].begin() + 8);  // R9
  d.At(20, 3).data.resize(100);
  d.At(11, 5).status = 0xB0;
  d.At(53, 12).deleted = 0x10;
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "worn.d88", d.Build()));
  ToolResult r =
      Conv(dir, {"raw", "--fill", "0x00", dir / "worn.d88", dir / "worn.2d"});
  EXPECT_EQ(r.status, 0);
  std::string in = "d88conv: " + (dir / "worn.d88") + ": ";
  EXPECT_EQ(r.err,
            in + "track 11 (C5 H1) R5: data CRC error, written as read\n" + in +
                "track 12 (C6 H0) R9: missing, filled with 0x00\n" + in +
                "track 20 (C10 H0) R3: 156 bytes short, filled "
                "with 0x00\n" +
                in +
                "track 53 (C26 H1) R12: deleted data, written as "
                "read\n");
  Bytes raw = ReadBytes(dir / "worn.2d");
  ASSERT_EQ(raw.size(), 327680u);
  auto at = [&raw](int track, int sector) {
    auto start = raw.begin() + (track * 16 + sector - 1) * 256;
    return Bytes(start, start + 256);
  };
  EXPECT_TRUE(at(12, 9) == Bytes(256, 0));
  EXPECT_TRUE(at(12, 10) == SectorData(12, 10));
  Bytes shortOne = SectorData(20, 3, 100);
  shortOne.resize(256, 0);
  EXPECT_TRUE(at(20, 3) == shortOne);
  EXPECT_TRUE(at(11, 5) == SectorData(11, 5));
  // The usual fill.
  ToolResult e5 = Conv(dir, {"raw", dir / "worn.d88", dir / "e5.2d"});
  EXPECT_EQ(e5.status, 0);
  Bytes filled = ReadBytes(dir / "e5.2d");
  ASSERT_EQ(filled.size(), 327680u);
  EXPECT_EQ(filled[(12 * 16 + 8) * 256], 0xE5);
}

// A header in the middle of a track whose count is smaller, or 0, does not
// end the track: its sectors are those in its extent. Tracks short of their
// last sector, even most of them, keep the disk's run.
TEST(Conv, CountsAndShortTracksDoNotShrinkTheImage) {
  TempDir dir;
  Disk healthy = d88test::FullDisk();
  ASSERT_TRUE(WriteBytes(dir / "healthy.d88", healthy.Build()));
  ASSERT_EQ(Conv(dir, {"raw", dir / "healthy.d88", dir / "healthy.2d"}).status,
            0);
  Disk counts = healthy;
  counts.At(3, 9).count = 8;
  counts.At(3, 12).count = 0;
  counts.At(79, 16).count = 1;
  ASSERT_TRUE(WriteBytes(dir / "counts.d88", counts.Build()));
  ToolResult r = Conv(dir, {"raw", dir / "counts.d88", dir / "counts.2d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadBytes(dir / "counts.2d") == ReadBytes(dir / "healthy.2d"));

  // Two sectors of one ID: the first stands, as the cutter reads it, both
  // copies named, and the number left out is missing.
  Disk twice = healthy;
  twice.At(2, 4).r = 3;
  twice.At(2, 3).data = Bytes(256, 0x33);
  ASSERT_TRUE(WriteBytes(dir / "twice.d88", twice.Build()));
  ToolResult once = Conv(dir, {"raw", dir / "twice.d88", dir / "twice.2d"});
  EXPECT_EQ(once.status, 0);
  EXPECT_EQ(once.err, "d88conv: " + (dir / "twice.d88") +
                          ": track 2 (C1 H0) R3: 2 copies that differ, the "
                          "first taken (as d88cut reads it)\n"
                          "d88conv: " +
                          (dir / "twice.d88") +
                          ": track 2 (C1 H0) R4: missing, filled with 0xE5\n");
  Bytes flat = ReadBytes(dir / "twice.2d");
  ASSERT_EQ(flat.size(), 327680u);
  EXPECT_TRUE(Bytes(flat.begin() + 2 * 4096 + 2 * 256,
                    flat.begin() + 2 * 4096 + 3 * 256) == Bytes(256, 0x33));
  EXPECT_EQ(flat[2 * 4096 + 3 * 256], 0xE5);

  Disk worn = healthy;
  for (int t = 0; t < 50; ++t) worn.tracks[t].pop_back();  // R16
  ASSERT_TRUE(WriteBytes(dir / "worn.d88", worn.Build()));
  ToolResult w = Conv(dir, {"raw", dir / "worn.d88", dir / "worn.2d"});
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_NE(w.out.find("40x2x16x256"), std::string::npos) << w.out;
  std::string in = "d88conv: " + (dir / "worn.d88") + ": ";
  EXPECT_EQ(
      w.err.rfind(in + "track 0 (C0 H0) R16: missing, filled with 0xE5\n", 0),
      0u)
      << w.err;
  EXPECT_NE(w.err.find(in + "... and 18 more sectors\n"), std::string::npos)
      << w.err;
}

// A sector the dump read twice (a 17th header, the same ID, marks and data
// as an earlier one) is that sector once, named; emulators read such disks,
// and the flat image is the disk's. A second disk of a file cut short after
// a whole track keeps the shape that track shows.
TEST(Conv, ExactCopiesAreOneSector) {
  TempDir dir;
  Disk healthy = d88test::FullDisk();
  ASSERT_TRUE(WriteBytes(dir / "healthy.d88", healthy.Build()));
  ASSERT_EQ(Conv(dir, {"raw", dir / "healthy.d88", dir / "healthy.2d"}).status,
            0);
  Disk again = healthy;
  again.tracks[5].push_back(again.At(5, 1));
  again.tracks[9].insert(again.tracks[9].begin() + 2, again.At(9, 16));
  again.tracks[9].insert(again.tracks[9].begin() + 3, again.At(9, 16));
  ASSERT_TRUE(WriteBytes(dir / "again.d88", again.Build()));
  ToolResult r = Conv(dir, {"raw", dir / "again.d88", dir / "again.2d"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string in = "d88conv: " + (dir / "again.d88") + ": ";
  EXPECT_EQ(r.err, in +
                       "track 5 (C2 H1) R1: 2 copies alike in marks and data, "
                       "taken once\n" +
                       in +
                       "track 9 (C4 H1) R16: 3 copies alike in marks and "
                       "data, taken once\n");
  EXPECT_TRUE(ReadBytes(dir / "again.2d") == ReadBytes(dir / "healthy.2d"));

  Bytes whole = healthy.Build();
  Bytes cut = d88test::Concat(
      {whole, Bytes(whole.begin(), whole.begin() + 688 + 17 * 272)});
  ASSERT_TRUE(WriteBytes(dir / "cut.d88", cut));
  ToolResult second =
      Conv(dir, {"raw", dir / "cut.d88", dir / "cut.2d", "--disk", "1"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("40x2x16x256, 327680 bytes"), std::string::npos)
      << second.out;
  EXPECT_EQ(second.err.rfind("d88conv: " + (dir / "cut.d88") +
                                 ": track 1 (C0 H1) R2: missing, filled with "
                                 "0xE5\n",
                             0),
            0u)
      << second.err;
  Bytes flat = ReadBytes(dir / "cut.2d");
  ASSERT_EQ(flat.size(), 327680u);
  Bytes good = ReadBytes(dir / "healthy.2d");
  EXPECT_TRUE(
      std::equal(flat.begin(), flat.begin() + 4096 + 256, good.begin()));
  EXPECT_EQ(flat[4096 + 256], 0xE5);
}

struct Refusal {
  const char* label;
  // Writes the inputs into dir and gives the arguments.
  std::vector<std::string> (*prepare)(const TempDir& dir);
  int status;
  const char* said;  // part of what stderr says
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

std::vector<std::string> WithDisk(const TempDir& dir, const Disk& d,
                                  std::vector<std::string> args) {
  EXPECT_TRUE(WriteBytes(dir / "in.d88", d.Build()));
  args.insert(args.begin() + 1, dir / "in.d88");
  args.insert(args.begin() + 2, dir / "out.img");
  return args;
}

std::vector<std::string> WithRaw(const TempDir& dir, std::size_t size,
                                 std::vector<std::string> extra) {
  EXPECT_TRUE(WriteBytes(dir / "in.img", Pattern(size, 1)));
  std::vector<std::string> args = {"d88", dir / "in.img", dir / "out.img"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::vector<Refusal> Refusals() {
  return {
      {"TrackOfOtherSizes",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.AddTrack(0, 0, 0, 26, 0);
         return WithDisk(dir, d, {"raw"});
       },
       2,
       "cannot be a flat image: track 0 (C0 H0) has a sector of 128 bytes "
       "(N0); the disk's are 256 bytes"},
      // A copy of R3 with other data: which one the disk holds is not
      // known. (An exact copy is one sector: see ExactCopiesAreOneSector.)
      {"TrackWithMoreSectors",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.tracks[5].push_back(d88test::Sector{2, 1, 3, 1, SectorData(5, 4)});
         return WithDisk(dir, d, {"raw"});
       },
       2,
       "track 5 (C2 H1) holds 17 sectors; the disk's tracks hold 16 (R3 is "
       "there more than once, the copies differ)"},
      {"SecondDiskCutInsideItsFirstTrack",
       [](const TempDir& dir) {
         Bytes first = d88test::FullDisk().Build();
         Bytes cut(first.begin(), first.begin() + 688 + 272 + 60);
         EXPECT_TRUE(WriteBytes(dir / "in.d88", d88test::Concat({first, cut})));
         return std::vector<std::string>{"raw", dir / "in.d88", dir / "out.img",
                                         "--disk", "1"};
       },
       2,
       "cannot be a flat image: the file ends inside track 0, after 2 of the "
       "16 sectors its headers give, and no track of the disk is whole to "
       "show how many sectors its tracks hold"},
      {"SectorOutsideTheRun",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.At(7, 16).r = 17;
         return WithDisk(dir, d, {"raw"});
       },
       2, "track 7 (C3 H1) has sector R17, outside the disk's R1-16"},
      {"StraySectorNumber",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.At(5, 16).r = 0;
         return WithDisk(dir, d, {"raw"});
       },
       2, "track 5 (C2 H1) has sector R0, outside the disk's R1-16"},
      {"ForeignId",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.At(9, 4).c = 30;
         return WithDisk(dir, d, {"raw"});
       },
       2, "track 9 (C4 H1) has a sector of another track's ID, C30 H1 R4 N1"},
      {"NoSector",
       [](const TempDir& dir) { return WithDisk(dir, Disk(), {"raw"}); }, 2,
       "the disk holds no sector"},
      {"NoSuchDisk",
       [](const TempDir& dir) {
         return WithDisk(dir, d88test::FullDisk(), {"raw", "--disk", "1"});
       },
       2, "has no disk 1 (it holds 1 disk, numbered from 0)"},
      {"MissingInput",
       [](const TempDir& dir) {
         return std::vector<std::string>{"raw", dir / "none.d88",
                                         dir / "out.img"};
       },
       2,
       // On Windows the system's words, in the user's language.
       d88test::ForWindows() ? "cannot open: "
                             : "cannot open: No such file or directory"},
      {"NoStandardSize",
       [](const TempDir& dir) { return WithRaw(dir, 300000, {}); }, 2,
       "300000 bytes is no standard disk size; give --geometry"},
      {"GeometryDisagreesWithTheSize",
       [](const TempDir& dir) {
         return WithRaw(dir, 327680, {"--geometry", "80x2x16x256"});
       },
       2, "327680 bytes, but 80x2x16x256 takes 655360"},
      {"NameNotInShiftJis",
       [](const TempDir& dir) {
         return WithRaw(dir, 327680, {"--name", "caf\xC3\xA9"});
       },
       2, "cannot be written in Shift_JIS"},
      {"EmptyGeometry",
       [](const TempDir& dir) {
         return WithRaw(dir, 327680, {"--geometry", ""});
       },
       1, "d88conv: \"\": is not a geometry such as 40x2x16x256"},
      {"NameTooLong",
       [](const TempDir& dir) {
         return WithRaw(dir, 327680, {"--name", "ゲームディスクABC"});
       },
       2, "takes more than 16 bytes in Shift_JIS"},
      {"BadGeometry",
       [](const TempDir& dir) {
         return WithRaw(dir, 327680, {"--geometry", "40x3x16x256"});
       },
       1, "is not a geometry such as 40x2x16x256"},
      {"BadMedia",
       [](const TempDir& dir) {
         return WithRaw(dir, 327680, {"--media", "3.5"});
       },
       1, "is not a media type"},
      {"OutputExists",
       [](const TempDir& dir) {
         EXPECT_TRUE(WriteBytes(dir / "out.img", {1, 2, 3}));
         return WithDisk(dir, d88test::FullDisk(), {"raw"});
       },
       3, "exists; --force replaces it"},
      {"OutputIsTheInputByAnotherName",
       [](const TempDir& dir) {
         std::vector<std::string> args =
             WithDisk(dir, d88test::FullDisk(), {"raw", "--force"});
         EXPECT_EQ(link((dir / "in.d88").c_str(), (dir / "out.img").c_str()),
                   0);
         return args;
       },
       3, "is the input"},
      {"UnwritableOutput",
       [](const TempDir& dir) {
         EXPECT_TRUE(WriteBytes(dir / "in.d88", d88test::FullDisk().Build()));
         return std::vector<std::string>{"raw", dir / "in.d88",
                                         dir / "no/such/folder.img"};
       },
       3, "cannot write: "},
      {"JoinPast64Disks",
       [](const TempDir& dir) {
         Disk d;
         d.AddTrack(0);
         Bytes one = d.Build();
         std::vector<Bytes> many(40, one);
         EXPECT_TRUE(WriteBytes(dir / "forty.d88", d88test::Concat(many)));
         return std::vector<std::string>{"join", dir / "out.img",
                                         dir / "forty.d88", dir / "forty.d88"};
       },
       2, "brings the disks to 80, more than the 64 a D88 file holds"},
      {"JoinDiskNotWhole",
       [](const TempDir& dir) {
         Bytes b = d88test::FullDisk().Build();
         b.resize(b.size() - 1);
         EXPECT_TRUE(WriteBytes(dir / "cut.d88", b));
         return std::vector<std::string>{"join", dir / "out.img",
                                         dir / "cut.d88"};
       },
       2,
       "disk 0 is not whole: its size field says 348848 bytes, the file "
       "holds 348847 from its start"},
      {"JoinDiskSizeShortOfItsTracks",
       [](const TempDir& dir) {
         // Joined, the disk after it would be read as its own tracks.
         Bytes b = d88test::FullDisk().Build();
         PutU32(b, d88::kDiskSizeField, 1000);
         EXPECT_TRUE(WriteBytes(dir / "short.d88", b));
         return std::vector<std::string>{"join", dir / "out.img",
                                         dir / "short.d88"};
       },
       2,
       "disk 0: the disk-size field says 1000 bytes, short of its track "
       "table; the disk is taken to run to the end of the file (348848 "
       "bytes); a disk of a joined file must give its own size"},
      {"SplitDiskNotWhole",
       [](const TempDir& dir) {
         Bytes b = d88test::FullDisk().Build();
         PutU32(b, d88::kDiskSizeField, 5000000);
         EXPECT_TRUE(WriteBytes(dir / "cut.d88", b));
         return std::vector<std::string>{"split", dir / "cut.d88", dir.path()};
       },
       2, "is not whole"},
  };
}

class ConvRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(ConvRefuses, SaysWhyAndWritesNothing) {
  const Refusal& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = c.prepare(dir);
  std::map<std::string, Bytes> before = dir.Files();
  ToolResult r = Conv(dir, args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  if (c.status != 0) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // Nothing new, nothing changed, no temporary file.
    EXPECT_TRUE(dir.Files() == before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvRefuses, testing::ValuesIn(Refusals()),
                         [](const auto& p) { return p.param.label; });

TEST(Conv, NeverWritesOverAnInput) {
  // The part split would write is the input under another name.
  TempDir dir;
  Bytes disk = d88test::FullDisk().Build();
  ASSERT_TRUE(WriteBytes(dir / "x.d88", disk));
  ASSERT_EQ(link((dir / "x.d88").c_str(), (dir / "x-1.d88").c_str()), 0);
  ToolResult split = Conv(dir, {"split", dir / "x.d88", dir.path(), "--force"});
  EXPECT_EQ(split.status, 3);
  EXPECT_NE(split.err.find("is the input"), std::string::npos) << split.err;
  // Nor does join, even with --force.
  ToolResult self =
      Conv(dir, {"join", dir / "x.d88", dir / "x-1.d88", "--force"});
  EXPECT_EQ(self.status, 3);
  EXPECT_NE(self.err.find("is the input"), std::string::npos) << self.err;
  EXPECT_TRUE(ReadBytes(dir / "x.d88") == disk);
  EXPECT_EQ(dir.Files().size(), 2u);
}

TEST(Conv, ForceReplacesAnExistingOutput) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "in.d88", d88test::FullDisk().Build()));
  ASSERT_TRUE(WriteBytes(dir / "out.2d", {1, 2, 3}));
  ToolResult r = Conv(dir, {"raw", dir / "in.d88", dir / "out.2d", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "out.2d").size(), 327680u);
  EXPECT_EQ(dir.Files().size(), 2u);
}

TEST(Conv, UsageHelpAndVersion) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{},
        {"melt", "a", "b"},
        {"raw", "a.d88"},
        {"raw", "a", "b", "--frobnicate"},
        {"raw", "a", "b", "--disk"},
        {"d88", "a", "b", "--disk", "0"},
        {"d88", "a", "b", "--fill", "0xE5"},
        {"join", "out.d88"},
        {"split"},
        {"split", "a", "b", "c"}}) {
    ToolResult r = Conv(dir, args);
    EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err.rfind("Usage: d88conv raw ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A value out of place: one line naming the option and the value, then
  // the usage.
  const struct {
    std::vector<std::string> args;
    const char* line;
  } bad[] = {
      {{"raw", "a", "b", "--disk", "64"},
       "d88conv: --disk 64: a disk is numbered 0 to 63, in decimal\n"},
      {{"raw", "a", "b", "--disk", "-1"},
       "d88conv: --disk -1: a disk is numbered 0 to 63, in decimal\n"},
      {{"raw", "a", "b", "--disk", "0x1"},
       "d88conv: --disk 0x1: a disk is numbered 0 to 63, in decimal\n"},
      {{"raw", "a", "b", "--disk", ""},
       "d88conv: --disk \"\": a disk is numbered 0 to 63, in decimal\n"},
      {{"raw", "a", "b", "--fill", "256"},
       "d88conv: --fill 256: a byte is 0 to 255, or 0x00 to 0xFF\n"},
      {{"raw", "a", "b", "--fill", "0x100"},
       "d88conv: --fill 0x100: a byte is 0 to 255, or 0x00 to 0xFF\n"},
      {{"raw", "a", "b", "--fill", "0x"},
       "d88conv: --fill 0x: a byte is 0 to 255, or 0x00 to 0xFF\n"},
      {{"raw", "a", "b", "--fill", "0E5"},
       "d88conv: --fill 0E5: a byte is 0 to 255, or 0x00 to 0xFF\n"},
      {{"raw", "a", "b", "--fill", "1\x1b[2J"},
       "d88conv: --fill 1\\x1B[2J: a byte is 0 to 255, or 0x00 to 0xFF\n"},
      // The edges of what is escaped: 0x1F and 0x7F are, 0x20 and 0x7E not.
      {{"raw", "a", "b", "--disk", "\x1f \x7e\x7f"},
       "d88conv: --disk \\x1F ~\\x7F: a disk is numbered 0 to 63, in "
       "decimal\n"},
  };
  const std::string usage = Conv(dir, {}).err;
  // The largest values are values: past the options, the missing input.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"raw", "a", "b", "--disk", "63"},
        {"raw", "a", "b", "--fill", "255"},
        {"raw", "a", "b", "--fill", "0xFF"},
        {"raw", "a", "b", "--fill", "0"}}) {
    EXPECT_EQ(Conv(dir, args).status, 2) << args[4];
  }
  for (const auto& c : bad) {
    ToolResult r = Conv(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.err, c.line + usage);
    EXPECT_EQ(r.out, "");
  }
  ToolResult help = Conv(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: d88conv raw ", 0), 0u);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  ToolResult version = Conv(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "d88conv " D88CUT_VERSION "\n");
  EXPECT_TRUE(dir.Files().empty());
}

// ---- Outputs and inputs that are not plain files ----

// A stream is written into as it stands, never renamed over; a folder is
// refused; a link is replaced, never written through.
TEST(Conv, WritesIntoStreamsAndReplacesOnlyFiles) {
  TempDir dir;
  Bytes disk = d88test::FullDisk().Build();
  ASSERT_TRUE(WriteBytes(dir / "in.d88", disk));
  ASSERT_EQ(Conv(dir, {"raw", dir / "in.d88", dir / "flat.2d"}).status, 0);
  const Bytes flat = ReadBytes(dir / "flat.2d");

  // "-": the image on standard output, as its bytes, and what was written
  // said on stderr.
  ToolResult out =
      d88test::RunTool(D88CONV_PATH, dir, {"raw", dir / "in.d88", "-"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(Bytes(out.out.begin(), out.out.end()) == flat);
  EXPECT_EQ(d88test::Plain(out.err), "wrote - (40x2x16x256, 327680 bytes)\n");

  if (!d88test::ForWindows()) {
    // A FIFO, with --force or without: its reader gets the bytes, and the
    // FIFO is still a FIFO.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (bool force : {false, true}) {
      Bytes got;
      std::thread reader([&] { got = ReadBytes(fifo); });
      std::vector<std::string> args = {"join", fifo, dir / "in.d88"};
      if (force) args.push_back("--force");
      ToolResult r = Conv(dir, args);
      reader.join();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(got == disk);
      struct stat st;
      ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    // A link is replaced by the file; what it pointed at stays.
    ASSERT_TRUE(WriteBytes(dir / "target", {1, 2, 3}));
    ASSERT_EQ(symlink("target", (dir / "link.2d").c_str()), 0);
    ToolResult link =
        Conv(dir, {"raw", dir / "in.d88", dir / "link.2d", "--force"});
    EXPECT_EQ(link.status, 0) << link.err;
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.2d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(ReadBytes(dir / "link.2d") == flat);
    EXPECT_TRUE(ReadBytes(dir / "target") == Bytes({1, 2, 3}));
  }

  // A folder is refused as a folder, with --force too, and stays empty.
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  for (const char* verb : {"raw", "join"}) {
    std::vector<std::string> args =
        std::string(verb) == "raw"
            ? std::vector<std::string>{"raw", dir / "in.d88", dir / "folder"}
            : std::vector<std::string>{"join", dir / "folder", dir / "in.d88"};
    args.push_back("--force");
    ToolResult r = Conv(dir, args);
    EXPECT_EQ(r.status, 3) << verb;
    EXPECT_EQ(r.err,
              "d88conv: " + (dir / "folder") + ": is a folder; not written\n");
    EXPECT_EQ(r.out, "");
  }
}

// An interrupted run leaves neither a half-written output nor its
// temporary file.
TEST(Conv, InterruptedRunLeavesNothing) {
  if (d88test::ForWindows()) GTEST_SKIP() << "POSIX signals";
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "in.d88", d88test::FullDisk().Build()));
  std::map<std::string, Bytes> before = dir.Files();
  d88test::RunOptions options;
  options.fileSizeLimit = 100000;
  options.fileSizeSignal = true;
  for (const char* verb : {"raw", "join"}) {
    std::vector<std::string> args =
        std::string(verb) == "raw"
            ? std::vector<std::string>{"raw", dir / "in.d88", dir / "out"}
            : std::vector<std::string>{"join", dir / "out", dir / "in.d88"};
    ToolResult r = d88test::RunTool(D88CONV_PATH, dir, args, options);
    EXPECT_EQ(r.signal, SIGXFSZ) << verb << " " << r.status << r.err;
    EXPECT_TRUE(dir.Files() == before) << verb;
  }
}

// What is not a file that can be read from any offset is an open error.
TEST(Conv, InputsThatAreNotFiles) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  for (const char* verb : {"raw", "d88", "split"}) {
    std::vector<std::string> args = {verb, dir / "folder"};
    if (std::string(verb) != "split") args.push_back(dir / "out");
    ToolResult r = Conv(dir, args);
    EXPECT_EQ(r.status, 2) << verb;
    EXPECT_EQ(r.err, "d88conv: " + (dir / "folder") +
                         ": cannot open: Is a directory\n")
        << verb;
  }
  ToolResult join = Conv(dir, {"join", dir / "out", dir / "folder"});
  EXPECT_EQ(join.status, 2);
  EXPECT_NE(join.err.find("cannot open: Is a directory"), std::string::npos);
  // A name with a line feed and an escape in it stays on one line (no
  // Windows name holds them); so does a --name that is not UTF-8, which
  // only a POSIX command line can carry.
  if (d88test::ForWindows()) return;
  ASSERT_TRUE(WriteBytes(dir / "in.img", Pattern(327680, 1)));
  ToolResult name =
      Conv(dir, {"d88", dir / "in.img", dir / "out", "--name", "caf\xE9\n"});
  EXPECT_EQ(name.status, 2);
  EXPECT_EQ(name.err, "d88conv: " + (dir / "in.img") +
                          ": the name given with --name is not UTF-8 text\n");
  std::string odd = dir / "a\nb\x1b[2J.d88";
  ToolResult r = Conv(dir, {"raw", odd, dir / "out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "d88conv: " + (dir / "a\\x0Ab\\x1B[2J.d88") +
                       ": cannot open: No such file or directory\n");
  struct stat st;
  EXPECT_NE(lstat((dir / "out").c_str(), &st), 0);
}

// Memory stays in proportion to a track, however large the disk: a file
// of a gigabyte, sparse, is refused by its length before it is read, and
// a 96 MB disk is split and joined through a small buffer.
TEST(Conv, MemoryStaysSmallForLargeFiles) {
  if (!d88test::Env("D88CUT_RUNNER").empty()) GTEST_SKIP() << "not measured";
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "shadow memory";
#endif
  TempDir dir;
  std::string huge = dir / "huge.img";
  {
    std::FILE* f = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), off_t{1} << 30), 0);
    std::fclose(f);
  }
  ToolResult d88 = Conv(dir, {"d88", huge, dir / "huge.d88"});
  EXPECT_EQ(d88.status, 2);
  EXPECT_NE(d88.err.find("1073741824 bytes is no standard disk size"),
            std::string::npos)
      << d88.err;
  EXPECT_LT(d88.maxRssKb, 16 * 1024);

  // One disk of 96 MB: a track, then nothing but its size field.
  Disk one;
  one.AddTrack(0);
  Bytes head = one.Build();
  const std::uint32_t size = 96u << 20;
  PutU32(head, d88::kDiskSizeField, size);
  std::string big = dir / "big.d88";
  ASSERT_TRUE(WriteBytes(big, head));
  ASSERT_EQ(truncate(big.c_str(), size), 0);
  // Under "ulimit -v" of 64 MB, less than one of the disks.
  d88test::RunOptions small;
  small.addressSpaceLimit = 64u << 20;
  ToolResult split = d88test::RunTool(
      D88CONV_PATH, dir, {"split", big, dir.path(), "--force"}, small);
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_LT(split.maxRssKb, 16 * 1024);
  ToolResult join = d88test::RunTool(
      D88CONV_PATH, dir, {"join", dir / "two.d88", big, big}, small);
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_LT(join.maxRssKb, 16 * 1024);
  struct stat st;
  ASSERT_EQ(stat((dir / "two.d88").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2 * off_t{size});
  EXPECT_TRUE(ReadBytes(dir / "big-1.d88").size() == size);
  // fix of both: the padding after the track stays, through a small buffer.
  ToolResult fix = d88test::RunTool(
      D88CONV_PATH, dir, {"fix", dir / "two.d88", dir / "fixed.d88"}, small);
  EXPECT_EQ(fix.status, 0) << fix.err;
  EXPECT_LT(fix.maxRssKb, 16 * 1024);
  ASSERT_EQ(stat((dir / "fixed.d88").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2 * off_t{size});
}

// ---- Disks whose size field disagrees with the file ----

// A size field short of the disk's own tracks cannot be its length: the
// disk runs to the end of the file, every track converted, and the field
// named. Split copies it as it is; join refuses it, since the joined
// file's next disk would become part of it.
TEST(Conv, SizeFieldShortOfTheTracks) {
  Bytes full = d88test::FullDisk().Build();
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "good.d88", full));
  ASSERT_EQ(Conv(dir, {"raw", dir / "good.d88", dir / "good.2d"}).status, 0);
  // The last one: the field ends where the last track begins.
  for (std::uint32_t field :
       {0u, 688u, 4096u, 0x80000000u, 0xFFFFFFFFu, 688u + 79 * 4352}) {
    Bytes b = full;
    PutU32(b, d88::kDiskSizeField, field);
    ASSERT_TRUE(WriteBytes(dir / "short.d88", b));
    std::string said = "d88conv: " + (dir / "short.d88") +
                       ": disk 0: the disk-size field says " +
                       std::to_string(field) +
                       " bytes, short of its track table; the disk is taken "
                       "to run to the end of the file (348848 bytes)\n";
    ToolResult r =
        Conv(dir, {"raw", dir / "short.d88", dir / "short.2d", "--force"});
    EXPECT_EQ(r.status, 0) << field;
    EXPECT_EQ(r.err, said) << field;
    EXPECT_TRUE(ReadBytes(dir / "short.2d") == ReadBytes(dir / "good.2d"))
        << field;
    ToolResult split =
        Conv(dir, {"split", dir / "short.d88", dir.path(), "--force"});
    EXPECT_EQ(split.status, 0) << field;
    EXPECT_EQ(split.err, said);
    EXPECT_TRUE(ReadBytes(dir / "short-1.d88") == b);
    ToolResult join =
        Conv(dir, {"join", dir / "j.d88", dir / "short.d88", dir / "good.d88"});
    EXPECT_EQ(join.status, 2) << field;
    EXPECT_EQ(join.err, said.substr(0, said.size() - 1) +
                            "; a disk of a joined file must give its own "
                            "size\n");
  }
  // A size field that ends inside the last sector keeps the disk to it: the
  // bytes past it are not the disk's, and the sector is named short.
  Bytes b = full;
  PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(full.size() - 100));
  b.resize(full.size() - 100);
  b = d88test::Concat({b, Bytes(100, 0x77)});
  ASSERT_TRUE(WriteBytes(dir / "tail.d88", b));
  ToolResult tail = Conv(dir, {"raw", dir / "tail.d88", dir / "tail.2d"});
  EXPECT_EQ(tail.status, 0);
  EXPECT_EQ(tail.err, "d88conv: " + (dir / "tail.d88") +
                          ": track 79 (C39 H1) R16: 100 bytes short, filled "
                          "with 0xE5\n");
  Bytes raw = ReadBytes(dir / "tail.2d");
  ASSERT_EQ(raw.size(), 327680u);
  EXPECT_EQ(raw[327680 - 100], 0xE5);
  EXPECT_EQ(raw[327680 - 101], SectorData(79, 16)[155]);
}

// The file ends inside track 8: the image keeps every cylinder the table
// gives, the lost sectors filled and named, never a smaller image.
TEST(Conv, CutShortFileKeepsItsTracks) {
  Bytes b = d88test::FullDisk().Build();
  b.resize(688 + 8 * 16 * 272 + 5 * 272 + 100);
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "cut.d88", b));
  ToolResult r = Conv(dir, {"raw", dir / "cut.d88", dir / "cut.2d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("40x2x16x256, 327680 bytes"), std::string::npos)
      << r.out;
  std::string in = "d88conv: " + (dir / "cut.d88") + ": ";
  EXPECT_EQ(
      r.err.rfind(in +
                      "track 8 (C4 H0) R6: 172 bytes short, filled "
                      "with 0xE5\n" +
                      in + "track 8 (C4 H0) R7: missing, filled with 0xE5\n",
                  0),
      0u)
      << r.err;
  EXPECT_NE(r.err.find(in + "... and " + std::to_string(1 + 10 + 71 * 16 - 32) +
                       " more sectors\n"),
            std::string::npos)
      << r.err;
  Bytes raw = ReadBytes(dir / "cut.2d");
  ASSERT_EQ(raw.size(), 327680u);
  EXPECT_TRUE(Bytes(raw.begin() + 8 * 4096 + 4 * 256,
                    raw.begin() + 8 * 4096 + 5 * 256) == SectorData(8, 5));
  EXPECT_EQ(raw[9 * 4096], 0xE5);
}

// A 640 KB flat image whose boot record says 512-byte sectors is a FAT disk
// of 8 sectors a track: d88conv d88 reads it so, as every tool opens it,
// and raw of the D88 gives the same bytes back; another 640 KB image is
// 16 sectors of 256 bytes.
TEST(Conv, D88OfA640KImageByItsBootRecord) {
  TempDir dir;
  Bytes fat(655360, 0xE5);
  fat[0x0B] = 0x00;
  fat[0x0C] = 0x02;
  ASSERT_TRUE(WriteBytes(dir / "fat.img", fat));
  ToolResult r = Conv(dir, {"d88", dir / "fat.img", dir / "fat.d88"});
  ASSERT_EQ(r.status, 0) << r.err;
  D88File reader;
  ASSERT_TRUE(reader.Open((dir / "fat.d88").c_str()));
  ASSERT_EQ(Conv(dir, {"raw", dir / "fat.d88", dir / "back.img"}).status, 0);
  EXPECT_TRUE(ReadBytes(dir / "back.img") == fat);
  EXPECT_EQ(ReadBytes(dir / "fat.d88").size(), 688u + 160u * 8u * (16u + 512u));
  Bytes plain(655360, 0xE5);
  ASSERT_TRUE(WriteBytes(dir / "plain.img", plain));
  ASSERT_EQ(Conv(dir, {"d88", dir / "plain.img", dir / "plain.d88"}).status, 0);
  EXPECT_EQ(ReadBytes(dir / "plain.d88").size(),
            688u + 160u * 16u * (16u + 256u));
}

// Another container is split and joined as the D88 disks it reads into:
// the same bytes as split and join of what d88conv d88 makes of it.
TEST(Conv, SplitAndJoinTakeAnyContainer) {
  TempDir dir;
  Disk d = d88test::PlanDisk();
  d.At(8, 1).data = SectorData(77, 1);
  ASSERT_TRUE(WriteBytes(dir / "plan.d88", d.Build()));
  for (const char* format : {"nfd", "imd"}) {
    SCOPED_TRACE(format);
    std::string image = dir / (std::string("plan.") + format);
    ASSERT_EQ(Conv(dir, {format, dir / "plan.d88", image}).status, 0);
    std::string asD88 = dir / (std::string("as-") + format + ".d88");
    ASSERT_EQ(Conv(dir, {"d88", image, asD88}).status, 0);
    ToolResult split = Conv(dir, {"split", image, "--force"});
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(ReadBytes(dir / (std::string("plan-1.d88"))) ==
                ReadBytes(asD88));
    ToolResult join = Conv(
        dir, {"join", dir / "joined.d88", image, dir / "plan.d88", "--force"});
    EXPECT_EQ(join.status, 0) << join.err;
    EXPECT_TRUE(
        ReadBytes(dir / "joined.d88") ==
        d88test::Concat({ReadBytes(asD88), ReadBytes(dir / "plan.d88")}));
  }
}

// Bytes after the last disk are not part of any disk: split and join say
// that they leave them out.
TEST(Conv, SplitAndJoinNameWhatFollowsTheLastDisk) {
  TempDir dir;
  Bytes disk = d88test::PlanDisk().Build();
  ASSERT_TRUE(
      WriteBytes(dir / "tail.d88", d88test::Concat({disk, Bytes(300, 1)})));
  std::string said = "d88conv: " + (dir / "tail.d88") +
                     ": 300 bytes after the last disk are left out\n";
  ToolResult split = Conv(dir, {"split", dir / "tail.d88", dir.path()});
  EXPECT_EQ(split.status, 0);
  EXPECT_EQ(split.err, said);
  EXPECT_TRUE(ReadBytes(dir / "tail-1.d88") == disk);
  ToolResult join = Conv(dir, {"join", dir / "j.d88", dir / "tail.d88"});
  EXPECT_EQ(join.status, 0);
  EXPECT_EQ(join.err, said);
  EXPECT_TRUE(ReadBytes(dir / "j.d88") == disk);
}

// The bounds are exact: 64 disks join, 65 do not, and a split of a file
// with a 65th header refuses; 32 sector notes are shown, the 33rd counted.
TEST(Conv, BoundsAreExact) {
  TempDir dir;
  Disk one;
  one.AddTrack(0);
  Bytes disk = one.Build();
  ASSERT_TRUE(WriteBytes(dir / "32.d88",
                         d88test::Concat(std::vector<Bytes>(32, disk))));
  ASSERT_TRUE(WriteBytes(dir / "33.d88",
                         d88test::Concat(std::vector<Bytes>(33, disk))));
  ToolResult ok =
      Conv(dir, {"join", dir / "64.d88", dir / "32.d88", dir / "32.d88"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "wrote " + (dir / "64.d88") + " (64 disks, " +
                        std::to_string(64 * disk.size()) + " bytes)\n");
  ToolResult over =
      Conv(dir, {"join", dir / "65.d88", dir / "33.d88", dir / "32.d88"});
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(over.err.find("brings the disks to 65"), std::string::npos);
  // Split: 64 disks and a tail shorter than a header are fine; a 65th
  // header would be lost.
  Bytes tail = d88test::Concat({ReadBytes(dir / "64.d88"), Bytes(687, 0)});
  ASSERT_TRUE(WriteBytes(dir / "tail.d88", tail));
  ASSERT_EQ(mkdir((dir / "parts").c_str(), 0755), 0);
  ToolResult split = Conv(dir, {"split", dir / "tail.d88", dir / "parts"});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_TRUE(ReadBytes(dir / "parts/tail-64.d88") == disk);
  tail.push_back(0);
  ASSERT_TRUE(WriteBytes(dir / "more.d88", tail));
  ToolResult more = Conv(dir, {"split", dir / "more.d88", dir / "parts"});
  EXPECT_EQ(more.status, 2);
  EXPECT_NE(more.err.find("more than 64 disks"), std::string::npos) << more.err;

  for (int marked : {32, 33}) {
    Disk d = d88test::FullDisk();
    for (int i = 0; i < marked; ++i) d.At(i, 1).deleted = 0x10;
    ASSERT_TRUE(WriteBytes(dir / "marked.d88", d.Build()));
    ToolResult r =
        Conv(dir, {"raw", dir / "marked.d88", dir / "m.2d", "--force"});
    EXPECT_EQ(r.status, 0);
    std::size_t lines = 0;
    for (char ch : r.err) lines += ch == '\n' ? 1 : 0;
    EXPECT_EQ(lines, marked == 32 ? 32u : 33u) << r.err;
    EXPECT_EQ(r.err.find("... and 1 more sectors\n") != std::string::npos,
              marked == 33)
        << r.err;
  }
}

// Disk numbers are decimal: 010 is the eleventh disk, not the ninth.
TEST(Conv, DiskNumbersAreDecimal) {
  TempDir dir;
  std::vector<Bytes> disks;
  for (int i = 0; i < 11; ++i) {
    Disk d;
    d.AddTrack(0);
    d.At(0, 1).data = SectorData(200 + i, 1);
    disks.push_back(d.Build());
  }
  ASSERT_TRUE(WriteBytes(dir / "many.d88", d88test::Concat(disks)));
  for (const char* number : {"010", "10"}) {
    ToolResult r = Conv(dir, {"raw", dir / "many.d88", dir / "t.img", "--disk",
                              number, "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes raw = ReadBytes(dir / "t.img");
    ASSERT_GE(raw.size(), 256u);
    EXPECT_TRUE(Bytes(raw.begin(), raw.begin() + 256) == SectorData(210, 1))
        << number;
  }
  ToolResult eight = Conv(dir, {"raw", dir / "many.d88", dir / "t.img",
                                "--disk", "08", "--force", "--fill", "0x0a"});
  EXPECT_EQ(eight.status, 0) << eight.err;
}

// ---- Blank disks and edits ----

// Each form of a blank disk: its media byte, every sector of its geometry
// there and filled with 0xE5, so that it converts to a flat image of 0xE5;
// or a header alone.
TEST(Conv, NewMakesBlankDisksOfEachForm) {
  const struct {
    const char* form;
    const char* geometry;
    int media;
    std::size_t raw;
  } forms[] = {{"2D", "40x2x16x256", 0x00, 327680},
               {"2dd", "80x2x16x256", 0x10, 655360},
               {"2HD", "77x2x8x1024", 0x20, 1261568},
               {"2HD144", "80x2x18x512", 0x20, 1474560},
               {"1D", "40x1x16x256", 0x30, 163840},
               {"1DD", "80x1x16x256", 0x40, 327680}};
  for (const auto& f : forms) {
    TempDir dir;
    ToolResult r =
        Conv(dir, {"new", dir / "blank.d88", f.form, "--name", "ゲーム"});
    EXPECT_EQ(r.status, 0) << f.form << r.err;
    Bytes disk = ReadBytes(dir / "blank.d88");
    ASSERT_GT(disk.size(), 688u) << f.form;
    EXPECT_EQ(disk[d88::kMediaField], f.media) << f.form;
    EXPECT_TRUE(Bytes(disk.begin(), disk.begin() + 7) ==
                Bytes({0x83, 0x51, 0x81, 0x5B, 0x83, 0x80, 0}))
        << f.form;
    EXPECT_EQ(r.out,
              "wrote " + (dir / "blank.d88") + " (" +
                  std::string(f.form == std::string("2dd") ? "2DD" : f.form) +
                  " " + f.geometry + ", " + std::to_string(disk.size()) +
                  " bytes)\n");
    ToolResult raw = Conv(dir, {"raw", dir / "blank.d88", dir / "blank.img"});
    EXPECT_EQ(raw.status, 0) << f.form << raw.err;
    EXPECT_EQ(raw.err, "") << f.form;
    EXPECT_NE(raw.out.find(f.geometry), std::string::npos) << raw.out;
    EXPECT_TRUE(ReadBytes(dir / "blank.img") == Bytes(f.raw, 0xE5)) << f.form;
  }
  TempDir dir;
  ToolResult u = Conv(dir, {"new", dir / "u.d88", "2DD", "--unformatted"});
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(u.out,
            "wrote " + (dir / "u.d88") + " (2DD, unformatted, 688 bytes)\n");
  Bytes header = ReadBytes(dir / "u.d88");
  Bytes expected(688, 0);
  expected[d88::kMediaField] = 0x10;
  d88test::PutU32(expected, d88::kDiskSizeField, 688);
  EXPECT_TRUE(header == expected);
  // An existing file only with --force; a form it does not know is a
  // usage error.
  ToolResult again = Conv(dir, {"new", dir / "u.d88", "2D"});
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(Conv(dir, {"new", dir / "u.d88", "2D", "--force"}).status, 0);
  ToolResult odd = Conv(dir, {"new", dir / "x.d88", "3D"});
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err.rfind("d88conv: 3D: is not a disk form", 0), 0u) << odd.err;
  EXPECT_EQ(Conv(dir, {"new", dir / "x.d88", "2D", "--disk", "1"}).status, 1);
}

// set changes exactly the bytes of its fields, of the disk it is given, in
// place: through a link to the file, keeping the file's permissions.
TEST(Conv, SetChangesExactlyItsFields) {
  TempDir dir;
  std::vector<Bytes> disks = {d88test::PlanDisk().Build(),
                              d88test::PlanDisk().Build()};
  Bytes before = d88test::Concat(disks);
  ASSERT_TRUE(WriteBytes(dir / "two.d88", before));
  ASSERT_EQ(chmod((dir / "two.d88").c_str(), 0640), 0);
  ToolResult r = Conv(dir, {"set", dir / "two.d88", "--disk", "1", "--protect",
                            "on", "--media", "2hd", "--name", "ﾃｽﾄ"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "set " + (dir / "two.d88") +
                " disk 1: write protection on, name \"ﾃｽﾄ\", media 2HD\n");
  Bytes after = ReadBytes(dir / "two.d88");
  ASSERT_EQ(after.size(), before.size());
  std::size_t second = disks[0].size();
  std::map<std::size_t, int> changed;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) changed[i] = after[i];
  }
  // "PLAN" becomes "ﾃｽﾄ" (3 bytes and a zero), then the flag and the media.
  EXPECT_EQ(changed, (std::map<std::size_t, int>{{second + 0, 0xC3},
                                                 {second + 1, 0xBD},
                                                 {second + 2, 0xC4},
                                                 {second + 3, 0},
                                                 {second + 0x1A, 0x10},
                                                 {second + 0x1B, 0x20}}));
  // Permissions and links are POSIX matters.
  if (!d88test::ForWindows()) {
    struct stat st;
    ASSERT_EQ(stat((dir / "two.d88").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Off again, through a link: the link stays a link.
    ASSERT_EQ(symlink("two.d88", (dir / "link.d88").c_str()), 0);
    ToolResult off =
        Conv(dir, {"set", dir / "link.d88", "--disk", "1", "--protect", "off"});
    EXPECT_EQ(off.status, 0) << off.err;
    ASSERT_EQ(lstat((dir / "link.d88").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir / "two.d88")[second + 0x1A], 0);
  }
  // Nothing to set, a disk that is not there, a bad value: refused, and the
  // file stays as it was.
  Bytes now = ReadBytes(dir / "two.d88");
  EXPECT_EQ(Conv(dir, {"set", dir / "two.d88"}).status, 1);
  EXPECT_EQ(Conv(dir, {"set", dir / "two.d88", "--protect", "yes"}).status, 1);
  EXPECT_EQ(Conv(dir, {"set", dir / "two.d88", "--media", "3D"}).status, 1);
  ToolResult none =
      Conv(dir, {"set", dir / "two.d88", "--disk", "2", "--protect", "on"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("has no disk 2 (it holds 2 disks"), std::string::npos)
      << none.err;
  ToolResult longName =
      Conv(dir, {"set", dir / "two.d88", "--name", "ゲームディスクABC"});
  EXPECT_EQ(longName.status, 2);
  EXPECT_TRUE(ReadBytes(dir / "two.d88") == now);
}

// fix names each change in d88info's words, writes the disk as it should
// have been, and says so when there is nothing to mend.
TEST(Conv, FixNamesEachChange) {
  TempDir dir;
  Disk d = d88test::FullDisk();
  for (d88test::Sector& s : d.tracks[8]) s.count = 0x1000;
  d.writeProtect = 0x01;
  Bytes broken = d.Build();
  PutU32(broken, d88::kDiskSizeField, 4096);
  ASSERT_TRUE(WriteBytes(dir / "broken.d88", broken));
  std::string in = dir / "broken.d88", out = dir / "fixed.d88";
  ToolResult r = Conv(dir, {"fix", in, out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "d88conv: " + in +
                ": disk 0 track 8: the sector count is stored byte-swapped: "
                "0x1000 for 16; set to 16\n"
                "d88conv: " +
                in +
                ": disk 0: the disk-size field said 4096 bytes; set to "
                "348848\n"
                "d88conv: " +
                in +
                ": disk 0: the write-protect byte 0x01 set to 0x10 "
                "(protected)\n");
  EXPECT_EQ(r.out, "wrote " + out + " (1 disk, 348848 bytes; 3 changes)\n");
  Disk good = d88test::FullDisk();
  good.writeProtect = 0x10;
  EXPECT_TRUE(ReadBytes(out) == good.Build());
  ToolResult again = Conv(dir, {"fix", out, dir / "again.d88"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, "wrote " + (dir / "again.d88") +
                           " (1 disk, 348848 bytes; nothing to mend)\n");
  EXPECT_TRUE(ReadBytes(dir / "again.d88") == ReadBytes(out));
  // What it refuses, and with which status.
  EXPECT_EQ(Conv(dir, {"fix", in}).status, 1);
  EXPECT_EQ(Conv(dir, {"fix", in, dir / "x.d88", "--protect", "on"}).status, 1);
  EXPECT_EQ(Conv(dir, {"fix", in, out}).status, 3);
  ToolResult none = Conv(dir, {"fix", in, dir / "x.d88", "--disk", "1"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "d88conv: " + in +
                          ": has no disk 1 (it holds 1 disk, numbered from "
                          "0)\n");
  ASSERT_TRUE(WriteBytes(dir / "tiny.d88", Bytes(100, 0)));
  ToolResult tiny = Conv(dir, {"fix", dir / "tiny.d88", dir / "x.d88"});
  EXPECT_EQ(tiny.status, 2);
  EXPECT_NE(tiny.err.find("holds no disk"), std::string::npos) << tiny.err;
  struct stat st;
  EXPECT_NE(stat((dir / "x.d88").c_str(), &st), 0);
}

// A file of zeros reads, and holds no disk: fix says so from its first
// header at once, whatever its length (16 GiB, sparse), and writes nothing.
TEST(Conv, FixSaysAFileOfZerosHoldsNoDisk) {
  TempDir dir;
  std::string zeros = dir / "zeros.d88";
  ASSERT_TRUE(WriteBytes(zeros, Bytes()));
  ASSERT_EQ(truncate(zeros.c_str(), off_t{16} << 30), 0);
  auto started = std::chrono::steady_clock::now();
  ToolResult r = Conv(dir, {"fix", zeros, dir / "x.d88"});
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "d88conv: " + zeros +
                       ": holds no disk (its first 688 bytes are no disk's "
                       "header: their table places no track in the file, and "
                       "their disk size is none the file holds)" +
                       "\n");
  // A process start: reading 16 GiB of holes takes seconds.
  EXPECT_LT(seconds, d88test::Env("D88CUT_RUNNER").empty() ? 0.5 : 10.0);
  struct stat st;
  EXPECT_NE(stat((dir / "x.d88").c_str(), &st), 0);
}

// The everyday breakages fix used to lose data in, as d88conv words them:
// a lost entry restored, an entry of FF FF FF FF named as such, bytes
// after the disk kept as bytes.
TEST(Conv, FixRestoresWhatTheTableLostAndKeepsTrailingBytes) {
  TempDir dir;
  Bytes good = d88test::FullDisk().Build();
  Bytes broken = good;
  PutU32(broken, d88::TrackEntry(9), 0);
  PutU32(broken, d88::TrackEntry(100), 0xFFFFFFFF);
  Bytes after(700, 0);
  after[5] = 'x';
  broken.insert(broken.end(), after.begin(), after.end());
  std::string in = dir / "broken.d88", out = dir / "fixed.d88";
  ASSERT_TRUE(WriteBytes(in, broken));
  ToolResult r = Conv(dir, {"fix", in, out});
  EXPECT_EQ(r.status, 0) << r.err;
  // Conv gives the output with plain line ends, whatever the host.
  const std::string eol = "\n";
  EXPECT_EQ(r.err, "d88conv: " + in +
                       ": disk 0 track 100: offset 0xFFFFFFFF lies beyond the "
                       "disk; entry dropped" +
                       eol + "d88conv: " + in +
                       ": disk 0 track 9: its entry was 0x0, but its 16 "
                       "sectors (C4 H1) lie at offset 0x9BB0, inside track "
                       "8's bytes; entry set to 0x9BB0" +
                       eol + "d88conv: " + in +
                       ": the file has 700 bytes after the last disk; kept as "
                       "they are" +
                       eol);
  EXPECT_EQ(r.out, "wrote " + out + " (1 disk, 349548 bytes; 2 changes)" + eol);
  Bytes expect = good;
  expect.insert(expect.end(), after.begin(), after.end());
  EXPECT_TRUE(ReadBytes(out) == expect);
  // The disk alone, without them.
  ASSERT_EQ(Conv(dir, {"fix", in, dir / "one.d88", "--disk", "0"}).status, 0);
  EXPECT_TRUE(ReadBytes(dir / "one.d88") == good);
  ToolResult none = Conv(dir, {"fix", in, dir / "x.d88", "--disk", "1"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "d88conv: " + in +
                          ": has no disk 1 (it holds 1 disk, numbered from "
                          "0)" +
                          eol);
}

// hfe and back: what it says, the options it takes, what it refuses.
TEST(Conv, HfeAndBack) {
  TempDir dir;
  Disk d = d88test::FullDisk();
  d.At(5, 3).data.resize(300);
  ASSERT_TRUE(WriteBytes(dir / "full.d88", d.Build()));
  std::string in = dir / "full.d88", hfe = dir / "full.hfe";
  ToolResult r = Conv(dir, {"hfe", in, hfe});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "d88conv: " + in +
                       ": track 5 C2 H1 R3 N1: 300 bytes of data, not 256; "
                       "written as stored, its CRC over them\n");
  EXPECT_EQ(r.out, "wrote " + hfe +
                       " (40 cylinders, 2 sides, 250 kbit/s, 300 rpm, 1004544 "
                       "bytes)\n");
  ToolResult back =
      Conv(dir, {"d88", hfe, dir / "back.d88", "--name", "ゲーム"});
  EXPECT_EQ(back.status, 0) << back.err;
  // The sector of 300 bytes comes back as 300, closed by its CRC.
  EXPECT_EQ(back.out, "wrote " + (dir / "back.d88") +
                          " (from HFE, 40 cylinders, 2 sides, 348892 bytes)\n");
  Bytes again = ReadBytes(dir / "back.d88");
  ASSERT_GT(again.size(), 688u);
  EXPECT_EQ(again[0], 0x83);
  // Options: a bad one is a usage error; a flat image's options are not
  // an HFE file's.
  ToolResult rpm = Conv(dir, {"hfe", in, dir / "x.hfe", "--rpm", "400"});
  EXPECT_EQ(rpm.status, 1);
  EXPECT_EQ(rpm.err.rfind("d88conv: --rpm 400: a drive turns at 300 or 360 "
                          "rpm\n",
                          0),
            0u)
      << rpm.err;
  EXPECT_EQ(Conv(dir, {"hfe", in, dir / "x.hfe", "--rate", "125"}).status, 1);
  EXPECT_EQ(Conv(dir, {"d88", hfe, dir / "x.d88", "--geometry", "40x2x16x256"})
                .status,
            1);
  ToolResult fast = Conv(dir, {"hfe", in, dir / "fast.hfe", "--rate", "500",
                               "--rpm", "360", "--double-step"});
  EXPECT_EQ(fast.status, 0) << fast.err;
  EXPECT_NE(fast.out.find("500 kbit/s, 360 rpm, double-step"),
            std::string::npos)
      << fast.out;
  // A track no revolution holds; an HFE file of another version.
  Disk big = d88test::FullDisk();
  big.AddTrack(12, 6, 0, 12, 2);
  ASSERT_TRUE(WriteBytes(dir / "big.d88", big.Build()));
  ToolResult refused = Conv(dir, {"hfe", dir / "big.d88", dir / "big.hfe"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "d88conv: " + (dir / "big.d88") +
                             ": cannot be an HFE file: track 12 (C6 H0) is "
                             "880 bytes longer than a revolution at 250 "
                             "kbit/s and 300 rpm, even with gap 3 of 8 "
                             "bytes\n");
  Bytes v3 = ReadBytes(hfe);
  std::copy_n("HXCHFEV3", 8, v3.begin());
  ASSERT_TRUE(WriteBytes(dir / "v3.hfe", v3));
  ToolResult three = Conv(dir, {"d88", dir / "v3.hfe", dir / "v3.d88"});
  EXPECT_EQ(three.status, 2);
  EXPECT_NE(three.err.find("HFE file of version 3, which is not read"),
            std::string::npos)
      << three.err;
}

// An HFE file read back says what it left out and why, in order, at most
// 32 lines and a count; the cylinders it reports are those it read.
TEST(Conv, HfeReadBackNamesWhatItLeftOut) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "full.d88", d88test::FullDisk().Build()));
  std::string hfe = dir / "full.hfe";
  ASSERT_EQ(Conv(dir, {"hfe", dir / "full.d88", hfe}).status, 0);
  Bytes good = ReadBytes(hfe);
  // 255 cylinders claimed: cylinder 0 is read, the disk is 2D.
  Bytes claims = good;
  claims[0x09] = 255;
  ASSERT_TRUE(WriteBytes(dir / "claims.hfe", claims));
  ToolResult r = Conv(dir, {"d88", dir / "claims.hfe", dir / "claims.d88"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string said = "d88conv: " + (dir / "claims.hfe") + ": ";
  EXPECT_EQ(r.err, said +
                       "cylinders 40 to 127: the track list gives no cells; "
                       "left out\n" +
                       said +
                       "cylinders 128 to 254: the header claims 255 "
                       "cylinders, but the track list ends before their "
                       "entries; left out\n");
  EXPECT_EQ(r.out, "wrote " + (dir / "claims.d88") +
                       " (from HFE, 40 cylinders, 2 sides, 348848 bytes)\n");
  EXPECT_EQ(Sectors(dir / "claims.d88").size(), 1280u);
  Bytes back = ReadBytes(dir / "claims.d88");
  ASSERT_GT(back.size(), 0x20u);
  EXPECT_EQ(back[0x1B], 0x00);  // 2D
  // Every reason, in the order of the cylinders; past 32 lines, a count.
  Bytes bad = good;
  d88test::PutU16(bad, 512 + 4 * 1, 1);  // into the list
  std::copy_n(bad.begin() + 512, 2, bad.begin() + 512 + 4 * 2);  // on 0's
  for (int c = 3; c < 40; ++c) {
    d88test::PutU16(bad, 512 + 4 * static_cast<std::size_t>(c), 0x7000);
  }
  ASSERT_TRUE(WriteBytes(dir / "bad.hfe", bad));
  ToolResult named = Conv(dir, {"d88", dir / "bad.hfe", dir / "bad.d88"});
  EXPECT_EQ(named.status, 0) << named.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < named.err.size();) {
    std::size_t end = named.err.find('\n', at);
    lines.push_back(named.err.substr(at, end - at));
    at = end + 1;
  }
  std::string badSaid = "d88conv: " + (dir / "bad.hfe") + ": ";
  ASSERT_EQ(lines.size(), 33u) << named.err;
  EXPECT_EQ(lines[0], badSaid +
                          "cylinder 1: its cells would lie on the file's "
                          "header or track list; left out");
  EXPECT_EQ(lines[1], badSaid +
                          "cylinder 2: its cells lie on cylinder 0's; left "
                          "out");
  EXPECT_EQ(lines[2], badSaid +
                          "cylinder 3: its cells lie past the end of the "
                          "file; left out");
  EXPECT_EQ(lines[32], badSaid + "... and 7 more");
  EXPECT_EQ(named.out, "wrote " + (dir / "bad.d88") +
                           " (from HFE, 1 cylinder, 2 sides, 9392 bytes)\n");
}

// FM TOWNS disks whose media byte says 2D and whose tracks hold 8 of 1024:
// written as the tracks are, the media byte named. (MAME's floptool reads
// such a file as an FM TOWNS disk with the same sectors, but takes minutes
// to write its flat image, so it is not run here.)
TEST(Conv, HfeFollowsTheTracksOverTheMediaByte) {
  TempDir dir;
  Disk towns;
  towns.mediaType = 0x00;
  for (int t = 0; t < 6; ++t) towns.AddTrack(t, t / 2, t % 2, 8, 3);
  ASSERT_TRUE(WriteBytes(dir / "towns.d88", towns.Build()));
  ToolResult r = Conv(dir, {"hfe", dir / "towns.d88", dir / "towns.hfe"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "d88conv: " + (dir / "towns.d88") +
                       ": media 2D, but its tracks hold up to 8192 bytes, "
                       "which need a high-density (2HD) disk; written as the "
                       "tracks are, at 500 kbit/s and 360 rpm\n");
  EXPECT_EQ(r.out, "wrote " + (dir / "towns.hfe") +
                       " (3 cylinders, 2 sides, 500 kbit/s, 360 rpm, "
                       "126976 bytes)\n");
  ASSERT_EQ(Conv(dir, {"d88", dir / "towns.hfe", dir / "back.d88"}).status, 0);
  std::vector<Sector> back = Sectors(dir / "back.d88");
  std::vector<Sector> given = Sectors(dir / "towns.d88");
  ASSERT_EQ(back.size(), 48u);
  ASSERT_EQ(given.size(), 48u);
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].r, given[i].r) << i;
    EXPECT_TRUE(back[i].data == given[i].data) << i;
  }
}

// The real disks through HFE and back: the same flat image.
TEST(Conv, RealDisksThroughHfe) {
  const std::string images = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  for (const char* file :
       {"HuBASIC_Format_2D.d88", "SOS_TEST.d88", "IPLSEL03.D88",
        "x1t_crtcv_2hd.d88", "Legacy89DiskKit_test_truncated.d88"}) {
    TempDir dir;
    ASSERT_EQ(Conv(dir, {"hfe", images + file, dir / "a.hfe"}).status, 0)
        << file;
    ASSERT_EQ(Conv(dir, {"d88", dir / "a.hfe", dir / "b.d88"}).status, 0)
        << file;
    ASSERT_EQ(Conv(dir, {"raw", images + file, dir / "a.img"}).status, 0);
    ASSERT_EQ(Conv(dir, {"raw", dir / "b.d88", dir / "b.img"}).status, 0);
    EXPECT_TRUE(ReadBytes(dir / "a.img") == ReadBytes(dir / "b.img")) << file;
  }
}

// An independent reader, MAME's floptool (Debian's mame-tools), takes the
// disks d88conv makes and reads the same sectors from them.
TEST(Conv, AnIndependentReaderAgrees) {
  if (std::system("command -v floptool >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no floptool (apt-get install mame-tools)";
  }
  TempDir dir;
  Disk full = d88test::FullDisk();
  ASSERT_TRUE(WriteBytes(dir / "full.d88", full.Build()));
  ASSERT_EQ(Conv(dir, {"new", dir / "blank.d88", "2D"}).status, 0);
  ASSERT_TRUE(WriteBytes(dir / "flat.img", Pattern(327680, 9)));
  ASSERT_EQ(Conv(dir, {"d88", dir / "flat.img", dir / "made.d88"}).status, 0);
  for (const char* name : {"full", "blank", "made"}) {
    std::string d88 = dir / (std::string(name) + ".d88");
    std::string theirs = dir / (std::string(name) + "-floptool.2d");
    std::string ours = dir / (std::string(name) + "-d88conv.2d");
    std::string identify =
        "floptool identify '" + d88 + "' > '" + theirs + ".txt' 2>&1";
    ASSERT_EQ(std::system(identify.c_str()), 0) << name;
    EXPECT_NE(d88test::ReadText(theirs + ".txt").find("D88 disk image"),
              std::string::npos)
        << d88test::ReadText(theirs + ".txt");
    std::string convert = "floptool flopconvert d88 2d '" + d88 + "' '" +
                          theirs + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << name;
    ASSERT_EQ(Conv(dir, {"raw", d88, ours}).status, 0) << name;
    EXPECT_TRUE(ReadBytes(theirs) == ReadBytes(ours)) << name;
  }
  EXPECT_TRUE(ReadBytes(dir / "made-d88conv.2d") == Pattern(327680, 9));
  // A disk-size field it calls "Unknown format" for, then after fix: its
  // sectors as d88conv reads them.
  Bytes bad = full.Build();
  PutU32(bad, d88::kDiskSizeField, 4096);
  ASSERT_TRUE(WriteBytes(dir / "bad.d88", bad));
  std::string identify = "floptool identify '" + (dir / "bad.d88") + "' > '" +
                         (dir / "bad.txt") + "' 2>&1";
  std::system(identify.c_str());
  EXPECT_NE(d88test::ReadText(dir / "bad.txt").find("Unknown format"),
            std::string::npos)
      << d88test::ReadText(dir / "bad.txt");
  ASSERT_EQ(Conv(dir, {"fix", dir / "bad.d88", dir / "good.d88"}).status, 0);
  std::string convert = "floptool flopconvert d88 2d '" + (dir / "good.d88") +
                        "' '" + (dir / "good.2d") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  EXPECT_TRUE(ReadBytes(dir / "good.2d") == ReadBytes(dir / "full-d88conv.2d"));
  // HFE files of 80-cylinder disks at 300 rpm: read as a PC's flat image,
  // the disk's sectors.
  for (std::size_t size : {std::size_t{737280}, std::size_t{1474560}}) {
    std::string flat = dir / "pc.img", d88 = dir / "pc.d88",
                hfe = dir / "pc.hfe", back = dir / "pc-floptool.img";
    ASSERT_TRUE(WriteBytes(flat, Pattern(size, 3)));
    ASSERT_EQ(Conv(dir, {"d88", flat, d88, "--force"}).status, 0);
    ASSERT_EQ(Conv(dir, {"hfe", d88, hfe, "--force"}).status, 0);
    std::remove(back.c_str());
    std::string pc = "floptool flopconvert hfe pc '" + hfe + "' '" + back +
                     "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(pc.c_str()), 0) << size;
    EXPECT_TRUE(ReadBytes(back) == Pattern(size, 3)) << size;
  }
}

// ---- Real disks ----

TEST(Conv, RealDisksRoundTrip) {
  const std::string images = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  struct {
    const char* file;
    const char* geometry;
  } cases[] = {{"HuBASIC_Format_2D.d88", "40x2x16x256"},
               {"SOS_TEST.d88", "40x2x16x256"},
               {"IPLSEL03.D88", "35x2x16x128"},
               {"x1t_crtcv_2hd.d88", "1x1x26x256"}};
  for (const auto& c : cases) {
    TempDir dir;
    ToolResult raw = Conv(dir, {"raw", images + c.file, dir / "a.img"});
    EXPECT_EQ(raw.status, 0) << c.file << raw.err;
    EXPECT_EQ(raw.err, "") << c.file;
    EXPECT_NE(raw.out.find(c.geometry), std::string::npos) << raw.out;
    ToolResult d88 = Conv(
        dir, {"d88", dir / "a.img", dir / "b.d88", "--geometry", c.geometry});
    EXPECT_EQ(d88.status, 0) << c.file << d88.err;
    ToolResult back = Conv(dir, {"raw", dir / "b.d88", dir / "c.img"});
    EXPECT_EQ(back.status, 0) << c.file << back.err;
    EXPECT_TRUE(ReadBytes(dir / "a.img") == ReadBytes(dir / "c.img")) << c.file;
    // One disk whose size is the file's: split gives the file back.
    ToolResult split = Conv(dir, {"split", images + c.file, dir.path()});
    EXPECT_EQ(split.status, 0) << split.err;
  }
  // The truncated disk: the lost sectors are filled and named.
  TempDir dir;
  ToolResult cut = Conv(
      dir,
      {"raw", images + "Legacy89DiskKit_test_truncated.d88", dir / "t.2d"});
  EXPECT_EQ(cut.status, 0);
  EXPECT_NE(cut.err.find("track 79 (C39 H1) R2: missing, filled with 0xE5"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(ReadBytes(dir / "t.2d").size(), 327680u);
}

// The real disks through fix: unchanged where d88info finds nothing, else
// with the one change its note names, and clean to d88info after.
TEST(Conv, RealDisksThroughFix) {
  const std::string images = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  for (const char* file :
       {"HuBASIC_Format_2D.d88", "SOS_TEST.d88", "IPLSEL03.D88",
        "x1t_crtcv_2d.d88", "x1t_crtcv_2hd.d88",
        "Legacy89DiskKit_test_truncated.d88"}) {
    TempDir dir;
    ToolResult r = Conv(dir, {"fix", images + file, dir / "f.d88"});
    EXPECT_EQ(r.status, 0) << file << r.err;
    bool truncated = std::string(file).find("truncated") != std::string::npos;
    if (truncated) {
      EXPECT_EQ(r.err, "d88conv: " + images + file +
                           ": disk 0 track 79: the file ends inside the track, "
                           "which holds 1 of the 16 sectors its headers give; "
                           "those kept, their counts set to 1\n");
    } else {
      EXPECT_EQ(r.err, "") << file;
      EXPECT_NE(r.out.find("nothing to mend"), std::string::npos) << r.out;
      EXPECT_TRUE(ReadBytes(dir / "f.d88") == ReadBytes(images + file)) << file;
    }
    ToolResult info = d88test::RunTool(D88INFO_PATH, dir, {dir / "f.d88"});
    EXPECT_NE(info.out.find("notes: none"), std::string::npos)
        << file << info.out;
  }
}

// A file that only starts like a D88 image: split, fix, set, raw and hfe
// each refuse it, name what it is, write nothing, status 2.
TEST(Conv, WhatIsNotADiskIsRefusedByName) {
  Bytes png = d88test::FullDisk().Build();
  const std::string sig = "\x89PNG\r\n\x1A\n";
  std::copy(sig.begin(), sig.end(), png.begin());
  Disk junk;
  for (int t = 0; t < 10; ++t) junk.AddTrack(t, 0x80 + t, 3, 16, 1);
  struct Input {
    const char* name;
    Bytes bytes;
    std::string why;
  } inputs[] = {
      {"pic.png", png, "is a PNG image, not a D88 image; nothing is written"},
      {"junk.d88", junk.Build(),
       "disk 0: only 0 of its 160 sector headers fit the tracks that hold "
       "them; not a D88 disk, nothing is written"},
  };
  for (const Input& in : inputs) {
    TempDir dir;
    std::string path = dir / in.name;
    ASSERT_TRUE(WriteBytes(path, in.bytes));
    const std::vector<std::vector<std::string>> runs = {
        {"split", path, dir / "out"},
        {"fix", path, dir / "out/fixed.d88"},
        {"set", path, "--protect", "on"},
        {"raw", path, dir / "out/raw.img"},
        {"hfe", path, dir / "out/disk.hfe"},
    };
    for (const std::vector<std::string>& args : runs) {
      ToolResult r = Conv(dir, args);
      EXPECT_EQ(r.status, 2) << args[0] << " " << in.name;
      EXPECT_EQ(r.err, "d88conv: " + path + ": " + in.why + "\n")
          << args[0] << " " << in.name;
    }
    EXPECT_TRUE(ReadBytes(path) == in.bytes) << in.name;
    EXPECT_EQ(dir.Files().size(), 1u) << in.name;
  }
  // The same disk without the signature is converted.
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "full.d88", d88test::FullDisk().Build()));
  EXPECT_EQ(Conv(dir, {"raw", dir / "full.d88", dir / "full.img"}).status, 0);
}

void SetEntry(Bytes& b, int t, std::uint32_t v) {
  PutU32(b, static_cast<std::size_t>(d88::TrackEntry(t)), v);
}

// The real disks, each broken the everyday ways, through fix: the same
// disk as fix makes of the unbroken one (the disk itself where nothing
// needs mending), and MAME's floptool, where it is installed, takes the
// repaired disk and reads the same tracks from it as from the unbroken one.
TEST(Conv, RealDisksBrokenAndRepaired) {
  const std::string images = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  // Under valgrind or wine, the disk whose head-1 IDs say H0, without
  // floptool.
  bool runner = !d88test::Env("D88CUT_RUNNER").empty();
  bool floptool =
      !runner && std::system("command -v floptool >/dev/null 2>&1") == 0;
  struct Break {
    const char* label;
    void (*apply)(Bytes&, const std::vector<int>&);  // the entries in use
    bool trailing;
  };
  const Break breaks[] = {
      {"first entry 0",
       [](Bytes& b, const std::vector<int>& e) { SetEntry(b, e.front(), 0); },
       false},
      {"second entry 0",
       [](Bytes& b, const std::vector<int>& e) {
         SetEntry(b, e[e.size() > 1 ? 1 : 0], 0);
       },
       false},
      {"middle entry 0",
       [](Bytes& b, const std::vector<int>& e) {
         SetEntry(b, e[e.size() / 2], 0);
       },
       false},
      {"last entry 0",
       [](Bytes& b, const std::vector<int>& e) { SetEntry(b, e.back(), 0); },
       false},
      {"middle entry FF FF FF FF",
       [](Bytes& b, const std::vector<int>& e) {
         SetEntry(b, e[e.size() / 2], 0xFFFFFFFF);
       },
       false},
      {"size field 0",
       [](Bytes& b, const std::vector<int>&) {
         PutU32(b, d88::kDiskSizeField, 0);
       },
       false},
      {"688 zero bytes after",
       [](Bytes& b, const std::vector<int>&) { b.resize(b.size() + 688, 0); },
       true},
      {"text after",
       [](Bytes& b, const std::vector<int>&) {
         for (int i = 0; i < 50; ++i) {
           for (char ch : std::string("written by a tool\r\n"))
             b.push_back(static_cast<std::uint8_t>(ch));
         }
       },
       true},
  };
  std::vector<std::string> files = {
      "HuBASIC_Format_2D.d88", "IPLSEL03.D88",
      "x1t_crtcv_2d.d88",      "x1t_crtcv_2hd.d88",
      "SOS_TEST.d88",          "Legacy89DiskKit_test_truncated.d88"};
  if (runner) files = {"IPLSEL03.D88"};
  for (const std::string& file : files) {
    TempDir dir;
    Bytes original = ReadBytes(images + file);
    ASSERT_FALSE(original.empty()) << file;
    std::vector<int> used;
    for (int t = 0; t < d88::kTrackCount; ++t) {
      if (d88::GetU32(original.data() + d88::TrackEntry(t)) != 0)
        used.push_back(t);
    }
    ASSERT_TRUE(WriteBytes(dir / "original.d88", original));
    ASSERT_EQ(
        Conv(dir, {"fix", dir / "original.d88", dir / "reference.d88"}).status,
        0);
    Bytes reference = ReadBytes(dir / "reference.d88");
    std::string theirs = dir / "reference.mfi";
    if (floptool) {
      std::string convert = "floptool flopconvert d88 mfi '" +
                            (dir / "reference.d88") + "' '" + theirs +
                            "' >/dev/null 2>&1";
      ASSERT_EQ(std::system(convert.c_str()), 0) << file;
    }
    for (const Break& b : breaks) {
      SCOPED_TRACE(file + ": " + b.label);
      Bytes broken = original;
      b.apply(broken, used);
      ASSERT_TRUE(WriteBytes(dir / "broken.d88", broken));
      std::remove((dir / "fixed.d88").c_str());
      ToolResult r = Conv(dir, {"fix", dir / "broken.d88", dir / "fixed.d88"});
      ASSERT_EQ(r.status, 0) << r.err;
      Bytes fixed = ReadBytes(dir / "fixed.d88");
      if (b.trailing) {
        // The bytes after the disk stay; the disk alone is the reference.
        Bytes expect = reference;
        expect.insert(expect.end(),
                      broken.begin() + static_cast<long>(original.size()),
                      broken.end());
        EXPECT_TRUE(fixed == expect);
        EXPECT_NE(r.err.find("bytes after the last disk; kept as they are"),
                  std::string::npos)
            << r.err;
        std::remove((dir / "fixed.d88").c_str());
        ASSERT_EQ(Conv(dir, {"fix", dir / "broken.d88", dir / "fixed.d88",
                             "--disk", "0"})
                      .status,
                  0);
        fixed = ReadBytes(dir / "fixed.d88");
      }
      EXPECT_TRUE(fixed == reference);
      if (!floptool) continue;
      std::string mfi = dir / "fixed.mfi";
      std::remove(mfi.c_str());
      std::string convert = "floptool flopconvert d88 mfi '" +
                            (dir / "fixed.d88") + "' '" + mfi +
                            "' >/dev/null 2>&1";
      ASSERT_EQ(std::system(convert.c_str()), 0);
      EXPECT_TRUE(ReadBytes(mfi) == ReadBytes(theirs));
    }
  }
}

// ---- Every container of the table, in and out ----

namespace containers {

// A regular disk of cylinders x 2 heads x sectors of 128 << n bytes, its
// bytes differing sector by sector.
disk::Disk Regular(int cylinders, int sectors, int n, std::uint8_t media,
                   unsigned seed = 7) {
  disk::Disk d;
  d.d88.media = media;
  for (int t = 0; t < cylinders * 2; ++t) {
    disk::Track& track = d.At(t);
    track.present = true;
    for (int r = 1; r <= sectors; ++r) {
      disk::Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = static_cast<std::uint8_t>(n);
      s.data = Pattern(disk::NominalSize(n),
                       seed + static_cast<unsigned>(t * 64 + r));
      track.sectors.push_back(std::move(s));
    }
  }
  return d;
}

// The sectors of a regular disk in order: what d88conv raw gives of it.
Bytes FlatOf(const disk::Disk& d) {
  Bytes flat;
  for (const disk::Track& t : d.tracks) {
    for (const disk::Sector& s : t.sectors) {
      flat.insert(flat.end(), s.data.begin(), s.data.end());
    }
  }
  return flat;
}

Bytes D88Of(const disk::Disk& d) {
  std::vector<unsigned char> out;
  d88::AppendD88(d, out);
  return Bytes(out.begin(), out.end());
}

Bytes Written(const formats::Format& f, const disk::Disk& d) {
  formats::WriteResult w = f.write(d, {});
  EXPECT_EQ(w.status.code, formats::Code::kOk) << f.name;
  return Bytes(w.bytes.begin(), w.bytes.end());
}

std::string Program(const char* name, std::initializer_list<const char*> dirs) {
  for (const char* dir : dirs) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

bool There(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace containers

// Each container the table writes, given to each reading verb under a name
// that says nothing of it: read by its content, to the same sectors.
TEST(Conv, ReadsEveryContainerOfTheTableByItsContent) {
  disk::Disk d = containers::Regular(77, 8, 3, 0x20);
  Bytes flat = containers::FlatOf(d);
  int tried = 0;
  for (const formats::Format& f : formats::Table()) {
    if (f.write == nullptr || std::string(f.name) == "d88") continue;
    formats::WriteResult w = f.write(d, {});
    if (w.status.code != formats::Code::kOk) continue;  // not a 2HD form
    ++tried;
    TempDir dir;
    ASSERT_TRUE(
        WriteBytes(dir / "disk.d88", Bytes(w.bytes.begin(), w.bytes.end())));
    ToolResult raw = Conv(dir, {"raw", "disk.d88", "out.raw"});
    EXPECT_EQ(raw.status, 0) << f.name << ": " << raw.err;
    EXPECT_EQ(ReadBytes(dir / "out.raw"), flat) << f.name;
    ToolResult toD88 = Conv(dir, {"d88", "disk.d88", "out.d88"});
    EXPECT_EQ(toD88.status, 0) << f.name << ": " << toD88.err;
    if (std::string(f.name) != "flat") {
      EXPECT_NE(toD88.out.find("(from "), std::string::npos) << toD88.out;
    }
    ToolResult back = Conv(dir, {"raw", "out.d88", "back.raw"});
    EXPECT_EQ(back.status, 0) << f.name;
    EXPECT_EQ(ReadBytes(dir / "back.raw"), flat) << f.name;
    ToolResult fix = Conv(dir, {"fix", "disk.d88", "fixed.d88"});
    EXPECT_EQ(fix.status, 0) << f.name << ": " << fix.err;
    EXPECT_EQ(Sectors(dir / "fixed.d88"), Sectors(dir / "out.d88")) << f.name;
    ToolResult hfe = Conv(dir, {"hfe", "disk.d88", "out.hfe"});
    EXPECT_EQ(hfe.status, 0) << f.name << ": " << hfe.err;
  }
  EXPECT_GE(tried, 5);  // nfd, imd, dim, fdi, flat at least
}

// The containers the table reads but does not write, built here from their
// layouts: DIP (a 256-byte header, then the 2HD sectors) and DCP (a media
// byte, a map of the tracks stored, then their sectors).
TEST(Conv, ReadsTheContainersItDoesNotWrite) {
  disk::Disk d = containers::Regular(77, 8, 3, 0x20);
  Bytes flat = containers::FlatOf(d);
  Bytes dip(256, 0);
  dip.insert(dip.end(), flat.begin(), flat.end());
  Bytes dcp(0xA2, 0);
  dcp[0] = 0x01;  // 2HD, 8 sectors of 1024
  dcp[0xA1] = 1;  // every track stored
  dcp.insert(dcp.end(), flat.begin(), flat.end());
  for (const auto& [name, bytes] :
       {std::pair<const char*, Bytes>{"dip", dip}, {"dcp", dcp}}) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "disk", bytes));
    ToolResult raw = Conv(dir, {"raw", "disk", "out.raw"});
    EXPECT_EQ(raw.status, 0) << name << ": " << raw.err;
    EXPECT_EQ(ReadBytes(dir / "out.raw"), flat) << name;
    ToolResult toD88 = Conv(dir, {"d88", "disk", "out.d88"});
    EXPECT_EQ(toD88.status, 0) << name << ": " << toD88.err;
    EXPECT_EQ(toD88.out.find("wrote out.d88 (from a D"), 0u) << toD88.out;
    ToolResult fdi = Conv(dir, {"fdi", "disk", "out.fdi"});
    EXPECT_EQ(fdi.status, 0) << name << ": " << fdi.err;
    EXPECT_EQ(Conv(dir, {"raw", "out.fdi", "fdi.raw"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "fdi.raw"), flat) << name;
  }
}

// What d88conv writes, MAME's floptool reads back as d88conv raw gives the
// source (floptool converts only these layouts to a flat image).
TEST(Conv, FloptoolReadsWhatEachWriterWrites) {
  std::string tool =
      containers::Program("floptool", {"/usr/games/", "/usr/bin/"});
  if (tool.empty()) GTEST_SKIP() << "floptool (mame-tools) is not installed";
  struct {
    const char* verb;
    const char* theirs;
    const char* flat;
    int cylinders, sectors, n;
  } cases[] = {
      {"fdi", "pc98_fdi", "pc98", 77, 8, 3},
      {"fdi", "pc98_fdi", "pc", 80, 15, 2},
      {"dim", "dim", "xdf", 77, 8, 3},
      {"nfd", "nfd", "pc98", 77, 8, 3},
      {"nfd", "nfd", "pc98", 80, 15, 2},
      {"imd", "imd", "pc98", 77, 8, 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    disk::Disk d = containers::Regular(c.cylinders, c.sectors, c.n, 0x20);
    ASSERT_TRUE(WriteBytes(dir / "src.d88", containers::D88Of(d)));
    ToolResult raw = Conv(dir, {"raw", "src.d88", "src.raw"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::string out = std::string("out.") + c.verb;
    ToolResult w = Conv(dir, {c.verb, "src.d88", out});
    ASSERT_EQ(w.status, 0) << c.verb << ": " << w.err;
    EXPECT_EQ(w.err, "") << c.verb;
    std::string cmd = "'" + tool + "' flopconvert " + c.theirs + " " + c.flat +
                      " '" + (dir / out) + "' '" + (dir / "theirs.raw") +
                      "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(ReadBytes(dir / "theirs.raw"), ReadBytes(dir / "src.raw"))
        << c.verb << " " << c.cylinders << "x" << c.sectors;
  }
}

// OUT left out: the input's name with the container's extension, beside it.
TEST(Conv, AWriterWithoutOutWritesBesideTheInput) {
  TempDir dir;
  disk::Disk d = containers::Regular(77, 8, 3, 0x20);
  ASSERT_TRUE(WriteBytes(dir / "game.d88", containers::D88Of(d)));
  ToolResult r = Conv(dir, {"nfd", "game.d88"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote game.nfd (NFD, " +
                       std::to_string(ReadBytes(dir / "game.nfd").size()) +
                       " bytes)\n");
  // Again: the output exists now, and --force replaces it.
  EXPECT_EQ(Conv(dir, {"nfd", "game.d88"}).status, 3);
  EXPECT_EQ(Conv(dir, {"nfd", "game.d88", "--force"}).status, 0);
}

// Files dsktrans (libdsk) writes from a flat image read to its sectors.
TEST(Conv, ReadsTheImdFilesDsktransWrites) {
  std::string tool =
      containers::Program("dsktrans", {"/usr/bin/", "/usr/local/bin/"});
  if (tool.empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) is not installed";
  TempDir dir;
  Bytes flat = containers::FlatOf(containers::Regular(80, 9, 2, 0x10));
  ASSERT_TRUE(WriteBytes(dir / "in.img", flat));
  std::string cmd = "'" + tool + "' -itype raw -otype imd -format ibm720 '" +
                    (dir / "in.img") + "' '" + (dir / "lib.imd") +
                    "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ToolResult r = Conv(dir, {"raw", "lib.imd", "out.raw"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "out.raw"), flat);
  // And on into another container, and back.
  EXPECT_EQ(Conv(dir, {"fdi", "lib.imd", "lib.fdi"}).status, 0);
  EXPECT_EQ(Conv(dir, {"raw", "lib.fdi", "fdi.raw"}).status, 0);
  EXPECT_EQ(ReadBytes(dir / "fdi.raw"), flat);
}

// Teledisk's comment carries a date no D88 field holds: every verb that
// reads a TD0 with a comment names it lost, once, the written file kept.
TEST(Conv, NamesTheTelediskCommentsDateAsLost) {
  const std::uint8_t date[6] = {95, 3, 7, 13, 5, 9};  // 1995, April 7
  const std::string lost =
      "d88conv: disk.td0: its comment is dated 1995-04-07 13:05:09, which a "
      "D88 disk has no field for; the date is not kept\n";
  struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"d88", "disk.td0", "out.d88"}, "out.d88"},
      {{"raw", "disk.td0", "out.raw"}, "out.raw"},
      {{"imd", "disk.td0", "out.imd"}, "out.imd"},
      {{"fix", "disk.td0", "fixed.d88"}, "fixed.d88"},
  };
  for (const auto& c : cases) {
    for (bool comment : {true, false}) {
      TempDir dir;
      ASSERT_TRUE(WriteBytes(dir / "disk.td0",
                             d88test::Td0Image(comment ? "A DISK" : "", date)));
      ToolResult r = Conv(dir, c.args);
      EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
      EXPECT_TRUE(containers::There(dir / c.out)) << c.args[0];
      std::size_t at = r.err.find(lost);
      if (comment) {
        EXPECT_NE(at, std::string::npos) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find(lost, at + 1), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err.find("dated"), std::string::npos) << r.err;
      }
    }
  }
  // The comment's text still lands in the D88 name; the date nowhere.
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "disk.td0", d88test::Td0Image("A DISK", date)));
  ASSERT_EQ(Conv(dir, {"d88", "disk.td0", "out.d88"}).status, 0);
  Bytes d88 = ReadBytes(dir / "out.d88");
  ASSERT_GE(d88.size(), 17u);
  EXPECT_EQ(std::string(d88.begin(), d88.begin() + 6), "A DISK");
}

// What a container cannot hold is named, each thing once, and the sectors
// still read back the same.
TEST(Conv, AWriterNamesWhatTheContainerLoses) {
  TempDir dir;
  disk::Disk d = containers::Regular(77, 8, 3, 0x20);
  d.At(5).sectors[2].deleted = true;
  d.At(9).sectors[0].deleted = true;
  d.At(9).sectors[1].status = disk::kStatusDataCrc;
  d.writeProtected = true;
  ASSERT_TRUE(WriteBytes(dir / "src.d88", containers::D88Of(d)));
  ToolResult r = Conv(dir, {"fdi", "src.d88", "out.fdi"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "d88conv: src.d88: the FDI image does not keep deleted data marks "
            "(2 sectors, from track 5)\n"
            "d88conv: src.d88: the FDI image does not keep CRC errors and the "
            "other sector statuses (1 sector, from track 9)\n"
            "d88conv: src.d88: the FDI image does not keep the write "
            "protection\n")
      << r.err;
  EXPECT_EQ(Conv(dir, {"raw", "out.fdi", "fdi.raw"}).status, 0);
  EXPECT_EQ(ReadBytes(dir / "fdi.raw"), containers::FlatOf(d));
  // NFD keeps every one of them.
  ToolResult nfd = Conv(dir, {"nfd", "src.d88", "out.nfd"});
  EXPECT_EQ(nfd.status, 0);
  EXPECT_EQ(nfd.err, "");
}

// A disk whose sectors would not read back the same is refused (status 2,
// nothing written) unless --force, which writes it with each loss named; a
// disk of a form the container has no room for is refused even so.
TEST(Conv, AWriterRefusesWhatWouldNotReadBackTheSame) {
  TempDir dir;
  disk::Disk mixed = containers::Regular(77, 8, 3, 0x20);
  mixed.At(7).sectors[3].n = 2;
  mixed.At(7).sectors[3].data.resize(512);
  ASSERT_TRUE(WriteBytes(dir / "mixed.d88", containers::D88Of(mixed)));
  for (const char* verb : {"dim", "fdi"}) {
    std::string label = verb == std::string("dim") ? "a DIM" : "an FDI";
    ToolResult r = Conv(dir, {verb, "mixed.d88", "out.x"});
    EXPECT_EQ(r.status, 2) << verb;
    EXPECT_EQ(r.err, "d88conv: mixed.d88: cannot be " + label +
                         " image: track 7 would not read back as the same "
                         "sectors; --force writes it all the same; nothing "
                         "is written\n")
        << r.err;
    EXPECT_FALSE(containers::There(dir / "out.x")) << verb;
    ToolResult forced = Conv(dir, {verb, "mixed.d88", "out.x", "--force"});
    EXPECT_EQ(forced.status, 0) << verb;
    EXPECT_NE(forced.err.find("does not keep sectors of several sizes (1 "
                              "sector, from track 7)"),
              std::string::npos)
        << forced.err;
    std::remove((dir / "out.x").c_str());
  }
  // 2D (40 cylinders of 16 x 256) has no DIM form at all.
  disk::Disk small = containers::Regular(40, 16, 1, 0x00);
  ASSERT_TRUE(WriteBytes(dir / "2d.d88", containers::D88Of(small)));
  ToolResult r = Conv(dir, {"dim", "2d.d88", "2d.dim", "--force"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("d88conv: 2d.d88: cannot be a DIM image: "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_FALSE(containers::There(dir / "2d.dim"));
  // An absent sector is written filled, and named.
  disk::Disk gap = containers::Regular(77, 8, 3, 0x20);
  gap.At(11).sectors.pop_back();
  ASSERT_TRUE(WriteBytes(dir / "gap.d88", containers::D88Of(gap)));
  ToolResult filled = Conv(dir, {"fdi", "gap.d88", "gap.fdi"});
  EXPECT_EQ(filled.status, 0) << filled.err;
  EXPECT_EQ(filled.err,
            "d88conv: gap.d88: the FDI image does not keep absent sectors and "
            "tracks (written filled) (1 sector, from track 11)\n");
  // A verb of the writers takes no option of another verb's, and --disk
  // names a disk the file holds.
  EXPECT_EQ(Conv(dir, {"fdi", "gap.d88", "x.fdi", "--fill", "0"}).status, 1);
  EXPECT_EQ(Conv(dir, {"imd", "gap.d88", "x.imd", "--disk", "1"}).status, 2);
  EXPECT_FALSE(containers::There(dir / "x.imd"));
}

// A container cut short, or one larger than any floppy, is refused by every
// reading verb with status 2 and nothing written.
TEST(Conv, RefusesHostileContainers) {
  disk::Disk d = containers::Regular(77, 8, 3, 0x20);
  // The two whose first bytes say what they are whatever follows (an FDI
  // or a DIM cut short is no longer known as one, and is read as D88).
  for (const char* name : {"nfd", "imd"}) {
    Bytes whole = containers::Written(*formats::Find(name), d);
    for (std::size_t keep : {whole.size() / 2, whole.size() - 1}) {
      TempDir dir;
      Bytes cut(whole.begin(), whole.begin() + static_cast<long>(keep));
      ASSERT_TRUE(WriteBytes(dir / "cut.bin", cut));
      for (const char* verb : {"raw", "d88", "fix", "hfe", "fdi"}) {
        ToolResult r = Conv(dir, {verb, "cut.bin", "out.bin"});
        EXPECT_EQ(r.status, 2) << name << " " << keep << " " << verb;
        EXPECT_FALSE(containers::There(dir / "out.bin")) << name << " " << verb;
        EXPECT_NE(r.err.find("that cannot be read: "), std::string::npos)
            << name << " " << verb << ": " << r.err;
        EXPECT_NE(r.err.find("nothing is written"), std::string::npos)
            << name << " " << verb << ": " << r.err;
      }
    }
  }
  TempDir dir;
  Bytes huge(9u << 20, 0);
  const std::string head = "IMD 1.18: 01/02/2003 04:05:06\r\nA\x1A";
  std::copy(head.begin(), head.end(), huge.begin());
  ASSERT_TRUE(WriteBytes(dir / "huge.imd", huge));
  ToolResult r = Conv(dir, {"raw", "huge.imd", "out.raw"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "d88conv: huge.imd: is an IMD image (ImageDisk) of 9437184 bytes, "
            "more than a floppy container holds (8388608 at most); it is not "
            "read; nothing is written\n");
  EXPECT_FALSE(containers::There(dir / "out.raw"));
}

}  // namespace
