// The d88conv binary end to end: round trips, refusals, and what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/D88File.h"
#include "tests/D88Builder.h"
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
      {"TrackWithMoreSectors",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.tracks[5].push_back(d88test::Sector{2, 1, 3, 1, SectorData(5, 3)});
         return WithDisk(dir, d, {"raw"});
       },
       2, "track 5 (C2 H1) holds 17 sectors; the disk's tracks hold 16"},
      {"SectorOutsideTheRun",
       [](const TempDir& dir) {
         Disk d = d88test::FullDisk();
         d.At(7, 16).r = 17;
         return WithDisk(dir, d, {"raw"});
       },
       2, "track 7 (C3 H1) has sector R17, outside the disk's R1-16"},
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
       2, "cannot open: No such file or directory"},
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
      {"SplitDiskNotWhole",
       [](const TempDir& dir) {
         Bytes b = d88test::FullDisk().Build();
         PutU32(b, 28, 5000000);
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
  };
  const std::string usage = Conv(dir, {}).err;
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

}  // namespace
