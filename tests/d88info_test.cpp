// The d88info binary end to end, on images built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/D88Builder.h"
#include "tests/ToolRun.h"

#ifndef D88INFO_PATH
#error "D88INFO_PATH must name the d88info binary"
#endif

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::PutU32;
using d88test::SectorData;
using d88test::TempDir;
using d88test::ToolResult;

struct Listing {
  ToolResult result;
  std::string path;
};

// Runs d88info; its output with plain line ends.
ToolResult RunInfo(const TempDir& dir, const std::vector<std::string>& args,
                   const d88test::RunOptions& options = {}) {
  ToolResult r = d88test::RunTool(D88INFO_PATH, dir, args, options);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

Listing Info(const TempDir& dir, const Bytes& image,
             const std::string& name = "image.d88") {
  std::string path = dir / name;
  EXPECT_TRUE(d88test::WriteBytes(path, image));
  return {RunInfo(dir, {path}), path};
}

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string Size(const Bytes& b) { return std::to_string(b.size()); }

TEST(Info, ListsTracksAndChecksThePlan) {
  Disk d;
  d.name = "GOLD";
  d.mediaType = 0x10;
  d.AddTrack(8);
  d.tracks[9] = {{4, 1, 1, 1, SectorData(9, 1)},
                 {4, 1, 3, 1, SectorData(9, 3)},
                 {4, 1, 2, 1, SectorData(9, 2)},
                 {9, 9, 1, 1, SectorData(9, 9)},
                 {4, 1, 4, 2, SectorData(9, 4, 512)}};
  Bytes image = d.Build();
  TempDir dir;
  Listing l = Info(dir, image);
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.err, "");
  EXPECT_EQ(
      l.result.out,
      l.path + ": " + Size(image) + " bytes, 1 disk\n" +
          "disk 0 at offset 0: name \"GOLD\", media 0x10 2DD, size " +
          Size(image) +
          "\n"
          "  double-sided, 5 cylinders, 2 heads, 16 sectors of 256 bytes\n"
          "  track   8  C4 H0  16 sectors  R1-16 N1\n"
          "  track   9  C4 H1   5 sectors  R1 N1, R3 N1, R2 N1, "
          "C9 H9 R1 N1, R4 N2\n"
          "cut plan, disk 0:\n"
          "  PROG   track 8 C4 H0 R1 N1, 24576 bytes: stops after 4864 "
          "bytes, C4 H1 R4 N1 not found on track 9; the rest is written "
          "as zeros\n"
          "  MUS00  track 53 C26 H1 R1 N1, 2816 bytes: track 53 is "
          "absent; not cut\n"
          "  MUS01  track 53 C26 H1 R12 N1, 1280 bytes: track 53 is "
          "absent; not cut\n"
          "  MUS02  track 54 C27 H0 R1 N1, 3072 bytes: track 54 is "
          "absent; not cut\n"
          "  MUS03  track 55 C27 H1 R1 N1, 3584 bytes: track 55 is "
          "absent; not cut\n"
          "  MUS04  track 55 C27 H1 R15 N1, 512 bytes: track 55 is "
          "absent; not cut\n"
          "  MUS05  track 56 C28 H0 R1 N1, 1792 bytes: track 56 is "
          "absent; not cut\n"
          "  MUS06  track 56 C28 H0 R8 N1, 2048 bytes: track 56 is "
          "absent; not cut\n"
          "  MUS07  track 56 C28 H0 R16 N1, 256 bytes: track 56 is "
          "absent; not cut\n"
          "notes: none\n");
}

TEST(Info, ListsEveryDiskOfAChain) {
  Disk a = d88test::PlanDisk(), b, c;
  a.name = "FIRST";
  b.name = "SECOND";
  b.mediaType = 0x20;
  b.AddTrack(0);
  c.name = "THIRD\x81\x40";
  c.mediaType = 0x99;
  c.AddTrack(1);
  Bytes ba = a.Build(), bb = b.Build(), bc = c.Build();
  TempDir dir;
  Listing l = Info(dir, d88test::Concat({ba, bb, bc}));
  const std::string& out = l.result.out;
  EXPECT_EQ(l.result.status, 0);
  EXPECT_NE(out.find(", 3 disks\n"), std::string::npos) << out;
  EXPECT_TRUE(HasLine(out,
                      "disk 0 at offset 0: name \"FIRST\", media 0x00 2D, "
                      "size " +
                          Size(ba)))
      << out;
  EXPECT_TRUE(HasLine(out, "disk 1 at offset " + Size(ba) +
                               ": name \"SECOND\", media 0x20 2HD, size " +
                               Size(bb)))
      << out;
  EXPECT_TRUE(HasLine(out, "disk 2 at offset " +
                               std::to_string(ba.size() + bb.size()) +
                               ": name \"THIRD\u3000\", media 0x99 unknown, "
                               "size " +
                               Size(bc)))
      << out;
  EXPECT_TRUE(HasLine(out, "  track   1  C0 H1  16 sectors  R1-16 N1")) << out;
  // The plan is checked on the first disk only, which holds all of it.
  EXPECT_TRUE(HasLine(out, "  MUS07  track 56 C28 H0 R16 N1, 256 bytes: whole"))
      << out;
  EXPECT_TRUE(HasLine(out, "notes: none")) << out;
}

