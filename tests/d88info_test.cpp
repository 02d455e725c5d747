// The d88info binary end to end, on images built here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "tests/D88Builder.h"
#include "tests/HuBasicDisk.h"
#include "tests/Td0Builder.h"
#include "tests/ToolRun.h"

#ifndef D88INFO_PATH
#error "D88INFO_PATH must name the d88info binary"
#endif

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::PutU16;
using d88test::PutU32;
using d88test::SectorData;
using d88test::TempDir;
using d88test::ToolResult;

// One run of the tool together with the path it was given. The path is kept because the output
// repeats it in its first line, and because a test often runs a second view, such as --json, on
// the same file.
struct Listing {
  ToolResult result;
  std::string path;
};

// Runs d88info; its output with plain line ends.
ToolResult RunInfo(const TempDir& dir, const std::vector<std::string>& args,
                   const d88test::RunOptions& options = {}) {
  // The arguments follow the program's path as given, so an empty list is a run without arguments.
  // The exit status is left as RunTool reports it, and judging it is up to the caller, since
  // several tests expect 1 or 2.
  ToolResult r = d88test::RunTool(D88INFO_PATH, dir, args, options);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

// Writes the image into the test's own directory and lists it with no options. A second image in
// one test either takes another name or replaces the first under image.d88, after which the
// earlier path no longer leads to the earlier bytes.
Listing Info(const TempDir& dir, const Bytes& image,
             const std::string& name = "image.d88") {
  std::string path = dir / name;
  // EXPECT rather than ASSERT, because the fatal form returns without a value and so compiles only
  // in functions returning void. After a failed write the run still goes ahead, and the failure
  // recorded here explains whatever follows.
  EXPECT_TRUE(d88test::WriteBytes(path, image));
  return {RunInfo(dir, {path}), path};
}

// Looks for a whole line, not a part of one. The line feed put in front lets the first line of the
// text match, and the one required behind keeps a prefix from matching: "notes:" is not found in
// "notes: none". A last line without a line feed does not count.
bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Expected offsets and sizes are taken from the built image, so they follow the builder and need
// no number written by hand.
std::string Size(const Bytes& b) { return std::to_string(b.size()); }

// Compares the entire listing rather than single lines, so a change in wording, order or spacing
// anywhere in it fails here. The disk holds tracks 8 and 9 only, which lets one image show a run
// that breaks off and eight files whose track is absent.
TEST(Info, ListsTracksAndChecksThePlan) {
  Disk d;
  d.name = "GOLD";
  d.mediaType = 0x10;
  d.AddTrack(8);
  // Track 9 is irregular on purpose: R3 stands before R2, one sector carries a foreign ID, and R4
  // has 512 bytes. PROG is read by ID, so the order does no harm and it gets 16 sectors of track 8
  // plus R1 to R3 here: 19 * 256 = 4864 bytes. R4 exists only as N2, so the R4 N1 that the run
  // asks for is not found.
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
  // With tracks 8 and 9 as the only ones, the disk still counts 5 cylinders, C0 to C4, as the
  // highest cylinder decides. The path and size are inserted, since the directory differs from run
  // to run.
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

// Three images joined end to end make one file, and each disk must be found at the sum of the
// sizes before it. The disks differ in name, media byte and tracks, so a listing that mixed them
// up would show.
TEST(Info, ListsEveryDiskOfAChain) {
  Disk a = d88test::PlanDisk(), b, c;
  a.name = "FIRST";
  b.name = "SECOND";
  b.mediaType = 0x20;
  b.AddTrack(0);
  // The two last bytes are one character in code page 932, the full-width space, which the listing
  // must give as U+3000 and not as two escapes.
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
  // The third disk starts behind the first two, so its offset is the sum of both sizes and not the
  // size of the one before it.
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
  // Of the three, only the last has a media byte no tool knows.
  EXPECT_TRUE(HasLine(out, "notes:")) << out;
  EXPECT_TRUE(HasLine(out,
                      "  disk 2: the media byte 0x99 is none of 2D (0x00), "
                      "2DD (0x10), 2HD (0x20), 1D (0x30) and 1DD (0x40)"))
      << out;
  // Searches from the notes heading on, because "disk 0" does occur earlier, in the disk's own
  // line and in the heading of the cut plan.
  EXPECT_EQ(out.substr(out.find("notes:")).find("disk 0"), std::string::npos);
}

// Disk names are code page 932 text, shown in UTF-8; what is not text stays
// an escape. The whole 17-byte field counts.
TEST(Info, ShowsDiskNamesAsJapaneseText) {
  // Pairs of the raw name field and the text expected for it. A quote and a backslash come out as
  // \x22 and \x5C, since the name is printed between quotes and a backslash begins an escape. In
  // "\x81\x20" the second byte cannot complete a character, so the first is escaped and the space
  // stays a space. A lead byte in the 17th place has no partner and is escaped too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x83Q\x81[\x83\x80 \xC3\xDE\xA8\xBD\xB8", "ゲーム ﾃﾞｨｽｸ"},
      {"\x87\x40\xFA\x40\xED\x40\x81\x5F", "①ⅰ纊＼"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
      {"A\x01\"\\\x80\xA0\xFD\x81\x20",
       "A\\x01\\x22\\x5C\\x80\\xA0\\xFD\\x81 "},
      {"AAAAAAAAAAAAAAAA\x83", "AAAAAAAAAAAAAAAA\\x83"},
      // The edges: the last control byte and the first text byte, the
      // first and last half-width katakana, DEL.
      {"\x1F\x20\x7E\xA1\xDF\x7F", "\\x1F ~｡ﾟ\\x7F"},
  };
  // Each name gets a disk and directory of its own. The closing quote and ", media" are part of
  // the search, so extra characters after the expected name would make it fail.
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
  // The name mixes full-width and half-width characters, so it needs several bytes for each
  // character in UTF-8 and cannot pass through a one-byte code page by luck.
  Listing l = Info(dir, image, "ゲーム ﾃﾞｨｽｸ.d88");
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.err, "");
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // Many checks below use the same form.
  EXPECT_EQ(
      l.result.out.rfind(l.path + ": " + Size(image) + " bytes, 1 disk\n", 0),
      0u)
      << l.result.out;
}

// Each damage hits another point of a run: a whole track gone, the last sector gone, the first
// sector gone, and a sector that is there but short. A run that got something is reported with the
// bytes it got, while one that fails at its first sector is not cut at all.
TEST(Info, TellsWhereEachShortRunStops) {
  Disk d = d88test::PlanDisk();
  // PROG spans tracks 8 to 13, 24576 bytes in six tracks of 4096. Without track 11 it keeps tracks
  // 8 to 10, which gives the 12288 bytes expected below.
  d.tracks.erase(11);
  // MUS01 starts at R12 and needs R12 to R16, 5 * 256 = 1280 bytes. Without R16 four sectors are
  // left, 1024 bytes.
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

// One damaged image and the line it must produce. The image is made by a function, so it is built
// while its test runs and not when the tests are registered. The line is compared whole, with its
// leading spaces.
struct NoteCase {
  const char* label;
  Bytes (*make)();
  const char* note;
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter of a
// failing test. Without it the struct would be shown as raw bytes.
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.label; }

// The base image of the damaged cases: one track of 16 sectors with 256 bytes each. Its size is
// 688 + 16 * (16 + 256) = 5040 bytes, the number that the expected notes repeat.
Bytes OneTrack() {
  Disk d;
  d.AddTrack(8);
  return d.Build();
}

// Most cases patch a single field of an otherwise sound image, so the note expected can be traced
// to that field. The order of the cases has no meaning, since each one becomes a test of its own
// under its label.
std::vector<NoteCase> NoteCases() {
  return {
      {"TrackBeyondTheDisk",
       [] {
         Bytes b = OneTrack();
         // Entry 20 is unused in the base image, so track 8 stays readable beside the bad entry.
         // The offset has its top bit set, which a signed 32-bit reading would turn into a
         // negative number.
         PutU32(b, d88::TrackEntry(20), 0x90000000u);
         return b;
       },
       "  disk 0 track 20: offset 0x90000000 lies beyond the disk (size "
       "5040)"},
      {"TrackIntoTheHeader",
       [] {
         Bytes b = OneTrack();
         // 100 is 0x64, inside the 688 bytes of header where no track can start, so the note
         // speaks of the header and not of the end of the disk.
         PutU32(b, d88::TrackEntry(20), 100);
         return b;
       },
       "  disk 0 track 20: offset 0x64 points into the disk header"},
      {"SizeFieldPastTheFile",
       [] {
         Bytes b = OneTrack();
         PutU32(b, d88::kDiskSizeField, 9000);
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
         // A size of 0 cannot even cover the track table, so the field is not used and the disk is
         // taken to run to the end of the file. All 5040 bytes count as the disk, and its track is
         // still listed.
         PutU32(b, d88::kDiskSizeField, 0);
         return b;
       },
       "  disk 0: the disk-size field says 0 bytes, short of its track "
       "table; the disk is taken to run to the end of the file (5040 bytes)"},
      {"HeaderOf672Bytes",
       [] {
         Bytes b = OneTrack();
         // Takes out the last 16 bytes of the track table, four entries of 4 bytes. The table
         // starts at byte 32, so byte 672 would be entry 160 (32 + 4 * 160), and entries 160 to
         // 163 now fall on the first sector's header. The disk size and the offset of track 8 must
         // be moved along, or the image would show other faults than the one meant.
         b.erase(b.begin() + 672, b.begin() + 688);
         PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
         PutU32(b, d88::TrackEntry(8), 672);
         return b;
       },
       "  disk 0: the first track starts at 0x2A0, so the header is 672 bytes "
       "long and track table entries 160 to 163 are sector bytes"},
      {"CountsDisagree",
       [] {
         Disk d;
         d.AddTrack(8);
         // Ten sectors remain, and one header claims 16 while the others go by the ten. The note
         // gives the lowest and the highest number claimed, then what was found by walking the
         // track.
         d.tracks[8].resize(10);
         d.At(8, 1).count = 16;
         return d.Build();
       },
       "  disk 0 track 8: the headers say 10 to 16 sectors, 10 found"},
      {"DeletedAndStatus",
       [] {
         Bytes b = OneTrack();
         // Offsets 7 and 8 of the first sector's 16-byte header, which begins at 688: the deleted
         // mark and the status. The expected text is a track line and not a note, and it names the
         // two marks of R1 after the run.
         b[688 + 7] = 0x10;
         b[688 + 8] = 0xB0;
         return b;
       },
       "  track   8  C4 H0  16 sectors  R1-16 N1  [R1 deleted data, data CRC "
       "error]"},
      {"NoSectorAtTheTrack",
       [] {
         Bytes b = OneTrack();
         // The offset equals the size of the file, so the track would start just where the bytes
         // end. That counts as lying past the end of the file, unlike the far larger offset above,
         // which is reported as beyond the disk.
         PutU32(b, d88::TrackEntry(9), static_cast<std::uint32_t>(b.size()));
         return b;
       },
       "  disk 0: the file ends at offset 5040: track 9 lies past it"},
      {"TooShortForADisk", [] { return Bytes(300, 1); },
       "  the file is shorter than a disk header (688 bytes)"},
  };
}

class InfoNotes : public testing::TestWithParam<NoteCase> {};

// A fault in the image is content to report, not a failure of the tool: the status stays 0, the
// error stream stays empty, and the plan is printed even for a file too short to hold a disk
// header. The same file is then read as JSON, where sentences and codes must agree one by one.
TEST_P(InfoNotes, NotesWhatLooksWrongAndStillListsTheRest) {
  TempDir dir;
  Listing l = Info(dir, GetParam().make());
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.err, "");
  EXPECT_TRUE(HasLine(l.result.out, GetParam().note)) << l.result.out;
  EXPECT_TRUE(HasLine(l.result.out, "cut plan, disk 0:")) << l.result.out;
  // The JSON gives each note a code, with the disk and track it names.
  nlohmann::json j =
      nlohmann::json::parse(RunInfo(dir, {"--json", l.path}).out);
  // Compares a list of sentences with the list of codes beside it, which must have the same length
  // and order. A disk of -1 stands for the notes of the file, where no index can be required. The
  // assertion on the sizes leaves just this lambda when it fails, but it keeps the loop from
  // indexing past the shorter list.
  auto check = [](const nlohmann::json& notes, const nlohmann::json& codes,
                  int disk) {
    ASSERT_EQ(codes.size(), notes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      EXPECT_FALSE(codes[i]["code"].get<std::string>().empty());
      if (disk >= 0 && codes[i].contains("disk")) {
        EXPECT_EQ(codes[i]["disk"], disk);
      }
      std::string text = notes[i];
      if (codes[i].contains("track")) {
        // dump() writes the number as digits, so the code's track can be looked for in the
        // sentence. A code without a track is not tested here, as its sentence need not name one.
        std::string track = codes[i]["track"].dump();
        EXPECT_NE(text.find("track " + track), std::string::npos) << text;
      }
    }
  };
  check(j["notes"], j["noteCodes"], -1);
  for (const nlohmann::json& d : j["disks"]) {
    check(d["notes"], d["noteCodes"], d["index"]);
  }
}

// The codes and their numbers, exactly, for a note of each kind of field.
TEST(Info, NoteCodesNameTheirNumbers) {
  Bytes b = d88test::FullDisk().Build();
  // 688 + 8 * 4352 + 2000 = 37504 bytes. Of the 2000 bytes of track 8, seven sectors of 272 take
  // 1904, and the eighth has its header and 80 bytes of data. It still counts as found, hence 8 of
  // 16, and tracks 9 to 79 are the 71 lost ones.
  b.resize(688 + 8 * 4352 + 2000);  // inside track 8
  TempDir dir;
  std::string path = dir / "cut.d88";
  ASSERT_TRUE(d88test::WriteBytes(path, b));
  nlohmann::json j = nlohmann::json::parse(RunInfo(dir, {"--json", path}).out);
  // Whole objects are compared, so a field added, renamed or dropped fails here as well as a wrong
  // number. The order of keys inside an object does not matter to the comparison, while the order
  // of the notes does.
  EXPECT_EQ(j["disks"][0]["noteCodes"],
            nlohmann::json::parse(
                R"([{"code":"sizeFieldPastEnd","disk":0,"sizeField":348848,)"
                R"("bytes":37504},{"code":"fileEnds","disk":0,"end":37504,)"
                R"("lost":71,"firstLost":9,"lastLost":79,"track":8,"c":4,)"
                R"("h":0,"found":8,"said":16}])"));
  Disk odd = d88test::FullDisk();
  // Two independent faults on neighbouring tracks: R2 of track 3 is cut to 100 bytes, and R5 of
  // track 4 is renumbered to a second R3. The missing R5 gets no note of its own, so exactly two
  // codes are expected.
  odd.At(3, 2).data.resize(100);
  odd.At(4, 5).r = 3;
  ASSERT_TRUE(d88test::WriteBytes(path, odd.Build()));
  nlohmann::json k = nlohmann::json::parse(RunInfo(dir, {"--json", path}).out);
  EXPECT_EQ(k["disks"][0]["noteCodes"],
            nlohmann::json::parse(
                R"([{"code":"oddSize","disk":0,"track":3,"c":1,"h":1,"r":2,)"
                R"("n":1,"bytes":100},{"code":"duplicate","disk":0,"track":4,)"
                R"("c":2,"h":0,"r":3,"n":1,"times":2}])"));
}

// The label becomes the last part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and needs the names to be unique, which a new case has to respect.
INSTANTIATE_TEST_SUITE_P(Images, InfoNotes, testing::ValuesIn(NoteCases()),
                         [](const auto& p) { return p.param.label; });

// Errors go to the error stream, leave the output empty and give status 1. Where the tool runs as
// a Windows program some texts are the system's own, so there the test checks the parts that do
// not depend on the language.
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
                             " [--map | --json] d88file\n       " +
                             D88INFO_PATH +
                             " d88file --sector C H R [--disk N] [--json]\n");
  }

  std::string missing = dir / "missing.d88";
  // The name is well formed but no file is there, so this is an error of opening and not of usage.
  // The message must carry the path as it was given.
  ToolResult open = RunInfo(dir, {missing});
  EXPECT_EQ(open.status, 1);
  EXPECT_EQ(open.out, "");
  if (d88test::ForWindows()) {
    // The system's own words, in the user's language, not the C runtime's.
    EXPECT_EQ(open.err.rfind("cannot open " + missing + ": ", 0), 0u);
    EXPECT_EQ(open.err.find("No such file"), std::string::npos) << open.err;
  } else {
    EXPECT_EQ(open.err,
              "cannot open " + missing + ": No such file or directory\n");
  }

  // An image in a pipe cannot be read by seeking.
  if (d88test::ForWindows()) return;
  // The image itself is a good one and reaches the tool through its standard input. Opening
  // succeeds there, so what is tested is the answer to a stream that has no positions. The options
  // hold a pointer to the image, which must live until the run is over.
  Bytes image = d88test::PlanDisk().Build();
  d88test::RunOptions piped;
  piped.input = &image;
  ToolResult pipe = RunInfo(dir, {"/dev/stdin"}, piped);
  EXPECT_EQ(pipe.status, 1);
  EXPECT_EQ(pipe.out, "");
  EXPECT_EQ(pipe.err, "cannot open /dev/stdin: not a seekable file\n");
}

