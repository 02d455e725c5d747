// The d88cut binary end to end: arguments, messages, exit status and the
// files it writes, each run in a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/D88Builder.h"
#include "tests/ToolRun.h"

#ifndef D88CUT_PATH
#error "D88CUT_PATH must name the d88cut binary"
#endif

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::Eol;
using d88test::ForWindows;
using d88test::SectorData;
using d88test::TempDir;
using d88test::ToolPath;
using d88test::ToolResult;

const std::vector<std::string> kPlanNames = {"PROG",  "MUS00", "MUS01",
                                             "MUS02", "MUS03", "MUS04",
                                             "MUS05", "MUS06", "MUS07"};

ToolResult RunD88Cut(const TempDir& dir, const std::vector<std::string>& args) {
  return d88test::RunTool(D88CUT_PATH, dir, args);
}

// Writes the image beside the output folder and cuts it there.
ToolResult Cut(const TempDir& dir, const Bytes& image) {
  std::string path = dir.path() + ".d88";
  EXPECT_TRUE(d88test::WriteBytes(path, image));
  ToolResult result = RunD88Cut(dir, {path});
  std::remove(path.c_str());
  return result;
}

std::string Progress(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += "cutting ... " + n + Eol();
  return text;
}

Bytes Zeros(int n) { return Bytes(static_cast<std::size_t>(n), 0); }

// What each file holds when every sector of the plan is on the disk.
std::map<std::string, Bytes> WholePlan() {
  return {
      {"PROG", d88test::StandardRun(8, 1, 96)},
      {"MUS00", d88test::StandardRun(53, 1, 11)},
      {"MUS01", d88test::StandardRun(53, 12, 5)},
      {"MUS02", d88test::StandardRun(54, 1, 12)},
      {"MUS03", d88test::StandardRun(55, 1, 14)},
      {"MUS04", d88test::StandardRun(55, 15, 2)},
      {"MUS05", d88test::StandardRun(56, 1, 7)},
      {"MUS06", d88test::StandardRun(56, 8, 8)},
      {"MUS07", d88test::StandardRun(56, 16, 1)},
  };
}

const std::string kOpenError =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";