// Disk names are code page 932 text, shown in UTF-8; what is not text stays
// an escape. The whole 17-byte field counts.
TEST(Info, ShowsDiskNamesAsJapaneseText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x83Q\x81[\x83\x80 \xC3\xDE\xA8\xBD\xB8", "ゲーム ﾃﾞｨｽｸ"},
      {"\x87\x40\xFA\x40\xED\x40\x81\x5F", "①ⅰ纊＼"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
      {"A\x01\"\\\x80\xA0\xFD\x81\x20",
       "A\\x01\\x22\\x5C\\x80\\xA0\\xFD\\x81 "},
      {"AAAAAAAAAAAAAAAA\x83", "AAAAAAAAAAAAAAAA\\x83"},
  };
  for (const auto& [field, shown] : cases) {
    Disk d;
    d.name = field;
    d.AddTrack(0);
    TempDir dir;
    Listing l = Info(dir, d.Build());
    EXPECT_NE(l.result.out.find("name \"" + shown + "\", media"),
              std::string::npos)
        << l.result.out;
  }
}

// A Japanese file name opens on Windows too, and its length is read.
TEST(Info, OpensAnImageOfAJapaneseName) {
  Bytes image = d88test::PlanDisk().Build();
  TempDir dir;
  Listing l = Info(dir, image, "ゲーム ﾃﾞｨｽｸ.d88");
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.err, "");
  EXPECT_EQ(
      l.result.out.rfind(l.path + ": " + Size(image) + " bytes, 1 disk\n", 0),
      0u)
      << l.result.out;
}

TEST(Info, TellsWhereEachShortRunStops) {
  Disk d = d88test::PlanDisk();
  d.tracks.erase(11);
  d.tracks[53].pop_back();                      // MUS01 loses R16
  d.At(56, 16).data = SectorData(56, 16, 128);  // MUS07 is short
  d.tracks[54].erase(d.tracks[54].begin());     // MUS02 loses R1
  TempDir dir;
  Listing l = Info(dir, d.Build());
  const std::string& out = l.result.out;
  EXPECT_TRUE(HasLine(out,
                      "  PROG   track 8 C4 H0 R1 N1, 24576 bytes: stops "
                      "after 12288 bytes, track 11 is absent; the rest "
                      "is written as zeros"))
      << out;
  EXPECT_TRUE(HasLine(out,
                      "  MUS01  track 53 C26 H1 R12 N1, 1280 bytes: stops "
                      "after 1024 bytes, C26 H1 R16 N1 not found on track "
                      "53; the rest is written as zeros"))
      << out;
  EXPECT_TRUE(HasLine(out,
                      "  MUS02  track 54 C27 H0 R1 N1, 3072 bytes: C27 H0 "
                      "R1 N1 not found on track 54; not cut"))
      << out;
  EXPECT_TRUE(HasLine(out,
                      "  MUS07  track 56 C28 H0 R16 N1, 256 bytes: C28 H0 "
                      "R16 N1 on track 56 holds only 128 bytes; not cut"))
      << out;
  EXPECT_TRUE(HasLine(out,
                      "  disk 0 track 56: C28 H0 R16 N1 holds 128 bytes, "
                      "not 256"))
      << out;
}

struct NoteCase {
  const char* label;
  Bytes (*make)();
  const char* note;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.label; }

Bytes OneTrack() {
  Disk d;
  d.AddTrack(8);
  return d.Build();
}