// ---- The disk as it really is ----

// Lines of the listing that must be there, for images built to show one
// thing each.
struct ListingCase {
  const char* label;
  Bytes (*make)();
  std::vector<std::string> lines;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.label; }

// Forty consecutive entries whose sectors say C = entry and H = 0. The media byte is left at 2D, a
// double-sided kind, so the disk contradicts its media and must be listed by what the sectors say.
Bytes SingleSidedUnder2D() {
  Disk d;
  for (int t = 0; t < 40; ++t) d.AddTrack(t, t, 0, 16, 1);
  return d.Build();
}

// Tracks 8 and 9 of a disk, with whatever f does to them.
Bytes TwoTracks(void (*f)(Disk&)) {
  // The change is applied before Build, so offsets, sizes and default counts are worked out from
  // the changed sectors. It is passed as a function pointer, so a lambda given here cannot capture
  // anything.
  Disk d;
  d.AddTracks(8, 9);
  f(d);
  return d.Build();
}

// The cases run from odd but sound disks to files cut off in the middle. Where a case edits the
// Disk, the builder keeps the image consistent; where it edits the bytes afterwards, the case has
// to keep the offsets and sizes in step by itself.
std::vector<ListingCase> ListingCases() {
  return {
      {"SingleSidedUnder2D",
       SingleSidedUnder2D,
       {"  single-sided, 40 cylinders, 1 head, 16 sectors of 256 bytes",
        "  track   5  C5 H0  16 sectors  R1-16 N1",
        "  disk 0: media 2D is double-sided, but the sector IDs give one "
        "cylinder per track entry (single-sided)"}},
      {"HeadZeroIdsInFm",
       [] {
         Disk d;
         for (int t = 0; t < 70; ++t) {
           // C is the entry divided by two while H stays 0, so on odd entries the ID disagrees
           // with the side that the entry stands for. Two entries for each cylinder show it is a
           // double-sided disk: 70 entries make 35 cylinders, and track 1 is listed as C0 H1. N0
           // means 128 bytes.
           d.AddTrack(t, t / 2, 0, 16, 0);
           for (d88test::Sector& s : d.tracks[t]) s.density = 0x40;
         }
         return d.Build();
       },
       {"  double-sided, head 1 IDs with H0, 35 cylinders, 2 heads, 16 "
        "sectors of 128 bytes",
        "  track   1  C0 H1  16 sectors  R1-16 N0  [FM]", "notes: none"}},
      {"EveryMark",
       [] {
         Disk d;
         d.writeProtect = 0x10;
         d.AddTrack(8);
         // Statuses for R1 to R5 in turn. The first four have a name in the listing, and 0x30 has
         // none, so it is printed as a number. R6 and R7 then carry a mark from another header
         // field each, so all kinds share one track line.
         int statuses[] = {0xA0, 0xB0, 0xE0, 0xF0, 0x30};
         for (int r = 1; r <= 5; ++r) d.At(8, r).status = statuses[r - 1];
         d.At(8, 6).deleted = 0x10;
         d.At(8, 7).density = 0x40;
         return d.Build();
       },
       {"disk 0 at offset 0: name \"\", media 0x00 2D, size 5040, "
        "write-protected",
        "  track   8  C4 H0  16 sectors  R1-16 N1  [R1 ID CRC error; R2 data "
        "CRC error; R3 no address mark; R4 no data mark; R5 status 0x30; R6 "
        "deleted data; R7 FM]"}},
      {"HighDensityTracksUnder2D",
       [] {
         Disk d;
         // Even entries from 0 to 152, 77 of them, with C0 to C76. The media byte says 2D, which
         // fails twice: 77 cylinders are more than about 40, and 8 * 1024 = 8192 bytes in a track
         // are too many for that density.
         for (int t = 0; t < 154; t += 2) d.AddTrack(t, t / 2, 0, 8, 3);
         return d.Build();
       },
       {"  disk 0: media 2D holds about 40 cylinders, but the disk has 77",
        "  disk 0: media 2D, but its tracks of 8 sectors of 1024 bytes (8192 "
        "bytes) need a high-density (2HD) disk"}},
      // A single-sided 1DD disk of 90 cylinders, past what its drives step
      // to; tracks on head 1 of a 1D disk.
      {"Past1ddCylinders",
       [] {
         Disk d;
         d.mediaType = 0x40;
         // Every entry is a cylinder of its own, so 90 entries are 90 cylinders on one side. That
         // is above the figure of about 84 given for 1DD, yet the geometry line must still report
         // all of them.
         for (int t = 0; t < 90; ++t) d.AddTrack(t, t, 0, 16, 1);
         return d.Build();
       },
       {"  single-sided, 90 cylinders, 1 head, 16 sectors of 256 bytes",
        "  disk 0: media 1DD holds about 84 cylinders, but the disk has 90"}},
      {"HeadOneOn1d",
       [] {
         Disk d = d88test::FullDisk();
         d.mediaType = 0x30;
         return d.Build();
       },
       {"  disk 0: media 1D is single-sided, but the disk has tracks on head "
        "1"}},
      // A known converter fault: 0x1000 for 16. The listing stops where
      // track 9 starts.
      {"ByteSwappedCount",
       [] {
         return TwoTracks([](Disk& d) {
           // 16 is 0x0010, and with its two bytes exchanged 0x1000, which read as it stands would
           // be 4096 sectors. The track must be listed with its 16 sectors and not run on into the
           // sectors of track 9.
           for (d88test::Sector& s : d.tracks[8]) s.count = 0x1000;
         });
       },
       {"  track   8  C4 H0  16 sectors  R1-16 N1",
        "  disk 0 track 8: the sector count is stored byte-swapped: 0x1000 "
        "for 16"}},
      {"CountRunsIntoTheNextTrack",
       [] {
         return TwoTracks([](Disk& d) {
           // The headers claim 20 sectors, but after 16 the next offset in the table is reached.
           // The start of track 9 limits the walk, so its sectors are not taken for sectors 17 to
           // 20 of track 8.
           for (d88test::Sector& s : d.tracks[8]) s.count = 20;
         });
       },
       {"  track   8  C4 H0  16 sectors  R1-16 N1",
        "  disk 0 track 8: the headers say 20 sectors, but track 9 starts "
        "after 16"}},
      {"SmallerCountMidTrack",
       [] {
         return TwoTracks([](Disk& d) {
           // Counts that shrink in the middle of a track, one of them to 0, must not end the walk
           // early. All 16 sectors are listed, and the note gives the span of the claims, 0 to 16.
           d.At(8, 9).count = 8;
           d.At(8, 12).count = 0;
         });
       },
       {"  track   8  C4 H0  16 sectors  R1-16 N1",
        "  disk 0 track 8: the headers say 0 to 16 sectors, 16 found"}},
      {"DuplicateIds",
       [] { return TwoTracks([](Disk& d) { d.At(8, 5).r = 3; }); },
       {"  track   8  C4 H0  16 sectors  R1-4 N1, R3 N1, R6-16 N1",
        "  disk 0 track 8: C4 H0 R3 N1 is there 2 times; d88cut reads the "
        "first"}},
      {"AllZeroHeader",
       [] {
         Bytes b = TwoTracks([](Disk&) {});
         // Appends one header of 16 zero bytes and points entry 10 at it. Two tracks end at 688 +
         // 2 * 4352 = 9392, which is the 0x24B0 of the note. The entry is set after the insertion,
         // from the new size less 16, and the disk size last, so that the header lies inside the
         // disk.
         b.insert(b.end(), 16, 0);
         PutU32(b, d88::TrackEntry(10),
                static_cast<std::uint32_t>(b.size() - 16));
         PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       {"  track  10  C5 H0   0 sectors  (an all-zero header)",
        "  disk 0 track 10: an all-zero sector header at offset 0x24B0; the "
        "track holds no sector"}},
      {"ZeroByteSector",
       [] {
         Disk d = d88test::PlanDisk();
         // The header of the sector stays while its data is empty. MUS07 consists of this one
         // sector, so the plan says that it holds no data, which differs from a sector that is not
         // found.
         d.At(56, 16).data.clear();
         return d.Build();
       },
       {"  MUS07  track 56 C28 H0 R16 N1, 256 bytes: C28 H0 R16 N1 on track "
        "56 holds no data; not cut",
        "  disk 0 track 56: C28 H0 R16 N1 holds 0 bytes, not 256"}},
      // A file cut 100 bytes into the data of track 8's R5: one note for
      // what is lost, and the plan says where the file ends.
      {"TruncatedInsideARun",
       [] {
         Bytes b = d88test::PlanDisk().Build();
         // Track 8 keeps four whole sectors, then the header of R5 and 100 of its bytes: 688 + 4 *
         // 272 + 16 + 100 = 1892. The listing counts R5 because its header is there, but the run
         // takes only whole sectors and stops after 4 * 256 = 1024 bytes.
         b.resize(688 + 4 * 272 + 16 + 100);
         return b;
       },
       {"  track   8  C4 H0   5 sectors  R1-5 N1",
        "  tracks 9-13 (C4 H1 - C6 H1): past the end of the file",
        "  tracks 53-56 (C26 H1 - C28 H0): past the end of the file",
        "  PROG   track 8 C4 H0 R1 N1, 24576 bytes: stops after 1024 bytes, "
        "the file ends inside C4 H0 R5 N1 on track 8; the rest is written as "
        "zeros",
        "  disk 0: the disk-size field says 44208 bytes, but the file ends "
        "1892 bytes after the disk's start",
        "  disk 0: the file ends at offset 1892, inside track 8 (C4 H0), "
        "which holds 5 of the 16 sectors its headers give; tracks 9-13, 53-56 "
        "lie past it"}},
      {"MarksOfTheSectorsARunReads",
       [] {
         Disk d = d88test::PlanDisk();
         // A mark belongs to the files whose run reads the sector. MUS01 begins at R12 of track
         // 53, so it reports the deleted mark; PROG reads track 8 and reports the two statuses.
         // All of them still count as whole, since the data is there, and status 0x44 has no name
         // and is given as a number.
         d.At(53, 12).deleted = 0x10;
         d.At(8, 2).status = 0xB0;
         d.At(8, 3).status = 0x44;
         return d.Build();
       },
       {"  MUS01  track 53 C26 H1 R12 N1, 1280 bytes: whole (read as they "
        "are: track 53 R12 deleted data)",
        "  PROG   track 8 C4 H0 R1 N1, 24576 bytes: whole (read as they are: "
        "track 8 R2 data CRC error, track 8 R3 status 0x44)"}},
      {"TruncatedInsideTheFirstSector",
       [] {
         Bytes b = d88test::PlanDisk().Build();
         // The header of R1 survives with 10 bytes of its data. PROG fails at its very first
         // sector, so the line says "not cut", where a later failure would give the number of
         // bytes reached.
         b.resize(688 + 16 + 10);
         return b;
       },
       {"  PROG   track 8 C4 H0 R1 N1, 24576 bytes: the file ends inside C4 "
        "H0 R1 N1 on track 8; not cut"}},
  };
}

class InfoListing : public testing::TestWithParam<ListingCase> {};

// Runs each image once and looks for each expected line, printing the line and the whole listing
// when it is missing. Odd disks count as readable here: status 0 and nothing on the error stream
// are required of every case.
TEST_P(InfoListing, ShowsTheDiskAsItIs) {
  TempDir dir;
  Listing l = Info(dir, GetParam().make());
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.err, "");
  for (const std::string& line : GetParam().lines) {
    EXPECT_TRUE(HasLine(l.result.out, line)) << line << "\n" << l.result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, InfoListing, testing::ValuesIn(ListingCases()),
                         [](const auto& p) { return p.param.label; });

TEST(Info, OneNoteForATruncatedFile) {
  Bytes b = d88test::FullDisk().Build();
  b.resize(688 + 8 * 4352 + 2000);  // inside track 8
  TempDir dir;
  Listing l = Info(dir, b);
  const std::string& out = l.result.out;
  std::size_t notes = out.find("\nnotes:\n");
  // A fatal check, because the position is used right after it to cut the text. The notes are
  // compared to the end of the output, so an extra note for any of the lost tracks would be
  // caught.
  ASSERT_NE(notes, std::string::npos) << out;
  // The disk-size note and the one naming what is lost; no line per track.
  EXPECT_EQ(out.substr(notes),
            "\nnotes:\n"
            "  disk 0: the disk-size field says 348848 bytes, but the file "
            "ends 37504 bytes after the disk's start\n"
            "  disk 0: the file ends at offset 37504, inside track 8 (C4 H0), "
            "which holds 8 of the 16 sectors its headers give; tracks 9-79 lie "
            "past it\n");
  // The listing describes the disk the table does, and gives the lost
  // tracks one line.
  EXPECT_TRUE(HasLine(out,
                      "  double-sided, 40 cylinders, 2 heads, 16 sectors "
                      "of 256 bytes"))
      << out;
  EXPECT_TRUE(HasLine(out, "  track   8  C4 H0   8 sectors  R1-8 N1")) << out;
  EXPECT_TRUE(
      HasLine(out, "  tracks 9-79 (C4 H1 - C39 H1): past the end of the file"))
      << out;
  // The lost tracks share one line that names the first and the last of them. C5 H0 lies between
  // those, so finding it would mean that they are listed singly.
  EXPECT_EQ(out.find("C5 H0"), std::string::npos) << out;
  // Cut just where track 9 begins: track 9 is lost with the rest.
  Bytes exact = d88test::FullDisk().Build();
  // 688 + 9 * 4352 is the first byte of track 9, so here track 8 is complete and no sector is cut.
  // The offset of track 9 equals the file size, the edge at which a track counts as lost and not
  // as an empty one.
  exact.resize(688 + 9 * 4352);
  Listing e = Info(dir, exact, "exact.d88");
  EXPECT_TRUE(HasLine(
      e.result.out, "  tracks 9-79 (C4 H1 - C39 H1): past the end of the file"))
      << e.result.out;
  // On the map the sectors the end of the file took are lost, not missing.
  ToolResult map = RunInfo(dir, {"--map", l.path});
  // Cylinder 4 is tracks 8 and 9. On head 0 the eight sectors whose headers survived are dots, and
  // the rest of the row and all of head 1 are lost. Geometry taken from the table alone would not
  // fill these rows, as the headers are gone.
  EXPECT_TRUE(HasLine(map.out, "  C  4  ........~~~~~~~~  ~~~~~~~~~~~~~~~~"))
      << map.out;
  EXPECT_TRUE(HasLine(map.out, "  C 39  ~~~~~~~~~~~~~~~~  ~~~~~~~~~~~~~~~~"))
      << map.out;
}

// A sector with two marks shows the graver: an error status over deleted
// data, deleted data over short data, short data over a foreign ID. The
// JSON keeps each field as stored.
TEST(Info, MapShowsTheGraverOfTwoMarks) {
  Disk d;
  d.name = "TWO";
  d.AddTrack(0);
  // The numbers run so that the map row can be read off in order: R1 to R5 give C, E, D, S and F.
  // R6 is single density, which the map has no letter for, so it stays a dot and appears in the
  // JSON alone.
  d.At(0, 1).status = 0xB0;  // CRC error and deleted
  d.At(0, 1).deleted = 0x10;
  d.At(0, 2).status = 0xE0;  // other error and deleted
  d.At(0, 2).deleted = 0x10;
  d.At(0, 3).deleted = 0x10;  // deleted and short
  d.At(0, 3).data.resize(100);
  d.At(0, 4).data.resize(100);  // short and foreign
  d.At(0, 4).c = 7;
  d.At(0, 5).c = 7;  // foreign alone
  d.At(0, 6).density = 0x40;
  TempDir dir;
  std::string path = dir / "two.d88";
  ASSERT_TRUE(d88test::WriteBytes(path, d.Build()));
  ToolResult map = RunInfo(dir, {"--map", path});
  EXPECT_TRUE(HasLine(map.out, "  C  0  CEDSF...........")) << map.out;
  ToolResult json = RunInfo(dir, {"--json", path});
  nlohmann::json j = nlohmann::json::parse(json.out);
  const nlohmann::json& sectors = j["disks"][0]["tracks"][0]["sectors"];
  EXPECT_EQ(sectors[0]["status"], 0xB0);
  EXPECT_EQ(sectors[0]["deleted"], true);
  EXPECT_EQ(sectors[3]["c"], 7);
  EXPECT_EQ(sectors[3]["dataSize"], 100);
  EXPECT_EQ(sectors[5]["density"], 0x40);
  EXPECT_EQ(sectors[5]["fm"], true);
  EXPECT_EQ(sectors[4]["density"], 0);
  EXPECT_EQ(sectors[4]["fm"], false);
}

// What a listing keeps is bounded exactly: 16 runs on a track's line, 32
// sectors of a track, 40 notes of a disk; past each bound the rest is
// counted, in the text and in the JSON.
TEST(Info, KeepsExactlyWhatItsBoundsAllow) {
  // Run once exactly at the three bounds and once with one item more. The first pass shows that
  // nothing is dropped too early, the second that the surplus is counted as 1 and not merely cut
  // off.
  for (int extra : {0, 1}) {
    Disk d = d88test::FullDisk();
    // Track 0: 16 + extra single sectors, each a run of its own.
    d.tracks[0].clear();
    for (int i = 0; i < 16 + extra; ++i) {
      // Steps of two keep neighbours from joining: R1, R3, R5 and so on up to R31 are 16 runs, and
      // the extra pass adds R33. Consecutive numbers would fold into one run such as R1-16 and
      // never reach the bound.
      d.tracks[0].push_back(
          d88test::Sector{0, 0, 1 + 2 * i, 1, SectorData(0, 1 + 2 * i)});
    }
    // Track 2: 32 + extra sectors.
    for (int r = 17; r <= 32 + extra; ++r) {
      d.tracks[2].push_back(d88test::Sector{1, 0, r, 1, SectorData(2, r)});
    }
    // Two notes for the numbers of tracks 0 and 2 outside the run, and one
    // for each of 38 + extra tracks whose counts disagree.
    for (int t = 42 - extra; t < 80; ++t) d.At(t, 1).count = 15;
    TempDir dir;
    Listing l = Info(dir, d.Build());
    const std::string& out = l.result.out;
    std::string runs;
    for (int i = 0; i < 16; ++i) {
      runs += (i == 0 ? "R" : ", R") + std::to_string(1 + 2 * i) + " N1";
    }
    EXPECT_TRUE(HasLine(out, "  track   0  C0 H0  " +
                                 std::to_string(16 + extra) + " sectors  " +
                                 runs + (extra ? ", ... and 1 more" : "")))
        << out;
    EXPECT_EQ(out.find("more notes, not shown") != std::string::npos,
              extra == 1)
        << out;
    if (extra) {
      EXPECT_TRUE(HasLine(out, "  ... and 1 more notes, not shown")) << out;
    }
    // The same file again as JSON, where the bounds appear as the lengths of the arrays and the
    // surplus in fields of its own. The found count still gives all the sectors, 33 in the second
    // pass, although 32 are listed.
    ToolResult json = RunInfo(dir, {"--json", l.path});
    nlohmann::json j = nlohmann::json::parse(json.out);
    const nlohmann::json& disk = j["disks"][0];
    EXPECT_EQ(disk["notes"].size(), 40u);
    EXPECT_EQ(disk["notesOmitted"], extra);
    const nlohmann::json& track2 = disk["tracks"][2];
    EXPECT_EQ(track2["found"], 32 + extra);
    EXPECT_EQ(track2["sectors"].size(), 32u);
    EXPECT_EQ(track2["sectorsOmitted"], extra);
  }
}

// The run of sector numbers is the one most tracks use: neither one stray
// sector nor a majority of tracks short of their last sector moves it, and
// what lies outside it is named.
TEST(Info, TheRunMostTracksUseDecides) {
  TempDir dir;
  Disk stray = d88test::FullDisk();
  // Renumbers R16 to R0, so that track alone runs from 0 to 15. The other 79 tracks keep R1-16 as
  // the run, and R0 is the sector to be named as lying outside.
  stray.At(5, 16).r = 0;
  Listing l = Info(dir, stray.Build());
  EXPECT_TRUE(HasLine(l.result.out,
                      "  double-sided, 40 cylinders, 2 heads, "
                      "16 sectors of 256 bytes"))
      << l.result.out;
  EXPECT_TRUE(HasLine(l.result.out,
                      "  disk 0 track 5: C2 H1 R0 N1 lies outside R1-16, the "
                      "run of sector numbers most tracks use"))
      << l.result.out;
  ToolResult map = RunInfo(dir, {"--map", l.path});
  EXPECT_EQ(
      map.out.find("disk 0 \"FULL 2D\": double-sided, 40 cylinders, 2 heads, "
                   "sectors R1-16\n"),
      0u)
      << map.out;

  Disk worn = d88test::FullDisk();
  // Tracks 0 to 49 lose R16, so 50 of the 80 tracks end at R15 and 30 still reach R16. The
  // expected run is R1-16 all the same, which a plain majority over whole runs would not give.
  for (int t = 0; t < 50; ++t) worn.tracks[t].pop_back();  // R16
  // Two strays on one track give a single note: R40 is named and R41 is counted in "1 more".
  worn.At(60, 3).r = 40;
  worn.At(60, 4).r = 41;
  Listing w = Info(dir, worn.Build(), "worn.d88");
  EXPECT_TRUE(HasLine(w.result.out,
                      "  double-sided, 40 cylinders, 2 heads, "
                      "16 sectors of 256 bytes"))
      << w.result.out;
  EXPECT_TRUE(HasLine(w.result.out,
                      "  disk 0 track 60: C30 H0 R40 N1 lies outside R1-16, "
                      "the run of sector numbers most tracks use, and 1 more "
                      "sectors do"))
      << w.result.out;
}

// Sides as the sectors show them; entries that share an offset are one
// track; a path with control bytes stays on one line, in the text and the
// JSON alike.
TEST(Info, SidesTracksAndOddPaths) {
  TempDir dir;
  Disk even;
  // Entries 0, 2, 4 and so on up to 78, 40 tracks, each with the cylinder of half its entry. The
  // odd entries are empty, so this is one side stored at double spacing, unlike a single-sided
  // disk on consecutive entries.
  for (int t = 0; t < 80; t += 2) even.AddTrack(t);
  EXPECT_TRUE(HasLine(Info(dir, even.Build()).result.out,
                      "  single-sided, on the even track entries, 40 "
                      "cylinders, 1 head, 16 sectors of 256 bytes"));
  Disk one;
  one.AddTrack(0);
  Bytes shared = one.Build();
  // Entry 2 gets the same offset as entry 0, whose track begins right behind the header at 688.
  // Counted twice it would make two cylinders, so the geometry must say one, and the JSON one
  // track.
  PutU32(shared, d88::TrackEntry(2), 688);
  Listing l = Info(dir, shared);
  EXPECT_TRUE(HasLine(l.result.out,
                      "  single-sided, 1 cylinder, 1 head, 16 sectors of 256 "
                      "bytes"))
      << l.result.out;
  // No Windows name holds a line feed or an escape.
  if (d88test::ForWindows()) return;
  std::string odd = "line\nbreak\x1b[31m.d88";
  l = Info(dir, shared, odd);
  // In the text a line feed and an escape byte become \x0A and \x1B, so the first line remains one
  // line and a terminal gets no control sequence. The JSON uses its own escapes and gives back the
  // exact path when parsed, with no raw escape byte in the output.
  EXPECT_EQ(l.result.out.find(dir / "line\\x0Abreak\\x1B[31m.d88: 5040 bytes, "
                                    "1 disk\n"),
            0u)
      << l.result.out;
  ToolResult json = RunInfo(dir, {"--json", l.path});
  ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["file"], l.path);
  EXPECT_EQ(j["disks"][0]["geometry"]["tracks"], 1);
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  // Error messages follow the same rule as the listing: the line feed in the name is shown as an
  // escape, so the message is one line.
  ToolResult missing = RunInfo(dir, {dir / "no\nsuch.d88"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cannot open " + (dir / "no\\x0Asuch.d88") +
                             ": No such file or directory\n");
}

// ---- Output in proportion to the image ----

// Crafted images, each about 1 MiB, that cost a listing without bounds
// hundreds of megabytes.
struct FloodCase {
  const char* label;
  Bytes (*make)();
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.label; }

// 16-byte headers of 0 bytes of data from offset 688 to size, each saying
// its track holds 65535 sectors, with IDs that never repeat in a row.
Bytes Flood(std::size_t size, std::uint32_t diskSize) {
  // For 1 MiB this makes (1048576 - 688) / 16 = 65493 headers. The fields are filled from the
  // counter: changing IDs keep sectors from folding into runs, the size code goes through 0 to 2,
  // and every fifth sector has an error status. The data length stays 0, so the next header
  // follows at once.
  Bytes b(size, 0);
  for (std::size_t at = 688, k = 0; at + 16 <= size; at += 16, ++k) {
    b[at] = static_cast<std::uint8_t>(k);
    b[at + 1] = static_cast<std::uint8_t>(k >> 8);
    b[at + 2] = static_cast<std::uint8_t>(k * 7);
    b[at + 3] = static_cast<std::uint8_t>(k % 3);
    PutU16(b, at + 4, 0xFFFF);
    b[at + 8] = static_cast<std::uint8_t>(k % 5 == 0 ? 0xB0 : 0);
  }
  PutU32(b, d88::kDiskSizeField, diskSize);
  return b;
}

std::vector<FloodCase> FloodCases() {
  return {
      {"EveryTrackAtOneOffset",
       [] {
         Bytes b = Flood(1 << 20, 1 << 20);
         // All 164 entries start at the first header, so each track could claim all 65493 headers.
         // Listing every one of them for every track would mean more than ten million sectors from
         // one file of 1 MiB.
         for (std::uint32_t t = 0; t < 164; ++t)
           PutU32(b, d88::TrackEntry(t), 688);
         return b;
       }},
      {"TracksSpreadOverTheFlood",
       [] {
         Bytes b = Flood(1 << 20, 1 << 20);
         for (std::uint32_t t = 0; t < 164; ++t) {
           // 6384 is 399 * 16, so each offset falls exactly on a header and the tracks divide the
           // flood among them. The last starts at 688 + 163 * 6384 = 1041280, still inside the
           // 1048576 bytes.
           PutU32(b, d88::TrackEntry(t), 688 + 6384 * t);
         }
         return b;
       }},
      {"SixtyFourDisks",
       [] {
         Bytes b;
         for (int disk = 0; disk < 64; ++disk) {
           // 64 disks of 16384 bytes give 1 MiB again. Each has its own table with tracks one
           // header apart, so the limits that apply to a disk are tested against a file that
           // multiplies disks.
           Bytes one = Flood(16384, 16384);
           for (std::uint32_t t = 0; t < 164; ++t) {
             PutU32(one, d88::TrackEntry(t), 688 + 16 * t);
           }
           b.insert(b.end(), one.begin(), one.end());
         }
         return b;
       }},
  };
}

class InfoFlood : public testing::TestWithParam<FloodCase> {};

// The three views are run on the same file, and each must finish normally within its limits. The
// status is 0 in all of them: output is shortened and counted, not refused.
TEST_P(InfoFlood, OutputAndMemoryStayBounded) {
  TempDir dir;
  std::string path = dir / "flood.d88";
  ASSERT_TRUE(d88test::WriteBytes(path, GetParam().make()));
  // Text and map under 1 MB; JSON, which gives every header it keeps
  // field by field, a few times the image.
  for (const char* view : {"--json", "--map", "--"}) {
    // "--" ends the options, so this pass gives the plain listing while the argument list keeps
    // its shape.
    ToolResult r = RunInfo(dir, {view, path});
    EXPECT_EQ(r.status, 0) << view;
    bool json = std::string(view) == "--json";
    EXPECT_LT(r.out.size(), json ? 4u << 20 : 1000000u) << view;
    // Memory as the tool itself uses it: not under valgrind or wine, nor
    // with AddressSanitizer's shadow memory.
#ifndef __SANITIZE_ADDRESS__
    if (d88test::Env("D88CUT_RUNNER").empty()) {
      // The peak in KiB, so the limit is 64 MiB for an image of about 1 MiB. Keeping a record for
      // every claimed sector would go far beyond it.
      EXPECT_LT(r.maxRssKb, 64 * 1024) << view;
    }
#endif
    if (json) {
      ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out.substr(0, 2000);
      // Forty notes a disk are kept, the rest counted.
      nlohmann::json j = nlohmann::json::parse(r.out);
      std::size_t most = 0;
      for (const nlohmann::json& disk : j["disks"]) {
        // The largest number of notes on any disk. After the loop it must be 40, which shows that
        // the bound was reached and that the check for omitted notes was not passed by disks with
        // few notes alone.
        most = std::max(most, disk["notes"].size());
        if (disk["notes"].size() < 40) {
          EXPECT_EQ(disk["notesOmitted"], 0);
        }
        for (const nlohmann::json& track : disk["tracks"]) {
          if (track.contains("sectors")) {
            EXPECT_LE(track["sectors"].size(), 32u);
          }
        }
      }
      EXPECT_EQ(most, 40u);
    }
  }
  // A last run without any option, to see that the text says that it was shortened, both for the
  // notes and for the runs on a track's line.
  ToolResult text = RunInfo(dir, {path});
  EXPECT_NE(text.out.find("more notes, not shown\n"), std::string::npos);
  EXPECT_NE(text.out.find(", ... and "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Images, InfoFlood, testing::ValuesIn(FloodCases()),
                         [](const auto& p) { return p.param.label; });

// ---- The two views ----

TEST(Info, MapShowsEachSectorOfEachHead) {
  Disk d;
  d.name = "MAP";
  // Track 2 is left out and there is no track 5, so cylinder 1 has a blank head 0 and cylinder 2
  // ends after head 0. The map must tell an absent track from a missing sector.
  d.AddTracks(0, 1).AddTrack(3).AddTrack(4);
  d.At(1, 3).deleted = 0x10;
  d.At(1, 5).status = 0xB0;
  d.At(1, 6).status = 0xA0;
  // Element 6 is R7, as the numbers begin at 1. At goes by the sector number, so At(1, 9) below
  // still means R9 after the removal. R7 then shows as a dash in the seventh column.
  d.tracks[1].erase(d.tracks[1].begin() + 6);  // R7
  d.At(1, 9).c = 9;
  d.At(1, 11).data.resize(128);
  d.At(1, 13).status = 0xE0;
  // A 17th sector, beyond the run R1-16. It has no column of its own and is shown as a plus behind
  // the row.
  d.tracks[3].push_back(d88test::Sector{1, 1, 17, 1, SectorData(3, 17)});
  TempDir dir;
  std::string path = dir / "map.d88";
  ASSERT_TRUE(d88test::WriteBytes(path, d.Build()));
  ToolResult r = RunInfo(dir, {"--map", path});
  EXPECT_EQ(r.status, 0);
  // The row for track 1 reads by columns: D at 3, C at 5 and 6 for a data and an ID CRC error, a
  // dash at 7, F at 9, S at 11 and E at 13. Lines end without trailing blanks.
  EXPECT_EQ(r.out,
            "disk 0 \"MAP\": double-sided, 3 cylinders, 2 heads, sectors "
            "R1-16\n"
            "        head 0            head 1\n"
            "  C  0  ................  ..D.CC-.F.S.E...\n"
            "  C  1                    ................+\n"
            "  C  2  ................\n"
            "legend: . sector  D deleted data  C CRC error  E other error "
            "status\n"
            "        - missing from the track's run  F foreign ID  S short "
            "data\n"
            "        + more sectors than the run  (blank) no track  ~ past the "
            "end of the file\n"
            "        ? track offset outside the disk\n");
}

// One disk with a control byte in its name, a sector with an error and a run that stops short, so
// that names, sectors and the plan all have something to show. The later parts write other images
// to the same path.
TEST(Info, JsonHoldsTheSameFacts) {
  Disk d = d88test::PlanDisk();
  d.name = "\x83Q\x81[\x83\x80\x01";
  d.At(8, 2).status = 0xB0;
  d.tracks[53].pop_back();
  TempDir dir;
  std::string path = dir / "facts.d88";
  ASSERT_TRUE(d88test::WriteBytes(path, d.Build()));
  ToolResult r = RunInfo(dir, {"--json", path});
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["format"], 1);
  EXPECT_EQ(j["file"], path);
  const nlohmann::json& disk = j["disks"][0];
  EXPECT_EQ(disk["name"], "ゲーム\\x01");
  // The raw field has 17 numbers: the seven bytes of the name, then zeros. The text beside it
  // cannot be turned back into bytes with certainty, so a reader needing the stored name takes
  // this one.
  EXPECT_EQ(disk["nameBytes"],
            (std::vector<int>{0x83, 'Q', 0x81, '[', 0x83, 0x80, 1, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(disk["mediaName"], "2D");
  EXPECT_EQ(disk["geometry"]["layout"], "double-sided");
  const nlohmann::json& track = disk["tracks"][0];
  EXPECT_EQ(track["index"], 8);
  EXPECT_EQ(track["found"], 16);
  // Index 1 is the second sector on the track, R2. Its offset is that of its header: 688 for the
  // disk header plus one sector of 16 + 256 bytes.
  const nlohmann::json& sector = track["sectors"][1];
  EXPECT_EQ(sector["r"], 2);
  EXPECT_EQ(sector["status"], 0xB0);
  EXPECT_EQ(sector["statusName"], "data CRC error");
  EXPECT_EQ(sector["dataSize"], 256);
  EXPECT_EQ(sector["offset"], 688 + 272 + 0);
  EXPECT_EQ(j["plan"][0]["file"], "PROG");
  EXPECT_EQ(j["plan"][0]["result"], "whole");
  // The plan keeps the order PROG, MUS00, MUS01 and so on, so index 2 is MUS01. It lacks R16 and
  // has read 4 * 256 = 1024 bytes.
  EXPECT_EQ(j["plan"][2]["result"], "short");
  EXPECT_EQ(j["plan"][2]["read"], 1024);
  EXPECT_TRUE(j["plan"][0]["why"].is_null());
  EXPECT_TRUE(j["plan"][0]["reason"].is_null());
  EXPECT_TRUE(j["disks"][0]["notes"].is_array());
  // The reasons and marks as codes and numbers, beside their sentences.
  EXPECT_EQ(j["plan"][2]["why"], "C26 H1 R16 N1 not found on track 53");
  EXPECT_EQ(j["plan"][2]["reason"],
            nlohmann::json::parse(R"({"code":"notFound","track":53,"c":26,)"
                                  R"("h":1,"r":16,"n":1,"bytes":0})"));
  EXPECT_EQ(j["plan"][0]["marks"],
            nlohmann::json::parse(R"(["track 8 R2 data CRC error"])"));
  const nlohmann::json& marked = j["plan"][0]["markedSectors"];
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0]["track"], 8);
  EXPECT_EQ(marked[0]["sector"]["r"], 2);
  EXPECT_EQ(marked[0]["sector"]["status"], 0xB0);
  // Each code as it comes: a track past the end, a short sector, no data.
  const struct {
    void (*change)(Bytes&);
    const char* code;
    int track, r, bytes;
  } cases[] = {
      {[](Bytes& b) { b.resize(688 + 5 * 4352); }, "trackPastEnd", 13, 1, 0},
      {[](Bytes& b) { PutU32(b, d88::TrackEntry(53), 0); }, "trackAbsent", 53,
       1, 0},
      {[](Bytes& b) { PutU32(b, d88::TrackEntry(54), 0x7FFFFFF0); },
       "trackUnreadable", 54, 1, 0},
  };
  for (const auto& c : cases) {
    Bytes b = d88test::PlanDisk().Build();
    c.change(b);
    ASSERT_TRUE(d88test::WriteBytes(path, b));
    nlohmann::json k =
        nlohmann::json::parse(RunInfo(dir, {"--json", path}).out);
    bool seen = false;
    for (const nlohmann::json& p : k["plan"]) {
      // Only the first entry with the code is compared. Others may share it at another sector:
      // without track 53 both MUS00 and MUS01 fail, the first at R1 and the second at R12.
      if (!seen && !p["reason"].is_null() && p["reason"]["code"] == c.code) {
        seen = true;
        EXPECT_EQ(p["reason"]["track"], c.track) << c.code;
        EXPECT_EQ(p["reason"]["r"], c.r) << c.code;
        EXPECT_EQ(p["reason"]["bytes"], c.bytes) << c.code;
      }
    }
    // Without this check a code that never came up would leave the loop with nothing compared, and
    // the case would pass.
    EXPECT_TRUE(seen) << c.code;
  }
  Disk small = d88test::PlanDisk();
  small.At(56, 16).data.resize(100);
  ASSERT_TRUE(d88test::WriteBytes(path, small.Build()));
  nlohmann::json k = nlohmann::json::parse(RunInfo(dir, {"--json", path}).out);
  // Index 8 is MUS07, the last of the plan, whose single sector now holds 100 bytes. The reason
  // gives the bytes that are there, not the 256 wanted.
  EXPECT_EQ(k["plan"][8]["reason"]["code"], "shortData");
  EXPECT_EQ(k["plan"][8]["reason"]["bytes"], 100);
}

TEST(Info, JsonIsValidForAnyNameAndPath) {
  if (d88test::ForWindows())
    GTEST_SKIP() << "a name of bytes that are not UTF-8";
  Disk d;
  // A quote, a backslash, a control byte and two bytes that form no character. In the disk name
  // each is written as a visible escape, so the parsed text has the backslashes in it.
  d.name = "\"\\\x7F\xFF\x83";
  d.AddTrack(0);
  TempDir dir;
  std::string path = dir / "\xFF\\\".d88";
  ASSERT_TRUE(d88test::WriteBytes(path, d.Build()));
  ToolResult r = RunInfo(dir, {"--json", path});
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
  nlohmann::json j = nlohmann::json::parse(r.out);
  // JSON text must be UTF-8, so the byte 0xFF of the path is replaced by U+FFFD (EF BF BD), while
  // the backslash and the quote come back unchanged. Such a path can no longer be used to open the
  // file.
  EXPECT_EQ(j["file"], dir / "\xEF\xBF\xBD\\\".d88");
  EXPECT_EQ(j["disks"][0]["name"], "\\x22\\x5C\\x7F\\xFF\\x83");
}

// ---- Conventions ----

TEST(Info, HelpVersionAndUnknownOptions) {
  TempDir dir;
  // Help that was asked for is a result: it goes to the output with status 0. The same usage text
  // after a wrong call goes to the error stream with status 1.
  ToolResult help = RunInfo(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--json"), std::string::npos) << help.out;

  ToolResult version = RunInfo(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "d88info " D88CUT_VERSION "\n");

  // Four ways to be wrong: an unknown long option, an unknown short one, two files, and a view
  // without a file. The names need not exist, since the arguments are refused before any file
  // matters.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frobnicate", "x.d88"},
        {"-m", "x.d88"},
        {"a.d88", "b.d88"},
        {"--json"}}) {
    ToolResult r = RunInfo(dir, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("Usage: "), std::string::npos) << r.err;
  }

  // After "--" a name may start with a dash.
  ASSERT_TRUE(
      d88test::WriteBytes(dir / "-odd.d88", d88test::PlanDisk().Build()));
  // The file is named without its directory, as a path with one would not begin with a dash. This
  // works because the tool runs inside dir.
  ToolResult odd = RunInfo(dir, {"--", "-odd.d88"});
  EXPECT_EQ(odd.status, 0) << odd.err;
}

// ---- Real disks ----

struct RealCase {
  const char* file;
  std::vector<std::string> lines;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.file; }

// The truncated image ends at 344768 = 688 + 79 * 4352 + 272, so track 79 keeps exactly one whole
// sector, which the listing counts as "1 sector" in the singular.
std::vector<RealCase> RealCases() {
  return {
      {"HuBASIC_Format_2D.d88",
       {"disk 0 at offset 0: name \"by_github_ORYZAPA\", media 0x00 2D, size "
        "348848",
        "  double-sided, 40 cylinders, 2 heads, 16 sectors of 256 bytes",
        "  MUS07  track 56 C28 H0 R16 N1, 256 bytes: whole"}},
      {"SOS_TEST.d88",
       {"  track  79  C39 H1  16 sectors  R1-16 N1", "notes: none"}},
      {"Legacy89DiskKit_test_truncated.d88",
       {"  track  79  C39 H1   1 sector  R1 N1",
        "  disk 0: the file ends at offset 344768, inside track 79 (C39 H1), "
        "which holds 1 of the 16 sectors its headers give"}},
      {"x1t_crtcv_2d.d88",
       {"  track   0  C0 H0  16 sectors  R1-16 N1",
        "  PROG   track 8 C4 H0 R1 N1, 24576 bytes: track 8 is absent; not "
        "cut"}},
      {"x1t_crtcv_2hd.d88",
       {"  single-sided, 1 cylinder, 1 head, 26 sectors of 256 bytes",
        "  track   0  C0 H0  26 sectors  R1-26 N1"}},
      {"IPLSEL03.D88",
       {"  double-sided, head 1 IDs with H0, 35 cylinders, 2 heads, 16 "
        "sectors of 128 bytes",
        "  track  69  C34 H1  16 sectors  R1-16 N0  [FM]", "notes: none"}},
  };
}

class RealImage : public testing::TestWithParam<RealCase> {};

TEST_P(RealImage, ListsWhatIsThere) {
  // The images are read where they lie in the source tree and are not copied. The temporary
  // directory only gives the tool a place to run in.
  std::string path =
      std::string(D88CUT_SOURCE_DIR) + "/tests/images/" + GetParam().file;
  TempDir dir;
  ToolResult text = RunInfo(dir, {path});
  EXPECT_EQ(text.status, 0);
  for (const std::string& line : GetParam().lines) {
    EXPECT_TRUE(HasLine(text.out, line)) << line << "\n" << text.out;
  }
  ToolResult json = RunInfo(dir, {"--json", path});
  EXPECT_TRUE(nlohmann::json::accept(json.out));
}

INSTANTIATE_TEST_SUITE_P(Disks, RealImage, testing::ValuesIn(RealCases()),
                         [](const auto& p) {
                           // Dots are not allowed in the names of GoogleTest, so "SOS_TEST.d88"
                           // becomes "SOS_TEST_d88". Two files differing only in a dot and an
                           // underscore would clash.
                           std::string name = p.param.file;
                           for (char& ch : name) {
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

// ---- Files that are not D88 images, and file-system problems ----

// Teledisk's header CRC (polynomial 0xA097 from 0, most significant bit
// first), for a header that holds and one that does not.
unsigned Td0HeaderCrc(const Bytes& b) {
  // Covers the first 10 bytes, up to the place where the checksum is stored. Each byte is put into
  // the upper half of the 16-bit value and shifted out bit by bit; a bit leaving at the top folds
  // the polynomial in, and the mask drops whatever passed bit 15.
  unsigned crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc ^= static_cast<unsigned>(b[static_cast<std::size_t>(i)]) << 8;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 0x8000 ? crc << 1 ^ 0xA097 : crc << 1) & 0xFFFF;
  }
  return crc;
}

// One file and what d88info must take it for. An empty code marks files that merely resemble a
// container, and table selects which of the outcomes the test checks, so a new case needs the
// right value there.
struct ContainerCase {
  const char* label;
  Bytes (*make)();
  const char* code;   // "" where the file is taken as D88
  const char* words;  // in the text's first note line
  // What d88info does with it: names it and reads its bytes as D88 (0), or
  // reads it through the table of containers (1), or refuses it as a
  // container of the table that cannot be read (2).
  int table = 0;
};

// A disk of the plan whose first bytes are replaced by text.
Bytes PlanStartingWith(const std::string& text, std::size_t at = 0) {
  Bytes b = d88test::PlanDisk().Build();
  // Overwrites bytes without changing the length. Text at the start covers the name field and what
  // follows it. Text at 0xAB lies in the track table, over entries 34 to 37, which the plan does
  // not use, so its tracks stay where they were.
  std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(at));
  return b;
}

// An Anex86 FDI header of 32 bytes, 1 cylinder, 1 head, 2 sectors of 128
// bytes, then the data; extra bytes make the sizes disagree.
Bytes Fdi(std::size_t extra) {
  // The numbers agree when extra is 0: 2 * 128 * 1 * 1 = 256 bytes of data behind a header of 32,
  // as the fields at 8 and 12 say. With one byte more the file has 289 bytes instead of 288 and no
  // longer counts as FDI.
  Bytes b(32 + 256 + extra, 0);
  PutU32(b, 4, 0x90);
  PutU32(b, 8, 32);
  PutU32(b, 12, 256);
  PutU32(b, 16, 128);
  PutU32(b, 20, 2);
  PutU32(b, 24, 1);
  PutU32(b, 28, 1);
  return b;
}

Bytes Td0(bool good) {
  // The length is passed because the text holds zero bytes, at which a plain C string would end.
  // The checksum is taken once these bytes are in place and goes to offset 10, just behind the ten
  // that it covers. For the bad file its lowest bit is flipped.
  Bytes b = PlanStartingWith(std::string("TD\0\x2A\x15\0\x02\0\0\x02", 10));
  unsigned crc = Td0HeaderCrc(b) ^ (good ? 0 : 1);
  PutU16(b, 10, crc);
  return b;
}

// The wrapped files are complete D88 images underneath, so those of table 0 can be listed as D88
// after the note. The last five are the opposite test: short names such as "PK" or "TD", a wrong
// size and a wrong checksum must not turn a disk into something else.
std::vector<ContainerCase> ContainerCases() {
  return {
      {"Png", [] { return PlanStartingWith("\x89PNG\r\n\x1A\n"); }, "png",
       "a PNG image"},
      {"Jpeg", [] { return PlanStartingWith("\xFF\xD8\xFF\xE0"); }, "jpeg",
       "a JPEG image"},
      {"Gif", [] { return PlanStartingWith("GIF89a"); }, "gif", "a GIF image"},
      {"Zip", [] { return PlanStartingWith("PK\x03\x04"); }, "zip",
       "a ZIP archive"},
      {"Lzh", [] { return PlanStartingWith("\x20\x31-lh5-"); }, "lzh",
       "an LZH archive"},
      {"Hfe", [] { return PlanStartingWith("HXCPICFE"); }, "hfe",
       "an HFE file (d88conv d88 reads it)"},
      {"Hfe3", [] { return PlanStartingWith("HXCHFEV3"); }, "hfe",
       "an HFE file (d88conv d88 reads it)"},
      {"Nfd0",
       [] { return PlanStartingWith(std::string("T98FDDIMAGE.R0\0", 15)); },
       "nfd", "an NFD image (T98-Next)"},
      {"Nfd1", [] { return PlanStartingWith("T98FDDIMAGE.R1"); }, "nfd",
       "an NFD image (T98-Next)"},
      {"Fdd", [] { return PlanStartingWith(std::string("VFD1.01\0", 8)); },
       "fdd", "an FDD image (Virtual98)"},
      {"Imd",
       [] {
         return PlanStartingWith("IMD 1.18: 01/02/2003 04:05:06\r\nA\x1A");
       },
       "imd", "an IMD image (ImageDisk)", 2},
      {"Td0", [] { return Td0(true); }, "td0", "a TD0 image (Teledisk)"},
      {"Dsk", [] { return PlanStartingWith("MV - CPCEMU Disk-File\r\n"); },
       "dsk", "a CPC DSK image"},
      {"Edsk",
       [] {
         return PlanStartingWith("EXTENDED CPC DSK File\r\nDisk-Info\r\n");
       },
       "edsk", "a CPC DSK image", 2},
      {"Dim", [] { return PlanStartingWith("DIFC HEADER  ", 0xAB); }, "dim",
       "a DIM image (X68000 DIFC)"},
      {"Fdi", [] { return Fdi(0); }, "fdi", "an FDI image (Anex86)", 1},
      // What only looks like one of them is a D88 image.
      {"FdiOfAnotherSize", [] { return Fdi(1); }, "", ""},
      {"Td0WithAWrongCrc", [] { return Td0(false); }, "", ""},
      {"DiskNamedImd",
       [] { return PlanStartingWith(std::string("IMD GAME\0", 9)); }, "", ""},
      {"DiskNamedTd", [] { return PlanStartingWith("TD"); }, "", ""},
      {"DiskNamedPk", [] { return PlanStartingWith("PK"); }, "", ""},
  };
}

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.label; }

class Container : public testing::TestWithParam<ContainerCase> {};

TEST_P(Container, IsNamedForWhatItIs) {
  const ContainerCase& c = GetParam();
  TempDir dir;
  Listing l = Info(dir, c.make());
  // The signature is enough to name the container, and the D88 bytes behind it are not then tried
  // as a disk. The file is refused with status 1 and no listing, and the message ends in a reason
  // that is left open here.
  if (c.table == 2) {
    // Its header says IMD (or Extended DSK), and nothing after it is that
    // container's.
    EXPECT_EQ(l.result.status, 1);
    EXPECT_EQ(l.result.out, "");
    EXPECT_NE(l.result.err.find(std::string(" is ") + c.words +
                                " that cannot be read: "),
              std::string::npos)
        << l.result.err;
    return;
  }
  EXPECT_EQ(l.result.status, 0);
  if (c.table == 1) {
    nlohmann::json j =
        nlohmann::json::parse(RunInfo(dir, {"--json", l.path}).out);
    EXPECT_TRUE(j["container"].is_null());
    EXPECT_EQ(j["readFrom"], c.code);
    // After the file's own line comes the "read from" line and then directly the first disk.
    // Joining the expected line with the text from "disk 0 at" on shows that nothing else stands
    // between them.
    EXPECT_EQ(l.result.out.substr(l.result.out.find('\n') + 1),
              std::string("  read from ") + c.words +
                  ": its disks shown as D88 holds them\n" +
                  l.result.out.substr(l.result.out.find("disk 0 at")));
    return;
  }
  std::string note = std::string("  the file is ") + c.words +
                     ", not a D88 image; what follows is its bytes read as one";
  nlohmann::json j =
      nlohmann::json::parse(RunInfo(dir, {"--json", l.path}).out);
  // An empty string has its terminating zero as first character. These files are plain D88 images,
  // so neither the JSON nor the text may speak of another format.
  if (*c.code == 0) {
    EXPECT_TRUE(j["container"].is_null()) << j["container"];
    EXPECT_EQ(l.result.out.find("not a D88 image"), std::string::npos);
    return;
  }
  EXPECT_EQ(j["container"], c.code);
  // Under the file's line, and among the file's notes by its code.
  std::size_t line = l.result.out.find('\n');
  EXPECT_EQ(l.result.out.substr(line + 1, note.size() + 1), note + "\n");
  // The search starts behind the first occurrence, so the note has to be there a second time,
  // among the notes at the end. It is also the first of the file's codes.
  EXPECT_TRUE(HasLine(l.result.out.substr(line + 1 + note.size()), note));
  EXPECT_EQ(j["noteCodes"][0]["code"], "otherFormat");
}

INSTANTIATE_TEST_SUITE_P(Info, Container, testing::ValuesIn(ContainerCases()),
                         [](const auto& p) { return p.param.label; });

// Bytes whose sector headers mostly fit no track are not a disk; a disk with
// a few foreign IDs (a protected track, an odd size code) is.
TEST(Info, HeadersThatFitNoTrackAreNotADisk) {
  struct Case {
    const char* label;
    int fitting, junk;  // tracks of each, 16 sectors a track
    bool implausible;
    int singleSided = 0;  // tracks whose C is their entry, as on 1D disks
  } cases[] = {
      {"all junk", 0, 10, true},       {"a fifth fits", 2, 8, true},
      {"a quarter fits", 3, 9, false}, {"one junk track", 9, 1, false},
      {"no headers", 0, 0, false},     {"single-sided", 0, 0, false, 10},
  };
  for (const Case& c : cases) {
    Disk d;
    for (int t = 0; t < c.fitting; ++t) d.AddTrack(t);
    for (int t = c.fitting; t < c.fitting + c.junk; ++t) {
      // Each fault alone: a foreign cylinder, a head of 2, a size code of 8.
      int kind = t % 3;
      // The entry's remainder by 3 selects the fault, so the junk tracks take turns and each
      // breaks a single rule: a cylinder 9 too high, head 2, or size code 8. One track with such a
      // fault must make all its 16 headers count as not fitting.
      d.AddTrack(t, kind == 0 ? t / 2 + 9 : t / 2, kind == 1 ? 2 : t % 2, 16,
                 kind == 2 ? 8 : 1);
    }
    // A single-sided disk on consecutive entries: C is the entry.
    for (int t = 0; t < c.singleSided; ++t) d.AddTrack(t, t, 0, 16, 1);
    TempDir dir;
    Listing l = Info(dir, d.Build());
    nlohmann::json j =
        nlohmann::json::parse(RunInfo(dir, {"--json", l.path}).out);
    const nlohmann::json& disk = j["disks"][0];
    EXPECT_EQ(disk["implausible"], c.implausible) << c.label;
    int headers = 16 * (c.fitting + c.junk), fitting = 16 * c.fitting;
    if (!c.implausible) {
      // "not a disk" is searched on its own too, so a sentence with other numbers than those
      // computed below would also be noticed.
      EXPECT_EQ(l.result.out.find("not a disk"), std::string::npos) << c.label;
    }
    std::string note = "  disk 0: only " + std::to_string(fitting) +
                       " of its " + std::to_string(headers) +
                       " sector headers fit the tracks that hold them (a "
                       "cylinder and head of the track's place, a size code "
                       "of 0 to 7); not a disk to cut or convert";
    EXPECT_EQ(HasLine(l.result.out, note), c.implausible) << c.label;
    if (c.implausible) {
      // First, ahead of every other note of the disk.
      EXPECT_EQ(disk["noteCodes"][0],
                (nlohmann::json{{"code", "implausibleHeaders"},
                                {"disk", 0},
                                {"headers", headers},
                                {"fitting", fitting}}))
          << c.label;
    }
  }
}

// An N88-BASIC 2D disk with two files on one cluster: d88info names what
// d88fs list names, in the text's notes and in the JSON.
TEST(Info, NamesTheFileSystemsProblemsAsD88fsDoes) {
  // Every sector is first filled with 0xE5, then the system track C18 H1 is set up by hand. Three
  // files are entered, and the chain of the second leads into the cluster of the first.
  Disk d = d88test::FullDisk();
  for (auto& [t, sectors] : d.tracks) {
    for (d88test::Sector& s : sectors) s.data.assign(256, 0xE5);
  }
  // The return type is spelled out because a lambda would otherwise return a copy, and what is
  // written through at would never reach the disk. Track numbers are C * 2 + H, so C18 H1 is track
  // 37.
  auto at = [&d](int c, int h, int r) -> Bytes& {
    return d.At(c * 2 + h, r).data;
  };
  for (int r = 1; r <= 16; ++r) at(18, 1, r).assign(256, 0xFF);
  // Writes the same value into all three copies of the FAT, R14 to R16, so that they agree and no
  // difference between copies shows up among the problems.
  auto fat = [&](int cluster, int value) {
    for (int r = 14; r <= 16; ++r) {
      at(18, 1, r)[static_cast<std::size_t>(cluster)] =
          static_cast<unsigned char>(value);
    }
  };
  // Two clusters make up a track, so clusters 74 and 75 are track 37 itself, the one with the
  // directory and the FAT. They are marked as reserved.
  fat(74, 0xFE);
  fat(75, 0xFE);
  // A directory entry has 16 bytes: nine of name and extension, the attribute, the first cluster
  // at 10, and filler. The name must be given with exactly nine characters, blanks included, or it
  // would run into the attribute or leave old bytes behind.
  auto entry = [&](int i, const std::string& name9, int first) {
    Bytes& s = at(18, 1, 1);
    std::size_t o = static_cast<std::size_t>(16 * i);
    std::copy(name9.begin(), name9.end(), s.begin() + static_cast<long>(o));
    s[o + 9] = 0;
    s[o + 10] = static_cast<unsigned char>(first);
    std::fill(s.begin() + static_cast<long>(o + 11),
              s.begin() + static_cast<long>(o + 16), 0xFF);
  };
  entry(0, "FIRST    ", 40);
  entry(1, "SECOND   ", 41);
  entry(2, "THIRD    ", 42);
  fat(40, 0xC1);
  // SECOND goes from cluster 41 to 40, which FIRST already holds. 0xC1 ends a chain with one
  // sector used. The clash is reported once, for the file that comes later in the directory, so
  // FIRST and THIRD must not be named.
  fat(41, 40);
  fat(42, 0xC1);
  TempDir dir;
  Listing l = Info(dir, d.Build());
  EXPECT_TRUE(HasLine(l.result.out, "notes:")) << l.result.out;
  EXPECT_TRUE(HasLine(l.result.out,
                      "  disk 0: file system: SECOND: its chain crosses "
                      "another file's at cluster 40"))
      << l.result.out;
  EXPECT_EQ(l.result.out.find("FIRST:"), std::string::npos);
  EXPECT_EQ(l.result.out.find("THIRD:"), std::string::npos);
  nlohmann::json j =
      nlohmann::json::parse(RunInfo(dir, {"--json", l.path}).out);
  const nlohmann::json& fs = j["disks"][0]["fileSystem"];
  EXPECT_EQ(fs["name"], "n88");
  EXPECT_EQ(fs["files"].size(), 3u);
  EXPECT_EQ(fs["problems"],
            (nlohmann::json::array({{{"code", "crosses"},
                                     {"path", "SECOND"},
                                     {"cluster", 40},
                                     {"text",
                                      "SECOND: its chain crosses another "
                                      "file's at cluster 40"}}})));
  EXPECT_EQ(fs["problemsOmitted"], 0);
  // A sound disk: no problem, and the notes say none.
  fat(41, 0xC1);
  Listing sound = Info(dir, d.Build(), "sound.d88");
  EXPECT_TRUE(HasLine(sound.result.out, "notes: none")) << sound.result.out;
  nlohmann::json k =
      nlohmann::json::parse(RunInfo(dir, {"--json", sound.path}).out);
  EXPECT_EQ(k["disks"][0]["fileSystem"]["problems"], nlohmann::json::array());
}

// Each duplicated ID is named once, with all its copies counted, however
// many sectors of its number lie between them.
TEST(Info, NamesEachDuplicateIdOnce) {
  TempDir dir;
  Bytes image = TwoTracks([](Disk& d) {
    // R4 and R6 both become R3, giving three copies with the untouched R5 between the last two, so
    // comparing neighbours alone would not find them all.
    d.At(8, 4).r = 3;
    d.At(8, 6).r = 3;  // R3 three times
    // The cylinder is changed before the number, because At looks a sector up by its number and
    // would no longer find this one as R10. Track 8 then has C4 H0 R9 twice with C9 H0 R9 between,
    // which is a different ID and no duplicate.
    d.At(8, 10).c = 9;
    d.At(8, 10).r = 9;  // C9 H0 R9 between two C4 H0 R9
    d.At(8, 11).r = 9;
  });
  Listing l = Info(dir, image);
  EXPECT_EQ(l.result.status, 0);
  // Counts whole lines. The search goes on one character behind each hit, so the line feed that
  // ends one line can serve as the start of the next, and two equal lines in a row are counted as
  // two.
  auto count = [&l](const std::string& line) {
    int n = 0;
    for (std::size_t at = 0;
         (at = ("\n" + l.result.out).find("\n" + line + "\n", at)) !=
         std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("  disk 0 track 8: C4 H0 R3 N1 is there 3 times; d88cut "
                  "reads the first"),
            1)
      << l.result.out;
  EXPECT_EQ(count("  disk 0 track 8: C4 H0 R9 N1 is there 2 times; d88cut "
                  "reads the first"),
            1)
      << l.result.out;
  EXPECT_EQ(l.result.out.find("C9 H0 R9 N1 is there"), std::string::npos);
}

// d88info --sector C H R: each sector of the ID, its header and marks above
// its hex dump.
TEST(Sector, HeaderMarksAndEverySectorOfTheID) {
  TempDir dir;
  Disk d = d88test::FullDisk();
  // Held by reference, since after the change to 0x80 the sector can no longer be reached as R3.
  // The sector of track 30 below gets the same ID, so that one query must find both.
  d88test::Sector& marked = d.At(10, 3);
  marked.c = 9;
  marked.h = 1;
  marked.r = 0x80;
  marked.deleted = 0x10;
  marked.status = 0xB0;
  marked.density = 0x40;
  marked.data.assign(256, 0x41);
  // Two bytes that show the character set of the dump: 0xB1 is a half-width katakana and 0x5C is
  // drawn as a yen sign, both unlike ASCII.
  marked.data[0] = 0xB1;
  marked.data[1] = 0x5C;
  d88test::Sector& twin = d.At(30, 5);
  twin.c = 9;
  twin.h = 1;
  twin.r = 0x80;
  ASSERT_TRUE(d88test::WriteBytes(dir / "m.d88", d.Build()));
  // The number is given in hexadecimal here and as 128 in the JSON run below. Both must name the
  // same sector, which the output writes in decimal as R128.
  ToolResult r = RunInfo(dir, {dir / "m.d88", "--sector", "9", "1", "0x80"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < r.out.size(); at = next + 1) {
    next = r.out.find('\n', at);
    if (next == std::string::npos) break;
    lines.push_back(r.out.substr(at, next - at));
  }
  // One heading, then for each of the two sectors a line with its place, a line with its marks and
  // 256 / 16 = 16 rows of dump: 1 + 2 * 18 = 37 lines. The check is fatal because fixed indexes up
  // to 36 follow.
  ASSERT_EQ(lines.size(), 1u + 2 * (2 + 16)) << r.out;
  EXPECT_EQ(lines[0],
            (dir / "m.d88") + " disk 0: 2 sectors with the ID C9 H1 R128");
  EXPECT_EQ(
      lines[1].rfind(
          "sector C9 H1 R128 N1 of track 10 (cylinder 5 head 0), at 0x", 0),
      0u)
      << lines[1];
  EXPECT_EQ(lines[2],
            "  FM (single density), deleted data, data CRC error (status "
            "0xB0), 256 bytes of data");
  EXPECT_EQ(lines[3],
            "00000000  B1 5C 41 41 41 41 41 41  41 41 41 41 41 41 41 41  "
            "|ｱ¥AAAAAAAAAAAAAA|");
  EXPECT_EQ(lines[18].rfind("00000000  ", 0), std::string::npos);
  EXPECT_EQ(lines[19].rfind(
                "sector C9 H1 R128 N1 of track 30 (cylinder 15 head 0)", 0),
            0u)
      << lines[19];
  EXPECT_EQ(lines[20],
            "  MFM (double density), no marks (status 0x00), 256 bytes of "
            "data");
  EXPECT_EQ(lines[36].rfind("000000F0  ", 0), 0u) << lines[36];

  ToolResult json =
      RunInfo(dir, {dir / "m.d88", "--sector", "9", "1", "128", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_TRUE(j["fileSystem"].is_null());
  ASSERT_EQ(j["sectors"].size(), 2u);
  const nlohmann::json& s0 = j["sectors"][0];
  EXPECT_EQ(s0["track"], 10);
  EXPECT_EQ(s0["c"], 9);
  EXPECT_EQ(s0["h"], 1);
  EXPECT_EQ(s0["r"], 128);
  EXPECT_EQ(s0["n"], 1);
  EXPECT_EQ(s0["fm"], true);
  EXPECT_EQ(s0["deleted"], true);
  EXPECT_EQ(s0["status"], 0xB0);
  EXPECT_EQ(s0["statusName"], "data CRC error");
  EXPECT_EQ(s0["dataSize"], 256);
  EXPECT_TRUE(s0["uses"].empty());
  // The data comes as hexadecimal text without spaces, two digits for a byte, so 256 bytes give
  // 512 characters.
  std::string bytes = s0["bytes"];
  EXPECT_EQ(bytes.size(), 512u);
  EXPECT_EQ(bytes.substr(0, 6), "B15C41");
  EXPECT_EQ(j["sectors"][1]["fm"], false);
  EXPECT_EQ(j["sectors"][1]["deleted"], false);
  EXPECT_EQ(j["sectors"][1]["track"], 30);
}

// What the file system reads a sector as: Hu-BASIC's IPL sector, FAT,
// directory, a folder's directory, a file's sectors; one it does not use.
TEST(Sector, HuBasicUses) {
  TempDir dir;
  d88test::HuBasicDisk x;
  // Puts the file into the root directory at entry 0 with cluster 6 as its first. A cluster is 16
  // sectors, one track side here, so cluster 6 is C3 H0, and 300 bytes need two sectors of it.
  x.File(0, 0, "GAME", "Bin", 6, 0x33, 300);
  // In the FAT a value from 0x80 on ends the chain and says how many sectors of the last cluster
  // are used: 0x80 is one and 0x81 two. So R1 and R2 of C3 H0 belong to the file, and R3 is unused
  // although it lies in the same cluster.
  x.At(0, 0, 15)[6] = 0x81;  // two sectors of cluster 6
  x.At(3, 0, 2).assign(256, 0x34);
  // The folder's own directory is in cluster 8, which is C4 H0. Its sectors must be reported as
  // directory just like those of the root on C0 H1.
  x.Folder(0, 1, "DATA", 8);
  ASSERT_TRUE(d88test::WriteBytes(dir / "x.d88", x.disk.Build()));
  const struct {
    const char* c;
    const char* h;
    const char* r;
    const char* use;
  } cases[] = {
      {"0", "0", "1",
       "  Hu-BASIC: the IPL sector (the first sector, which the machine loads "
       "at start)"},
      {"0", "0", "15", "  Hu-BASIC: the FAT"},
      {"0", "1", "1", "  Hu-BASIC: the directory"},
      {"4", "0", "1", "  Hu-BASIC: the directory"},
      {"3", "0", "1", "  Hu-BASIC: a sector of the file GAME.Bin"},
      {"3", "0", "2", "  Hu-BASIC: a sector of the file GAME.Bin"},
      {"3", "0", "3", "  Hu-BASIC: not used by the file system"},
      {"20", "1", "5", "  Hu-BASIC: not used by the file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.c) + " " + c.h + " " + c.r);
    ToolResult r = RunInfo(dir, {dir / "x.d88", "--sector", c.c, c.h, c.r});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, c.use)) << r.out;
  }
  ToolResult json =
      RunInfo(dir, {dir / "x.d88", "--sector", "3", "0", "1", "--json"});
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["fileSystem"], "hubasic");
  EXPECT_EQ(j["sectors"][0]["uses"],
            nlohmann::json::parse(R"([{"use":"file","path":"GAME.Bin"}])"));
}

// N88-BASIC 2D: the system track C18 H1 holds the directory (R1-R12), the
// ID sector (R13) and the FAT (R14-R16); cluster c is track c / 2, R1-8 or
// R9-16.
TEST(Sector, N88Uses) {
  TempDir dir;
  Disk d = d88test::FullDisk();
  auto at = [&d](int c, int h, int r) -> Bytes& {
    return d.At(c * 2 + h, r).data;
  };
  for (int r = 1; r <= 16; ++r) at(18, 1, r).assign(256, 0xFF);
  for (int r = 14; r <= 16; ++r) {
    at(18, 1, r)[74] = at(18, 1, r)[75] = 0xFE;
    at(18, 1, r)[11] = 0xC2;  // cluster 11: C2 H1 R9-R10
  }
  // One entry of 16 bytes: six of name, three of extension, the attribute, the first cluster, and
  // five bytes of filler added below. The rest of the directory stays 0xFF.
  Bytes e = {'P', 'R', 'O', 'G', ' ', ' ', 'B', 'A', 'S', 0x80, 11};
  e.insert(e.end(), 5, 0xFF);
  std::copy(e.begin(), e.end(), at(18, 1, 1).begin());
  ASSERT_TRUE(d88test::WriteBytes(dir / "n.d88", d.Build()));
  const struct {
    const char* c;
    const char* h;
    const char* r;
    const char* use;
  } cases[] = {
      {"18", "1", "1", "  N88-BASIC: the directory"},
      {"18", "1", "12", "  N88-BASIC: the directory"},
      {"18", "1", "13", "  N88-BASIC: the ID sector"},
      {"18", "1", "14", "  N88-BASIC: the FAT"},
      {"18", "1", "16", "  N88-BASIC: the FAT"},
      {"2", "1", "9", "  N88-BASIC: a sector of the file PROG.BAS"},
      {"2", "1", "10", "  N88-BASIC: a sector of the file PROG.BAS"},
      {"2", "1", "11", "  N88-BASIC: not used by the file system"},
      {"0", "0", "1",
       "  N88-BASIC: the IPL sector (the first sector, which the machine loads "
       "at start)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.c) + " " + c.h + " " + c.r);
    ToolResult r = RunInfo(dir, {dir / "n.d88", "--sector", c.c, c.h, c.r});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, c.use)) << r.out;
  }
}

// FAT12 as mformat lays out a 720 KB disk: the boot sector, two FATs of 3
// sectors, 7 sectors of root directory, then the files.
TEST(Sector, Fat12Uses) {
  // mformat and mcopy come from a package that need not be installed, so the test is skipped, not
  // failed, where the shell does not find them. The setting made below stays in the environment of
  // this process and is passed on to the commands.
  if (std::system("command -v mformat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mtools (apt-get install mtools)";
  }
  TempDir dir;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string img = dir / "a.img";
  ASSERT_TRUE(d88test::WriteBytes(dir / "T.TXT", Bytes(600, 'x')));
  // The steps are joined with &&, so a failure of any one shows in the status. Paths are put in
  // single quotes for the shell. 720 blocks of 1024 bytes are exactly 80 * 2 * 9 * 512, the
  // geometry given to the converter.
  std::string commands = "dd if=/dev/zero of='" + img +
                         "' bs=1024 count=720 2>/dev/null && mformat -i '" +
                         img + "' -f 720 :: && mcopy -i '" + img + "' '" +
                         (dir / "T.TXT") + "' ::";
  ASSERT_EQ(std::system(commands.c_str()), 0);
  ToolResult conv =
      d88test::RunTool(D88CONV_PATH, dir,
                       {"d88", img, dir / "a.d88", "--geometry", "80x2x9x512"});
  ASSERT_EQ(conv.status, 0) << conv.err;
  const struct {
    const char* h;
    const char* r;
    const char* use;
  } cases[] = {
      {"0", "1", "  FAT12: the boot sector"},
      {"0", "2", "  FAT12: the FAT"},
      {"0", "7", "  FAT12: the FAT"},
      {"0", "8", "  FAT12: the directory"},
      {"1", "5", "  FAT12: the directory"},
      {"1", "6", "  FAT12: a sector of the file T.TXT"},
      {"1", "7", "  FAT12: a sector of the file T.TXT"},
      {"1", "8", "  FAT12: not used by the file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.h) + " " + c.r);
    ToolResult r = RunInfo(dir, {dir / "a.d88", "--sector", "0", c.h, c.r});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, c.use)) << r.out;
  }
}

TEST(Sector, UsageAndStatuses) {
  TempDir dir;
  ASSERT_TRUE(d88test::WriteBytes(dir / "f.d88", d88test::FullDisk().Build()));
  std::string f = dir / "f.d88";
  // Tells apart two kinds of failure: status 2 for a well-formed question about a sector or disk
  // that is not there, and status 1 for a wrong call. With --json the first kind still prints a
  // document, with an empty list of sectors.
  ToolResult none = RunInfo(dir, {f, "--sector", "0", "0", "17"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "d88info: " + f + ": disk 0: no sector C0 H0 R17\n");
  ToolResult json = RunInfo(dir, {f, "--sector", "0", "0", "17", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_TRUE(nlohmann::json::parse(json.out)["sectors"].empty());
  ToolResult disk = RunInfo(dir, {f, "--sector", "0", "0", "1", "--disk", "1"});
  EXPECT_EQ(disk.status, 2);
  EXPECT_EQ(
      disk.err,
      "d88info: " + f + ": has no disk 1 (it holds 1 disk, numbered from 0)\n");
  EXPECT_EQ(RunInfo(dir, {f, "--sector", "0", "0", "1", "--disk", "0"}).status,
            0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{f, "--sector", "0", "0", "256"},
        {f, "--sector", "0", "0"},
        {f, "--sector", "0", "-1", "1"},
        {f, "--disk", "0"},
        {f, "--sector", "0", "0", "1", "--map"},
        {f, "--sector", "0", "0", "1", "--disk", "64"}}) {
    ToolResult r = RunInfo(dir, args);
    EXPECT_EQ(r.status, 1) << args[1] << " " << args.back();
    EXPECT_EQ(r.out, "");
  }
  ToolResult help = RunInfo(dir, {"--help"});
  EXPECT_NE(help.out.find("--sector C H R"), std::string::npos);
}

// F-BASIC 2D: the ID sector C0 H0 R3, the FAT C1 H0 R1, the directory from
// C1 H0 R4 on to C1 H1 R16; group 3 is C2 H1 R9-R16.
TEST(Sector, FBasicUses) {
  TempDir dir;
  Disk d = d88test::FullDisk();
  auto at = [&d](int c, int h, int r) -> Bytes& {
    return d.At(c * 2 + h, r).data;
  };
  // The ID sector and a FAT of the expected shape are set by hand. Group 3 has its entry at 5 + 3,
  // and 0xC0 ends the chain with one sector used, so R9 of C2 H1 belongs to the file and R10 does
  // not.
  at(0, 0, 3)[0] = 'S';
  Bytes& fat = at(1, 0, 1);
  fat.assign(256, 0xFF);
  fat[0] = 0x00;
  fat[5 + 3] = 0xC0;  // one sector of group 3
  for (int r = 4; r <= 16; ++r) at(1, 0, r).assign(256, 0xFF);
  // An entry of 32 bytes: eight of name, and the first group at byte 14. The 17 bytes of filler
  // added to these 15 complete it, and the entries behind it stay 0xFF.
  Bytes e = {'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 0, 0, 0, 0, 0, 0, 3};
  e.insert(e.end(), 17, 0xFF);
  std::copy(e.begin(), e.end(), at(1, 0, 4).begin());
  ASSERT_TRUE(d88test::WriteBytes(dir / "fm.d88", d.Build()));
  const struct {
    const char* c;
    const char* h;
    const char* r;
    const char* use;
  } cases[] = {
      {"0", "0", "3", "  F-BASIC: the ID sector"},
      {"1", "0", "1", "  F-BASIC: the FAT"},
      {"1", "0", "4", "  F-BASIC: the directory"},
      {"1", "1", "16", "  F-BASIC: the directory"},
      {"2", "1", "9", "  F-BASIC: a sector of the file PROG"},
      {"2", "1", "10", "  F-BASIC: not used by the file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.c) + " " + c.h + " " + c.r);
    ToolResult r = RunInfo(dir, {dir / "fm.d88", "--sector", c.c, c.h, c.r});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, c.use)) << r.out;
  }
}

// A disk of many sectors of one ID shows the first 64 and counts the rest.
TEST(Sector, ManySectorsOfOneIdAreBounded) {
  TempDir dir;
  Disk d;
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 50; ++k) {
      // All sectors carry the same ID, 50 on each of two tracks, so one query matches 100. The
      // limit of 64 therefore falls on the second track: 50 from track 0 and 14 from track 1,
      // which is why the last one kept is on track 1 and 36 are omitted.
      d.tracks[t].push_back(d88test::Sector{7, 0, 7, 0, Bytes(128, 0x20)});
    }
  }
  ASSERT_TRUE(d88test::WriteBytes(dir / "many.d88", d.Build()));
  ToolResult r = RunInfo(dir, {dir / "many.d88", "--sector", "7", "0", "7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind((dir / "many.d88") +
                            " disk 0: 100 sectors with the ID C7 H0 R7; the "
                            "first 64\n",
                        0),
            0u)
      << r.out.substr(0, 200);
  ToolResult json =
      RunInfo(dir, {dir / "many.d88", "--sector", "7", "0", "7", "--json"});
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["sectors"].size(), 64u);
  EXPECT_EQ(j["omitted"], 36);
  EXPECT_EQ(j["sectors"][63]["track"], 1);
}

// Hu-BASIC 2HD: 26 sectors a track, numbered from 0 across the heads; the
// FAT in linear sectors 28 and 29 (C0 H1 R3-R4) and the directory from 32
// (C0 H1 R7-R22) on one track; cluster c from linear sector 16c.
TEST(Sector, HuBasic2hdFatAndDirectoryOnOneTrack) {
  TempDir dir;
  Disk d;
  // 154 tracks are 77 cylinders with two heads. Linear sector 28 is 26 + 2, the third sector of
  // track 1, so FAT and directory share C0 H1, and clusters of 16 sectors do not line up with
  // tracks of 26.
  for (int t = 0; t < 154; ++t) {
    d.AddTrack(t, t / 2, t % 2, 26, 1);
    for (d88test::Sector& s : d.tracks[t]) s.data.assign(256, 0xE5);
  }
  Bytes& fat = d.At(1, 3).data;
  fat.assign(256, 0);
  // The chain 0, 1, 2 covers linear sectors 0 to 47, which is all up to the end of the directory;
  // 0x8F ends it with 16 sectors used. R5, linear 30, lies in that area but is neither FAT nor
  // directory, so it counts as not used.
  fat[0] = 1;  // the system clusters 0 -> 1 -> 2 -> end
  fat[1] = 2;
  fat[2] = 0x8F;
  // Cluster 5 begins at linear sector 80 = 3 * 26 + 2, the third sector of track 3, which is C1 H1
  // R3 in the last case.
  fat[5] = 0x80;  // GAME.Bin: one sector of cluster 5
  d.At(1, 4).data.assign(256, 0);
  for (int r = 7; r <= 22; ++r) d.At(1, r).data.assign(256, 0xFF);
  // An entry of 32 bytes, starting from zeros: the type at 0, then 13 characters of name and 3 of
  // extension. The size, 10 bytes, is at 0x12 and the first cluster at 0x1E.
  Bytes e(32, 0);
  e[0] = 0x01;
  std::string name = "GAME         Bin";
  std::copy(name.begin(), name.end(), e.begin() + 1);
  e[0x12] = 10;
  e[0x1E] = 5;
  std::copy(e.begin(), e.end(), d.At(1, 7).data.begin());
  ASSERT_TRUE(d88test::WriteBytes(dir / "hd.d88", d.Build()));
  const struct {
    const char* c;
    const char* h;
    const char* r;
    const char* use;
  } cases[] = {
      {"0", "1", "3", "  Hu-BASIC: the FAT"},
      {"0", "1", "4", "  Hu-BASIC: the FAT"},
      {"0", "1", "5", "  Hu-BASIC: not used by the file system"},
      {"0", "1", "7", "  Hu-BASIC: the directory"},
      {"0", "1", "22", "  Hu-BASIC: the directory"},
      {"1", "1", "3", "  Hu-BASIC: a sector of the file GAME.Bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.c) + " " + c.h + " " + c.r);
    ToolResult r = RunInfo(dir, {dir / "hd.d88", "--sector", c.c, c.h, c.r});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, c.use)) << r.out.substr(0, 300);
  }
}