// One line naming the file and the reason; Windows words the reasons its
// own way, in the user's language, except for a folder in the way.
void ExpectWriteError(const std::string& err, const std::string& name,
                      const std::string& reason) {
  if (ForWindows() && reason != "Is a directory") {
    std::string start = "cannot write " + name + ": ";
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    EXPECT_GT(err.size(), start.size() + Eol().size()) << err;
    EXPECT_EQ(err.find(Eol()), err.size() - Eol().size()) << err;
    // The C runtime's one word for every failure says nothing.
    EXPECT_EQ(err.find("Permission denied"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "cannot write " + name + ": " + reason + Eol());
  }
}

// ---- Arguments and opening ----

TEST(Tool, WrongArgumentCountPrintsUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.d88", "b.d88"}}) {
    TempDir dir;
    ToolResult r = RunD88Cut(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (ForWindows()) {
      EXPECT_EQ(r.err.rfind("Usage: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("d88cut"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - 12), " [d88file]\r\n") << r.err;
    } else {
      EXPECT_EQ(r.err, "Usage: " + ToolPath(D88CUT_PATH) + " [d88file]\n");
    }
    EXPECT_TRUE(dir.Files().empty());
  }
}

TEST(Tool, UsageNamesItselfWithNoProgramName) {
  if (!d88test::Env("D88CUT_RUNNER").empty()) {
    GTEST_SKIP() << "only a tool started directly can get no program name";
  }
  TempDir dir;
  d88test::RunOptions options;
  options.argv0 = nullptr;
  ToolResult r = d88test::RunTool(D88CUT_PATH, dir, {}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Usage: d88cut [d88file]\n");
}

TEST(Tool, UnopenableFileGivesTheOpenError) {
  TempDir dir;
  for (const std::string& path : {dir / "missing.d88", dir.path()}) {
    ToolResult r = RunD88Cut(dir, {path});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kOpenError + Eol()) << path;
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST(Tool, ImageThatCannotBeSoughtDoesNotOpen) {
  if (ForWindows()) GTEST_SKIP() << "a pipe as /dev/stdin is a POSIX case";
  // As in "cat disk.d88 | d88cut /dev/stdin": the image is all there, but
  // in a pipe.
  Bytes image = d88test::PlanDisk().Build();
  TempDir dir;
  d88test::RunOptions options;
  options.input = &image;
  ToolResult r = d88test::RunTool(D88CUT_PATH, dir, {"/dev/stdin"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kOpenError + Eol());
  EXPECT_TRUE(dir.Files().empty());
}

// On a UTF-8 terminal the open error reads as Japanese; on one of another
// encoding, as everywhere else, it stays the Shift_JIS bytes.
TEST(Tool, OpenErrorOnATerminalIsInItsEncoding) {
  if (ForWindows()) GTEST_SKIP() << "a POSIX terminal";
  struct Case {
    std::vector<std::string> environment;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"LC_ALL", "LC_CTYPE", "LANG=ja_JP.UTF-8"},
       "ファイルをオープンできません.\r\n"},
      {{"LC_ALL=C.utf8", "LANG=ja_JP.eucJP"},
       "ファイルをオープンできません.\r\n"},
      {{"LC_ALL", "LC_CTYPE=ja_JP.SJIS", "LANG=C.UTF-8"}, kOpenError + "\r\n"},
      {{"LC_ALL", "LC_CTYPE", "LANG"}, kOpenError + "\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    d88test::RunOptions options;
    options.errorToTerminal = true;
    options.environment = c.environment;
    ToolResult r =
        d88test::RunTool(D88CUT_PATH, dir, {dir / "missing.d88"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err) << c.environment.back();
  }
}

// Any name opens, whatever the Windows code page: the arguments arrive as
// wide characters there. "café.d88" must not become "cafe.d88", nor
// "a¥b.d88" the path "a\b.d88", as the code page 932 conversion makes them.
TEST(Tool, OpensImagesWhateverTheirNames) {
  std::vector<std::string> names = {"ゲーム.d88", "ﾃﾞｨｽｸ.d88",
                                    "café.d88",   "a¥b.d88",
                                    "😀.d88",      "ディスク集/ゲーム.d88"};
  // Linux takes a name as its bytes, even ones that are not UTF-8.
  if (!ForWindows()) names.push_back("\x83Q\x81[\x83\x80.d88");
  TempDir images;
  ASSERT_EQ(mkdir((images / "ディスク集").c_str(), 0755), 0);
  Disk decoy = d88test::PlanDisk();
  decoy.At(8, 1).data = SectorData(99, 1);
  ASSERT_TRUE(d88test::WriteBytes(images / "cafe.d88", decoy.Build()));
  ASSERT_EQ(mkdir((images / "a").c_str(), 0755), 0);
  ASSERT_TRUE(d88test::WriteBytes(images / "a/b.d88", decoy.Build()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    Disk disk = d88test::PlanDisk();
    disk.At(8, 1).data = SectorData(static_cast<int>(100 + i), 1);
    ASSERT_TRUE(d88test::WriteBytes(images / names[i], disk.Build()));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    TempDir dir;
    ToolResult r = RunD88Cut(dir, {images / names[i]});
    EXPECT_EQ(r.status, 0) << names[i];
    EXPECT_EQ(r.err, "") << names[i];
    Bytes prog = dir.Files()["PROG"];
    prog.resize(256);
    EXPECT_TRUE(prog == SectorData(static_cast<int>(100 + i), 1)) << names[i];
  }
}

TEST(Tool, ImageWithoutADiskCutsNothing) {
  for (std::size_t size : {0u, 100u, 687u}) {
    TempDir dir;
    ToolResult r = Cut(dir, Bytes(size, 0x55));
    EXPECT_EQ(r.status, 0) << size;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.Files().empty());
  }
}

// ---- The cut plan ----

TEST(Tool, CutsAllNineFilesInPlanOrder) {
  TempDir dir;
  // The second disk has every sector too; only the first disk counts.
  Disk second = d88test::PlanDisk();
  second.At(8, 1).data = SectorData(200, 1);
  ToolResult r =
      Cut(dir, d88test::Concat({d88test::PlanDisk().Build(), second.Build()}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Progress(kPlanNames));
  EXPECT_EQ(r.err, "");
  std::map<std::string, Bytes> want = WholePlan();
  std::map<std::string, Bytes> got = dir.Files();
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [name, bytes] : want) {
    EXPECT_EQ(got[name].size(), bytes.size()) << name;
    EXPECT_TRUE(got[name] == bytes) << name;
  }
}

struct DamageCase {
  const char* label;
  void (*damage)(Disk&);
  std::map<std::string, Bytes> changed;  // a missing file: an empty value
};

std::vector<DamageCase> DamageCases() {
  return {
      {"Track11Absent",
       [](Disk& d) { d.tracks.erase(11); },
       {{"PROG",
         d88test::Concat({d88test::StandardRun(8, 1, 48), Zeros(12288)})}}},
      {"FirstSectorOfMus01Missing",
       [](Disk& d) {
         auto& t = d.tracks[53];
         t.erase(t.begin() + 11);
       },
       {{"MUS01", {}}}},
      // MUS01 stops one sector short: the rest of it is zeros, not bytes of
      // MUS00 cut just before it.
      {"LastSectorOfMus01Missing",
       [](Disk& d) { d.tracks[53].pop_back(); },
       {{"MUS01",
         d88test::Concat({d88test::StandardRun(53, 12, 4), Zeros(256)})}}},
      // A short sector stops the run; the bytes it has are kept.
      {"ShortSectorInProg",
       [](Disk& d) { d.At(10, 5).data = SectorData(10, 5, 100); },
       {{"PROG", d88test::Concat({d88test::StandardRun(8, 1, 36),
                                  SectorData(10, 5, 100),
                                  Zeros(24576 - 36 * 256 - 100)})}}},
      {"ShortFirstSectorOfMus07",
       [](Disk& d) { d.At(56, 16).data = SectorData(56, 16, 128); },
       {{"MUS07", {}}}},
      {"MusicTracksAbsent",
       [](Disk& d) {
         for (int t = 53; t <= 56; ++t) d.tracks.erase(t);
       },
       {{"MUS00", {}},
        {"MUS01", {}},
        {"MUS02", {}},
        {"MUS03", {}},
        {"MUS04", {}},
        {"MUS05", {}},
        {"MUS06", {}},
        {"MUS07", {}}}},
  };
}

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class DamagedDisk : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDisk, CutsWhatIsThere) {
  Disk disk = d88test::PlanDisk();
  GetParam().damage(disk);
  std::map<std::string, Bytes> want = WholePlan();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : GetParam().changed) {
    if (bytes.empty()) {
      want.erase(name);
    } else {
      want[name] = bytes;
    }
  }
  for (const std::string& name : kPlanNames) {
    if (want.count(name) != 0) names.push_back(name);
  }

  TempDir dir;
  ToolResult r = Cut(dir, disk.Build());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Progress(names));
  EXPECT_EQ(r.err, "");
  std::map<std::string, Bytes> got = dir.Files();
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [name, bytes] : want) {
    EXPECT_TRUE(got[name] == bytes) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Plan, DamagedDisk, testing::ValuesIn(DamageCases()),
                         [](const auto& p) { return p.param.label; });

// Images whose fields point anywhere: the tool cuts what it can, each file
// at its plan length, and says nothing.
struct HostileCase {
  const char* label;
  Bytes (*make)();
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

Bytes Plan() { return d88test::PlanDisk().Build(); }

// Sets each of tracks first ... last of the table to offset.
Bytes WithTracksAt(int first, int last, std::uint32_t offset) {
  Bytes b = Plan();
  for (int t = first; t <= last; ++t) {
    d88test::PutU32(b, d88::TrackEntry(static_cast<std::size_t>(t)), offset);
  }
  return b;
}

Bytes WithSectorField(std::size_t field, std::uint32_t value) {
  Disk d = d88test::PlanDisk();
  Bytes b = d.Build();
  // Every sector header of the disk: 16 bytes, then 256 of data.
  for (std::size_t at = 688; at + 16 <= b.size(); at += 16 + 256) {
    d88test::PutU16(b, at + field, value);
  }
  return b;
}

std::vector<HostileCase> HostileCases() {
  return {
      {"TrackOffsetsNegative",
       [] { return WithTracksAt(0, 163, 0x80000000u); }},
      {"TrackOffsetsAllOnes", [] { return WithTracksAt(0, 163, 0xFFFFFFFFu); }},
      {"TrackOffsetsAtTheEnd",
       [] {
         return WithTracksAt(0, 163, static_cast<std::uint32_t>(Plan().size()));
       }},
      {"TrackOffsetsIntoTheHeader", [] { return WithTracksAt(0, 163, 16); }},
      {"TrackOffsetsOddlyPlaced", [] { return WithTracksAt(8, 56, 700); }},
      {"DiskSizeNegative",
       [] {
         Bytes b = Plan();
         d88test::PutU32(b, d88::kDiskSizeField, 0xFFFFFFF0u);
         return b;
       }},
      {"DiskSizeLargest",
       [] {
         Bytes b = Plan();
         d88test::PutU32(b, d88::kDiskSizeField, 0x7FFFFFFFu);
         return b;
       }},
      {"SectorCountsAllOnes", [] { return WithSectorField(4, 0xFFFF); }},
      {"SectorCountsOne", [] { return WithSectorField(4, 1); }},
      {"DataSizesAllOnes", [] { return WithSectorField(14, 0xFFFF); }},
      {"DataSizesZero", [] { return WithSectorField(14, 0); }},
      {"EndsInsideATrack",
       [] {
         Bytes b = Plan();
         b.resize(688 + 2 * 16 * 272 + 1000);
         return b;
       }},
      {"EndsInsideAHeader",
       [] {
         Bytes b = Plan();
         b.resize(688 + 5 * 272 + 7);
         return b;
       }},
  };
}

class HostileImage : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileImage, CutsSafely) {
  TempDir dir;
  ToolResult r = Cut(dir, GetParam().make());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::map<std::string, Bytes> want = WholePlan();
  std::string lines;
  for (const std::string& name : kPlanNames) {
    if (dir.Files().count(name) != 0) lines += "cutting ... " + name + Eol();
  }
  EXPECT_EQ(r.out, lines);
  for (const auto& [name, bytes] : dir.Files()) {
    ASSERT_EQ(want.count(name), 1u) << name;
    EXPECT_EQ(bytes.size(), want[name].size()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, HostileImage,
                         testing::ValuesIn(HostileCases()),
                         [](const auto& p) { return p.param.label; });

// ---- Output files ----

TEST(Tool, ReplacesExistingFilesAndLinksWithoutWritingThroughThem) {
  TempDir dir;
  TempDir elsewhere;
  Bytes old(30000, 0x77);
  ASSERT_TRUE(d88test::WriteBytes(dir / "PROG", old));
  ASSERT_TRUE(d88test::WriteBytes(elsewhere / "target", old));
  ASSERT_EQ(symlink((elsewhere / "target").c_str(), (dir / "MUS00").c_str()),
            0);
  // A file in the way of the first temporary name is left alone.
  ASSERT_TRUE(d88test::WriteBytes(dir / "MUS01.d88cut-0.tmp", old));

  ToolResult r = Cut(dir, d88test::PlanDisk().Build());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Progress(kPlanNames));
  std::map<std::string, Bytes> got = dir.Files();
  EXPECT_EQ(got.size(), 10u);
  EXPECT_TRUE(got["MUS01.d88cut-0.tmp"] == old);
  EXPECT_TRUE(got["MUS01"] == WholePlan()["MUS01"]);
  EXPECT_TRUE(got["PROG"] == WholePlan()["PROG"]);
  EXPECT_TRUE(got["MUS00"] == WholePlan()["MUS00"]);
  struct stat st;
  ASSERT_EQ(lstat((dir / "MUS00").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(d88test::ReadBytes(elsewhere / "target") == old);
}

TEST(Tool, FilesGetThePermissionsOfAPlainlyCreatedFile) {
  if (ForWindows()) GTEST_SKIP() << "no POSIX permissions on Windows";
  TempDir dir;
  std::string image = dir.path() + ".d88";
  ASSERT_TRUE(d88test::WriteBytes(image, d88test::PlanDisk().Build()));
  d88test::RunOptions options;
  options.umask = 027;
  ToolResult r = d88test::RunTool(D88CUT_PATH, dir, {image}, options);
  std::remove(image.c_str());
  EXPECT_EQ(r.status, 0);
  for (const std::string& name : kPlanNames) {
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
}

TEST(Tool, FailedWriteKeepsTheOldFileAndLeavesNoPartOfTheNew) {
  TempDir dir;
  Bytes old(100, 0x77);
  ASSERT_TRUE(d88test::WriteBytes(dir / "PROG", old));
  std::string image = dir.path() + ".d88";
  ASSERT_TRUE(d88test::WriteBytes(image, d88test::PlanDisk().Build()));
  // PROG (24,576 bytes) is too large to write; every music file fits.
  d88test::RunOptions options;
  options.fileSizeLimit = 8192;
  ToolResult r = d88test::RunTool(D88CUT_PATH, dir, {image}, options);
  std::remove(image.c_str());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, Progress(kPlanNames));
  ExpectWriteError(r.err, "PROG", "File too large");
  std::map<std::string, Bytes> got = dir.Files();
  std::map<std::string, Bytes> want = WholePlan();
  want["PROG"] = old;
  EXPECT_EQ(got.size(), 9u);
  for (const auto& [name, bytes] : want) {
    EXPECT_TRUE(got[name] == bytes) << name;
  }
}

TEST(Tool, UnwritableFileIsReportedAndTheRestAreCut) {
  TempDir dir;
  // Nothing can replace a folder named PROG with a file.
  ASSERT_EQ(mkdir((dir / "PROG").c_str(), 0755), 0);
  ASSERT_TRUE(d88test::WriteBytes(dir / "PROG/keep", {1, 2, 3}));

  ToolResult r = Cut(dir, d88test::PlanDisk().Build());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, Progress(kPlanNames));
  ExpectWriteError(r.err, "PROG", "Is a directory");

  std::map<std::string, Bytes> got = dir.Files();
  std::map<std::string, Bytes> want = WholePlan();
  EXPECT_EQ(got.size(), 9u);  // no temporary file left behind
  EXPECT_TRUE(d88test::ReadBytes(dir / "PROG/keep") == (Bytes{1, 2, 3}));
  for (const std::string& name : kPlanNames) {
    if (name != "PROG") {
      EXPECT_TRUE(got[name] == want[name]) << name;
    }
  }
}

TEST(Tool, LogOfBothStreamsReadsInTheOrderOfEvents) {
  // As in "d88cut IMAGE >log 2>&1": the error about PROG comes right after
  // its progress line, before the music files are cut.
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "PROG").c_str(), 0755), 0);
  std::string image = dir.path() + ".d88";
  ASSERT_TRUE(d88test::WriteBytes(image, d88test::PlanDisk().Build()));
  d88test::RunOptions options;
  options.mergeOutput = true;
  ToolResult r = d88test::RunTool(D88CUT_PATH, dir, {image}, options);
  std::remove(image.c_str());
  EXPECT_EQ(r.status, 2);
  std::string head = "cutting ... PROG" + Eol() + "cannot write PROG: ";
  std::string tail = Progress({kPlanNames.begin() + 1, kPlanNames.end()});
  ASSERT_GT(r.out.size(), head.size() + tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  std::string reason =
      r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
  EXPECT_EQ(reason.find('\n'), reason.size() - 1) << r.out;
}

// A file that only starts like a D88 image is refused as one that cannot be
// opened, and nothing is cut from it: a known format by its first bytes, or
// the plan's sectors among headers that mostly fit no track. Bytes whose
// headers fit no track but give the plan nothing are cut as before: nothing.
TEST(Tool, WhatIsNotADiskIsNotCut) {
  Bytes zip = d88test::PlanDisk().Build();
  zip[0] = 'P';
  zip[1] = 'K';
  zip[2] = 3;
  zip[3] = 4;
  Disk mostlyJunk = d88test::PlanDisk();
  for (int t = 60; t < 160; ++t) mostlyJunk.AddTrack(t, 0xEE, 7, 16, 1);
  for (const Bytes& image : {zip, mostlyJunk.Build()}) {
    TempDir dir;
    ToolResult r = Cut(dir, image);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kOpenError + Eol());
    EXPECT_TRUE(dir.Files().empty());
  }
  Disk junk;
  for (int t = 0; t < 10; ++t) junk.AddTrack(t, 0xEE, 7, 16, 1);
  TempDir dir;
  ToolResult r = Cut(dir, junk.Build());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.Files().empty());
  // With its headers a quarter fitting, the plan is cut.
  Disk quarter = d88test::PlanDisk();
  for (int t = 60; t < 90; ++t) quarter.AddTrack(t, 0xEE, 7, 16, 1);
  TempDir whole;
  EXPECT_EQ(Cut(whole, quarter.Build()).out, Progress(kPlanNames));
}
}  // namespace