std::vector<NoteCase> NoteCases() {
  return {
      {"TrackBeyondTheDisk",
       [] {
         Bytes b = OneTrack();
         PutU32(b, 32 + 4 * 20, 0x90000000u);
         return b;
       },
       "  disk 0 track 20: offset 0x90000000 lies beyond the disk (size "
       "5040)"},
      {"TrackIntoTheHeader",
       [] {
         Bytes b = OneTrack();
         PutU32(b, 32 + 4 * 20, 100);
         return b;
       },
       "  disk 0 track 20: offset 0x64 points into the disk header"},
      {"SizeFieldPastTheFile",
       [] {
         Bytes b = OneTrack();
         PutU32(b, 28, 9000);
         return b;
       },
       "  disk 0: the disk-size field says 9000 bytes, but the file ends 5040 "
       "bytes after the disk's start"},
      {"BytesAfterTheLastDisk",
       [] {
         return d88test::Concat({OneTrack(), Bytes(100, 0)});
       },
       "  the file has 100 bytes after the last disk"},
      {"SizeFieldZero",
       [] {
         Bytes b = OneTrack();
         PutU32(b, 28, 0);
         return b;
       },
       "  disk 0: the disk-size field is 0"},
      {"HeaderOf672Bytes",
       [] {
         Bytes b = OneTrack();
         b.erase(b.begin() + 672, b.begin() + 688);
         PutU32(b, 28, static_cast<std::uint32_t>(b.size()));
         PutU32(b, 32 + 4 * 8, 672);
         return b;
       },
       "  disk 0: the first track starts at 0x2A0, so the header is 672 bytes "
       "long and track table entries 160 to 163 are sector bytes"},
      {"CountsDisagree",
       [] {
         Disk d;
         d.AddTrack(8);
         d.tracks[8].resize(10);
         d.At(8, 1).count = 16;
         return d.Build();
       },
       "  disk 0 track 8: the headers say 10 to 16 sectors, 10 found"},
      {"DeletedAndStatus",
       [] {
         Bytes b = OneTrack();
         b[688 + 7] = 0x10;
         b[688 + 8] = 0xB0;
         return b;
       },
       "  track   8  C4 H0  16 sectors  R1-16 N1  [R1 deleted data, data CRC "
       "error]"},
      {"NoSectorAtTheTrack",
       [] {
         Bytes b = OneTrack();
         PutU32(b, 32 + 4 * 9, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       "  disk 0: the file ends at offset 5040: track 9 lies past it"},
      {"TooShortForADisk", [] { return Bytes(300, 1); },
       "  the file is shorter than a disk header (688 bytes)"},
  };
}

class InfoNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(InfoNotes, NotesWhatLooksWrongAndStillListsTheRest) {
  TempDir dir;
  Listing l = Info(dir, GetParam().make());
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.err, "");
  EXPECT_TRUE(HasLine(l.result.out, GetParam().note)) << l.result.out;
  EXPECT_TRUE(HasLine(l.result.out, "cut plan, disk 0:")) << l.result.out;
}

INSTANTIATE_TEST_SUITE_P(Images, InfoNotes, testing::ValuesIn(NoteCases()),
                         [](const auto& p) { return p.param.label; });

TEST(Info, UsageAndOpenErrors) {
  TempDir dir;
  ToolResult usage = RunInfo(dir, {});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out, "");
  if (d88test::ForWindows()) {  // named as Windows passes it,
                                // Z:\...\d88info.exe
    EXPECT_EQ(usage.err.rfind("Usage: ", 0), 0u) << usage.err;
    EXPECT_NE(usage.err.find("d88info"), std::string::npos) << usage.err;
  } else {
    EXPECT_EQ(usage.err, std::string("Usage: ") + D88INFO_PATH +
                             " [--map | --json] d88file\n");
  }

  std::string missing = dir / "missing.d88";
  ToolResult open = RunInfo(dir, {missing});
  EXPECT_EQ(open.status, 1);
  EXPECT_EQ(open.out, "");
  EXPECT_EQ(open.err,
            "cannot open " + missing + ": No such file or directory\n");

  // An image in a pipe cannot be read by seeking.
  if (d88test::ForWindows()) return;
  Bytes image = d88test::PlanDisk().Build();
  d88test::RunOptions piped;
  piped.input = &image;
  ToolResult pipe = RunInfo(dir, {"/dev/stdin"}, piped);
  EXPECT_EQ(pipe.status, 1);
  EXPECT_EQ(pipe.out, "");
  EXPECT_EQ(pipe.err, "cannot open /dev/stdin: not a seekable file\n");
}

}  // namespace