// A Teledisk comment's date, which no D88 field holds, is shown beside the
// comment, in text and JSON, whether or not the comment fits the name.
TEST(Info, ShowsTheTelediskCommentsDate) {
  TempDir dir;
  // The stored year counts from 1900 and the month from 0, so 95 and 3 are April 1995, and the
  // date must print as 1995-04-07.
  const std::uint8_t date[6] = {95, 3, 7, 13, 5, 9};
  const std::string line =
      "  its comment is dated 1995-04-07 13:05:09, which a D88 disk has no "
      "field for";
  struct {
    const char* comment;
    bool fits;
  } cases[] = {{"A DISK", true}, {"A COMMENT OF MORE THAN 16 BYTES", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(d88test::WriteBytes(dir / "disk.td0",
                                    d88test::Td0Image(c.comment, date)));
    ToolResult text = RunInfo(dir, {dir / "disk.td0"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(HasLine(text.out, line)) << text.out;
    // Both sides are truth values: the remark about the 16 bytes must be missing exactly when the
    // comment fits. The date line is required in either case.
    EXPECT_EQ(text.out.find("more than the 16 bytes") == std::string::npos,
              c.fits)
        << text.out;
    nlohmann::json j =
        nlohmann::json::parse(RunInfo(dir, {"--json", dir / "disk.td0"}).out);
    EXPECT_EQ(j["readFrom"], "td0");
    EXPECT_EQ(j["commentDate"], "1995-04-07 13:05:09");
  }
  // No comment block, no date; nor for a D88 image.
  ASSERT_TRUE(
      d88test::WriteBytes(dir / "plain.td0", d88test::Td0Image("", date)));
  ToolResult text = RunInfo(dir, {dir / "plain.td0"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.find("dated"), std::string::npos) << text.out;
  nlohmann::json j =
      nlohmann::json::parse(RunInfo(dir, {"--json", dir / "plain.td0"}).out);
  // The key is present with a null value where there is no date, so a reader of the JSON can ask
  // for it without checking first. A date passed to the builder with an empty comment does not
  // reach the image.
  EXPECT_TRUE(j.contains("commentDate"));
  EXPECT_TRUE(j["commentDate"].is_null());
}

// Each container the table writes is read by its content and said to be
// read; a comment the D88 name cannot hold is shown; a container cut short
// is refused.
TEST(Info, SaysWhichContainerItRead) {
  TempDir dir;
  Disk plan = d88test::PlanDisk();
  Bytes d88 = plan.Build();
  // The disk is read through the library that the formats share and then handed to each writer, so
  // the container files come from the same table that the tool reads them with.
  formats::ReadResult read = formats::Find("d88")->read(d88.data(), d88.size());
  ASSERT_EQ(read.status.code, formats::Code::kOk);
  disk::Disk d = read.disks[0];
  int tried = 0;
  for (const formats::Format& f : formats::Table()) {
    // Formats without a writer cannot be tried, and D88 itself is not another container. A writer
    // may also refuse this disk, which skips the format and is no failure.
    if (f.write == nullptr || std::string(f.name) == "d88") continue;
    formats::WriteResult w = f.write(d, {});
    if (w.status.code != formats::Code::kOk) continue;
    ++tried;
    // Every container is saved under a .d88 name, so the tool has to recognise it by its content
    // and cannot go by the extension.
    std::string path = dir / "image.d88";
    ASSERT_TRUE(
        d88test::WriteBytes(path, Bytes(w.bytes.begin(), w.bytes.end())));
    ToolResult text = RunInfo(dir, {path});
    EXPECT_EQ(text.status, 0) << f.name;
    EXPECT_NE(text.out.find("image.d88: " + std::to_string(w.bytes.size()) +
                            " bytes, 1 disk\n  read from "),
              std::string::npos)
        << f.name << "\n"
        << text.out;
    nlohmann::json j =
        nlohmann::json::parse(RunInfo(dir, {"--json", path}).out);
    EXPECT_EQ(j["readFrom"], f.name);
    EXPECT_TRUE(j["container"].is_null());
    EXPECT_EQ(j["size"], w.bytes.size());
  }
  // Guards against a loop that skipped everything and so tested nothing.
  EXPECT_GE(tried, 2);
  // IMD's comment: longer than a name, its first 16 bytes the name.
  d.d88.fromD88 = false;
  // 31 characters, where a D88 name holds 16. The name becomes "A COMMENT OF MOR", and the full
  // text must still be found in a line of its own and in the JSON.
  d.comment = "A COMMENT OF MORE THAN 16 BYTES";
  formats::WriteResult imd = formats::Find("imd")->write(d, {});
  ASSERT_EQ(imd.status.code, formats::Code::kOk);
  ASSERT_TRUE(d88test::WriteBytes(dir / "c.imd",
                                  Bytes(imd.bytes.begin(), imd.bytes.end())));
  ToolResult text = RunInfo(dir, {dir / "c.imd"});
  EXPECT_TRUE(HasLine(text.out,
                      "  read from an IMD image (ImageDisk): its "
                      "disks shown as D88 holds them"))
      << text.out;
  EXPECT_TRUE(HasLine(text.out,
                      "  its comment \"A COMMENT OF MORE THAN 16 "
                      "BYTES\" is more than the 16 bytes of a D88 "
                      "name hold"))
      << text.out;
  nlohmann::json j =
      nlohmann::json::parse(RunInfo(dir, {"--json", dir / "c.imd"}).out);
  EXPECT_EQ(j["comment"], "A COMMENT OF MORE THAN 16 BYTES");
  EXPECT_EQ(j["disks"][0]["name"], "A COMMENT OF MOR");
  // Cut short.
  Bytes cut(imd.bytes.begin(), imd.bytes.begin() + 300);
  ASSERT_TRUE(d88test::WriteBytes(dir / "cut.imd", cut));
  ToolResult r = RunInfo(dir, {dir / "cut.imd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cut.imd is an IMD image (ImageDisk) that cannot be "
                       "read: "),
            std::string::npos)
      << r.err;
}

}  // namespace

// The report's files carry what the file system keeps of each, as d88fs
// list --json gives it: Hu-BASIC's load and exec addresses and its BCD
// date, a folder's too; null where a field is not kept (a date of month 0).
TEST(Info, FilesCarryAddressesAndDates) {
  // Three entries in the root and one file inside the folder. The first argument is the cluster of
  // the directory that takes the entry, so File(4, ...) goes into DATA, whose directory is in
  // cluster 4.
  d88test::HuBasicDisk x;
  x.File(0, 0, "GAME", "BIN", 2, 0x41);
  x.File(0, 1, "NODATE", "BIN", 3, 0x42);
  x.Folder(0, 2, "DATA", 4);
  x.File(4, 0, "A/B", "", 5, 0x43);
  Bytes& root = x.At(0, 1, 1);
  // Written from 0x14 of the first entry on, both addresses low byte first: 0xC000 for load and
  // 0x1234 for exec. The date is in decimal digits by nibble: 86 is the year, the high digit of
  // 0x31 the month 3, then day 14 and 09:05. The nine bytes end before 0x1E, so the first cluster
  // of the entry is not touched.
  const unsigned char fields[] = {0x00, 0xC0, 0x34, 0x12, 0x86,
                                  0x31, 0x14, 0x09, 0x05};
  std::copy(std::begin(fields), std::end(fields), root.begin() + 0x14);
  TempDir dir;
  std::string path = dir / "h.d88";
  ASSERT_TRUE(d88test::WriteBytes(path, x.disk.Build()));
  nlohmann::json j = nlohmann::json::parse(RunInfo(dir, {"--json", path}).out);
  const nlohmann::json& files = j["disks"][0]["fileSystem"]["files"];
  ASSERT_EQ(files.size(), 4u) << files.dump();
  // The folder's file after it, one deeper, whatever its name holds.
  EXPECT_EQ(files[2]["depth"], 0);
  // The file's own name has a slash in it, so its path cannot be split into folders with
  // certainty. The depth of 1 tells that just one folder lies above it.
  EXPECT_EQ(files[3]["path"], "DATA/A/B");
  EXPECT_EQ(files[3]["depth"], 1);
  EXPECT_EQ(files[0]["load"], 0xC000);
  EXPECT_EQ(files[0]["exec"], 0x1234);
  EXPECT_EQ(files[0]["date"], "1986-03-14 09:05");
  EXPECT_EQ(files[1]["load"], 0x3000);
  EXPECT_EQ(files[1]["exec"], 0);
  // No date was set for this entry, so its month is 0 and the field must be null, not a date with
  // zeros in it.
  EXPECT_TRUE(files[1]["date"].is_null());
  EXPECT_EQ(files[0]["depth"], 0);
  // The same fields as d88fs list --json's, file by file.
  nlohmann::json listed = nlohmann::json::parse(
      d88test::RunTool(D88FS_PATH, dir, {"list", "--json", path}).out);
  // The two tools must list the same files in the same order, as they are compared by index. The
  // sizes are checked first and fatally, so that the loop does not run past the shorter list.
  ASSERT_EQ(listed["files"].size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (const char* key :
         {"path", "type", "folder", "size", "load", "exec", "date"}) {
      EXPECT_EQ(files[i][key], listed["files"][i][key]) << i << " " << key;
    }
  }
}
