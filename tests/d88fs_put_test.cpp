// d88fs put, rm and mkdir and d88conv new --fs end to end, with the real
// binaries in fresh folders: FAT12 disks made and written, read back by
// d88fs and by mtools (mdir, mcopy on d88conv raw of them), fsck.fat and
// MAME's imgtool where they are installed; every refusal leaves the image
// byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "image/Layout.h"
#include "tests/D88Builder.h"
#include "tests/ToolRun.h"

#ifndef D88FS_PATH
#error "D88FS_PATH must name the d88fs binary"
#endif

namespace {

using d88test::Bytes;
using d88test::ReadBytes;
using d88test::RunOptions;
using d88test::TempDir;
using d88test::ToolResult;
using d88test::WriteBytes;

ToolResult Tool(const char* exe, const TempDir& dir,
                const std::vector<std::string>& args,
                const RunOptions& options = {}) {
  ToolResult r = d88test::RunTool(exe, dir, args, options);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

ToolResult Fs(const TempDir& dir, const std::vector<std::string>& args,
              const RunOptions& options = {}) {
  return Tool(D88FS_PATH, dir, args, options);
}

ToolResult Conv(const TempDir& dir, const std::vector<std::string>& args) {
  return Tool(D88CONV_PATH, dir, args);
}

bool Have(const std::string& program) {
  return !d88test::ForWindows() &&
         std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) ==
             0;
}

int Shell(const std::string& command, std::string* out = nullptr) {
  std::string text;
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0) {
    text.append(chunk, got);
  }
  int status = pclose(p);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes Noise(std::size_t size, unsigned seed) {
  Bytes b(size);
  unsigned x = seed * 2654435761u + 1;
  for (auto& byte : b) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(x >> 16);
  }
  return b;
}

// The forms of a FAT12 blank disk and what DOS makes of them: the room of
// an empty disk (every data cluster), as mdir counts it free.
struct Form {
  const char* name;
  int spt, bytes;  // a track's sectors, a sector's bytes
  int fatFirst, spf, rootFirst;
  long long room;
  bool imgtool;  // imgtool's FAT module reads 512-byte sectors only
};

const Form kForms[] = {
    {"2DD", 8, 512, 1, 2, 5, 634LL * 1024, true},
    {"2DD720", 9, 512, 1, 3, 7, 713LL * 1024, true},
    {"2HD", 8, 1024, 1, 2, 5, 1221LL * 1024, false},
    {"2HD144", 18, 512, 1, 9, 19, 2847LL * 512, true},
};

void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

// Where logical sector s's data lies in a disk new made (its tracks in
// order, each sector after a 16-byte header), from the disk's start.
std::size_t SectorAt(const Form& f, long s) {
  return 0x2B0 +
         static_cast<std::size_t>(s) * static_cast<std::size_t>(16 + f.bytes) +
         16;
}

// A new FAT12 disk of form at path, or a failed test.
void NewDisk(const TempDir& dir, const std::string& name, const Form& f,
             const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"new", name, f.name, "--fs", "fat12"};
  args.insert(args.end(), more.begin(), more.end());
  ToolResult r = Conv(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
}

// What mtools, fsck.fat and imgtool make of the disk at d88: each file of
// expected (path on the disk, bytes) read back the same. imgtool (0.251) is
// left out where it fails on disks mtools writes too (a file in the last
// two clusters reads as "Corrupt file").
void OthersRead(const TempDir& dir, const std::string& d88, const Form& f,
                const std::vector<std::pair<std::string, Bytes>>& expected,
                bool imgtool = true) {
  // Run against a Windows build, the Linux tools do not read its disks
  // again: d88fs's own reading is what is checked there.
  if (d88test::ForWindows()) return;
  if (!Have("mdir") && !Have("fsck.fat") && !Have("imgtool")) {
    GTEST_SKIP() << "mtools, fsck.fat and imgtool are not installed";
  }
  std::string flat = dir / "flat.img";
  ToolResult raw = Conv(dir, {"raw", d88, flat, "--force"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  std::string text;
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  if (Have("mdir")) {
    EXPECT_EQ(Shell(m + "mdir -/ -i '" + flat + "' ::", &text), 0) << text;
    for (const auto& [path, bytes] : expected) {
      std::string out = dir / "mcopy.out";
      std::remove(out.c_str());
      EXPECT_EQ(
          Shell(m + "mcopy -n -i '" + flat + "' '::" + path + "' '" + out + "'",
                &text),
          0)
          << text;
      EXPECT_EQ(ReadBytes(out), bytes) << "mcopy " << path;
    }
  }
  if (Have("fsck.fat")) {
    EXPECT_EQ(Shell("fsck.fat -n '" + flat + "'", &text), 0) << text;
    EXPECT_EQ(text.find("differ"), std::string::npos) << text;
  }
  if (imgtool && f.imgtool && Have("imgtool")) {
    EXPECT_EQ(Shell("imgtool dir d88_fat '" + dir / d88 + "'", &text), 0)
        << text;
    for (const auto& [path, bytes] : expected) {
      if (path.find('/') != std::string::npos) continue;
      std::string out = dir / "imgtool.out";
      std::remove(out.c_str());
      EXPECT_EQ(Shell("imgtool get d88_fat '" + dir / d88 + "' '" + path +
                          "' '" + out + "'",
                      &text),
                0)
          << text;
      EXPECT_EQ(ReadBytes(out), bytes) << "imgtool get " << path;
    }
  }
}

class PutForms : public testing::TestWithParam<Form> {};

TEST_P(PutForms, NewPutListGetRoundTripReadByOtherTools) {
  const Form& f = GetParam();
  TempDir dir;
  NewDisk(dir, "a.d88", f, {"--name", "Work"});
  ToolResult list = Fs(dir, {"list", "a.d88"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "a.d88 disk 0: FAT12, 0 files\n");

  // A file of several clusters and a part, an empty one, one of exactly
  // two sectors, one in a folder.
  std::vector<std::pair<std::string, Bytes>> files = {
      {"GAME.BIN", Noise(5000, 1)},
      {"EMPTY.TXT", {}},
      {"ONE.DAT", Noise(static_cast<std::size_t>(f.bytes) * 2, 2)},
  };
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(WriteBytes(dir / ("host-" + name), bytes));
  }
  ToolResult put =
      Fs(dir, {"put", "a.d88", "host-GAME.BIN", "--as", "game.bin"});
  ASSERT_EQ(put.status, 0) << put.err;
  EXPECT_EQ(put.out, "put host-GAME.BIN as game.bin (5000 bytes)\n");
  for (std::size_t i = 1; i < files.size(); ++i) {
    put = Fs(dir, {"put", "a.d88", "host-" + files[i].first, "--as",
                   files[i].first});
    ASSERT_EQ(put.status, 0) << put.err;
  }
  ToolResult mkdir = Fs(dir, {"mkdir", "a.d88", "SUB"});
  ASSERT_EQ(mkdir.status, 0) << mkdir.err;
  put = Fs(dir, {"put", "a.d88", "host-GAME.BIN", "--as", "SUB/IN.BIN"});
  ASSERT_EQ(put.status, 0) << put.err;
  files.push_back({"SUB/IN.BIN", files[0].second});

  list = Fs(dir, {"list", "a.d88"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("FAT12, 5 files"), std::string::npos) << list.out;
  for (const auto& [name, bytes] : files) {
    EXPECT_NE(list.out.find("  " + name + " "), std::string::npos)
        << name << "\n"
        << list.out;
    ToolResult get = Fs(dir, {"get", "a.d88", name, "--to", "out", "--force"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadBytes(dir / ("out/" + name)), bytes) << name;
  }
  OthersRead(dir, "a.d88", f, files);
}

// A name in kana is stored in code page 932 (half-width katakana one byte
// each, others two) and read back under the name given.
TEST(Put, KanaNamesInCodePage932) {
  TempDir dir;
  const Form& f = kForms[3];
  NewDisk(dir, "a.d88", f);
  Bytes data = Noise(700, 3);
  ASSERT_TRUE(WriteBytes(dir / "k.bin", data));
  ToolResult put = Fs(dir, {"put", "a.d88", "k.bin", "--as", "ｹﾞｰﾑ.ﾃﾞｰ"});
  ASSERT_EQ(put.status, 0) << put.err;
  put = Fs(dir, {"put", "a.d88", "k.bin", "--as", "漢字.TXT"});
  ASSERT_EQ(put.status, 0) << put.err;
  Bytes image = ReadBytes(dir / "a.d88");
  std::size_t root = SectorAt(f, f.rootFirst);
  Bytes first(image.begin() + static_cast<long>(root),
              image.begin() + static_cast<long>(root) + 11);
  EXPECT_EQ(first, (Bytes{0xB9, 0xDE, 0xB0, 0xD1, ' ', ' ', ' ', ' ', 0xC3,
                          0xDE, 0xB0}));
  Bytes second(image.begin() + static_cast<long>(root) + 32,
               image.begin() + static_cast<long>(root) + 43);
  EXPECT_EQ(second,
            (Bytes{0x8A, 0xBF, 0x8E, 0x9A, ' ', ' ', ' ', ' ', 'T', 'X', 'T'}));
  for (const char* name : {"ｹﾞｰﾑ.ﾃﾞｰ", "漢字.TXT"}) {
    ToolResult get = Fs(dir, {"get", "a.d88", name, "--to", "out"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(ReadBytes(dir / (std::string("out/") + name)), data) << name;
  }
  if (Have("fsck.fat")) {
    Conv(dir, {"raw", "a.d88", "f.img"});
    std::string text;
    EXPECT_EQ(Shell("fsck.fat -n '" + dir / "f.img" + "'", &text), 0) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Fat12, PutForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& p) {
                           return std::string(p.param.name);
                         });

class FullForms : public testing::TestWithParam<Form> {};

// An empty disk takes a file of exactly its room; one byte more is refused,
// naming the room, and leaves the image as it was.
TEST_P(FullForms, ExactlyFullFitsAndOneByteMoreIsRefused) {
  const Form& f = GetParam();
  TempDir dir;
  NewDisk(dir, "full.d88", f);
  NewDisk(dir, "over.d88", f);
  Bytes all = Noise(static_cast<std::size_t>(f.room), 7);
  ASSERT_TRUE(WriteBytes(dir / "all.bin", all));
  Bytes more = all;
  more.push_back(0x5A);
  ASSERT_TRUE(WriteBytes(dir / "more.bin", more));

  Bytes before = ReadBytes(dir / "over.d88");
  ToolResult over = Fs(dir, {"put", "over.d88", "more.bin"});
  EXPECT_EQ(over.status, 3);
  EXPECT_NE(over.err.find(std::to_string(f.room + 1) +
                          " bytes asked for, "
                          "room for " +
                          std::to_string(f.room)),
            std::string::npos)
      << over.err;
  EXPECT_EQ(ReadBytes(dir / "over.d88"), before);

  ToolResult full = Fs(dir, {"put", "full.d88", "all.bin"});
  ASSERT_EQ(full.status, 0) << full.err;
  ToolResult get = Fs(dir, {"get", "full.d88", "ALL.BIN", "--to", "out"});
  ASSERT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(ReadBytes(dir / "out/ALL.BIN"), all);
  // Nothing more fits, not even an empty file's entry is refused (it takes
  // no cluster).
  ASSERT_TRUE(WriteBytes(dir / "one.bin", Bytes{1}));
  before = ReadBytes(dir / "full.d88");
  ToolResult one = Fs(dir, {"put", "full.d88", "one.bin"});
  EXPECT_EQ(one.status, 3);
  EXPECT_NE(one.err.find("1 bytes asked for, room for 0"), std::string::npos)
      << one.err;
  EXPECT_EQ(ReadBytes(dir / "full.d88"), before);
  OthersRead(dir, "full.d88", f, {{"ALL.BIN", all}}, false);
}

INSTANTIATE_TEST_SUITE_P(Fat12, FullForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& p) {
                           return std::string(p.param.name);
                         });

const Form& k2HD144 = kForms[3];

// A disk of two files, HELLO.TXT and DATA.BIN, in a fresh folder.
void TwoFiles(const TempDir& dir, const std::string& name = "a.d88") {
  NewDisk(dir, name, k2HD144);
  ASSERT_TRUE(WriteBytes(dir / "HELLO.TXT", Bytes{'h', 'i', '\r', '\n'}));
  ASSERT_TRUE(WriteBytes(dir / "DATA.BIN", Noise(3000, 5)));
  ToolResult put = Fs(dir, {"put", name, "HELLO.TXT", "DATA.BIN"});
  ASSERT_EQ(put.status, 0) << put.err;
  ASSERT_TRUE(WriteBytes(dir / "NEW.BIN", Noise(600, 6)));
}

void Poke(const TempDir& dir, const std::string& name, std::size_t at,
          std::initializer_list<unsigned char> bytes) {
  Bytes b = ReadBytes(dir / name);
  ASSERT_LE(at + bytes.size(), b.size());
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
  ASSERT_TRUE(WriteBytes(dir / name, b));
}

struct Refusal {
  const char* what;
  // Breaks the disk a.d88 (two files) as the case needs.
  void (*setup)(const TempDir& dir);
  std::vector<std::string> args;
  int status;
  const char* said;
  int forcedStatus;  // with --force added: -1 when it stays refused
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

void NoSetup(const TempDir&) {}

void Protect(const TempDir& dir) {
  ToolResult r = Conv(dir, {"set", "a.d88", "--protect", "on"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// The second FAT copy's first entry bytes changed: the copies differ.
void FatsDiffer(const TempDir& dir) {
  const Form& f = k2HD144;
  Poke(dir, "a.d88", SectorAt(f, f.fatFirst + f.spf) + 40, {0x12, 0x34});
}

// HELLO.TXT's entry (the root's first) given DATA.BIN's first cluster:
// the chains cross.
void Crossed(const TempDir& dir) {
  Poke(dir, "a.d88", SectorAt(k2HD144, k2HD144.rootFirst) + 26, {3, 0});
}

const Refusal kRefusals[] = {
    {"exists",
     NoSetup,
     {"put", "a.d88", "DATA.BIN", "--as", "HELLO.TXT"},
     3,
     "HELLO.TXT exists; --force replaces it",
     0},
    {"exists in any case",
     NoSetup,
     {"put", "a.d88", "DATA.BIN", "--as", "hello.txt"},
     3,
     "hello.txt exists; --force replaces it",
     0},
    {"blank in a name",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "A B.TXT"},
     3,
     "the name \"A B.TXT\" cannot be stored: it holds a blank",
     -1},
    {"nine bytes",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "ABCDEFGHI.TXT"},
     3,
     "9 bytes before the dot, of the 8 a FAT12 name holds",
     -1},
    {"four after the dot",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "A.TEXT"},
     3,
     "4 bytes after the dot, of the 3",
     -1},
    {"kana too long",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "ゲームデータ.TXT"},
     3,
     "12 bytes before the dot",
     -1},
    {"no code page 932",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "\xF0\x9F\x98\x80.TXT"},
     3,
     "cannot be written in code page 932",
     -1},
    {"a device",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "CON.TXT"},
     3,
     "name of a DOS device",
     -1},
    {"two dots",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "A.B.C"},
     3,
     "one dot at most",
     -1},
    {"folder missing",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "NONE/X.TXT"},
     3,
     "no folder NONE",
     -1},
    {"one of two refused",
     NoSetup,
     {"put", "a.d88", "DATA.BIN", "HELLO.TXT", "--as", "X.BIN"},
     1,
     "",
     -2},
    {"second of two exists",
     NoSetup,
     {"put", "a.d88", "NEW.BIN", "HELLO.TXT"},
     3,
     "HELLO.TXT exists",
     0},
    {"rm of no file",
     NoSetup,
     {"rm", "a.d88", "HELLO.TXT", "NONE.TXT"},
     2,
     "no file NONE.TXT; nothing is removed",
     -1},
    {"rm in no folder",
     NoSetup,
     {"rm", "a.d88", "NONE/X.TXT"},
     2,
     "no folder NONE; nothing is removed",
     -1},
    {"address past 0xFFFF",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--load", "0x10000"},
     1,
     "--load 0x10000: an address is 0 to 65535, or 0x0000 to 0xFFFF",
     -2},
    {"address in hex without 0x",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--exec", "8000h"},
     1,
     "--exec 8000h: an address is",
     -2},
    {"mkdir over a file",
     NoSetup,
     {"mkdir", "a.d88", "HELLO.TXT"},
     3,
     "HELLO.TXT exists",
     -1},
    {"bad type",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--type", "exe"},
     1,
     "--type exe: a FAT12 type is readonly",
     1},
    {"an address",
     NoSetup,
     {"put", "a.d88", "HELLO.TXT", "--as", "N.TXT", "--load", "0x8000"},
     1,
     "FAT12 keeps no load or exec address",
     1},
    {"write-protected put",
     Protect,
     {"put", "a.d88", "HELLO.TXT", "--as", "NEW.TXT"},
     3,
     "disk 0: is write-protected; nothing is written",
     0},
    {"write-protected rm",
     Protect,
     {"rm", "a.d88", "HELLO.TXT"},
     3,
     "is write-protected",
     0},
    {"write-protected mkdir",
     Protect,
     {"mkdir", "a.d88", "D"},
     3,
     "is write-protected",
     0},
    {"FAT copies differ",
     FatsDiffer,
     {"put", "a.d88", "HELLO.TXT", "--as", "NEW.TXT"},
     2,
     "the copies of the FAT differ",
     0},
    {"FAT copies differ, rm",
     FatsDiffer,
     {"rm", "a.d88", "HELLO.TXT"},
     2,
     "its file system is not sound",
     0},
    {"crossed chains",
     Crossed,
     {"put", "a.d88", "HELLO.TXT", "--as", "NEW.TXT"},
     2,
     "DATA.BIN: its chain crosses another file's at cluster 3",
     0},
};

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, LeaveTheImageByteIdentical) {
  const Refusal& c = GetParam();
  TempDir dir;
  TwoFiles(dir);
  c.setup(dir);
  Bytes before = ReadBytes(dir / "a.d88");
  ToolResult r = Fs(dir, c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
  if (c.forcedStatus == -2) return;  // a usage error whatever is forced
  std::vector<std::string> forced = c.args;
  forced.push_back("--force");
  r = Fs(dir, forced);
  if (c.forcedStatus < 0) {
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
  } else {
    EXPECT_EQ(r.status, c.forcedStatus) << r.err;
    if (c.forcedStatus == 0) {
      EXPECT_NE(ReadBytes(dir / "a.d88"), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Put, Refusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& p) {
                           std::string name;
                           for (const char* at = p.param.what; *at != 0; ++at) {
                             char ch = *at;
                             bool word = (ch >= 'a' && ch <= 'z') ||
                                         (ch >= 'A' && ch <= 'Z') ||
                                         (ch >= '0' && ch <= '9');
                             name += word ? ch : '_';
                           }
                           return name;
                         });

// --force replaces a file: its old clusters freed, the new bytes read back,
// the disk clean.
TEST(Put, ForceReplacesAFile) {
  TempDir dir;
  TwoFiles(dir);
  Bytes shorter = Noise(100, 9);
  ASSERT_TRUE(WriteBytes(dir / "new.bin", shorter));
  ToolResult r =
      Fs(dir, {"put", "a.d88", "new.bin", "--as", "DATA.BIN", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  ToolResult get = Fs(dir, {"get", "a.d88", "DATA.BIN", "--to", "out"});
  ASSERT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(ReadBytes(dir / "out/DATA.BIN"), shorter);
  ToolResult list = Fs(dir, {"list", "a.d88"});
  EXPECT_NE(list.out.find("FAT12, 2 files"), std::string::npos) << list.out;
  OthersRead(
      dir, "a.d88", k2HD144,
      {{"DATA.BIN", shorter}, {"HELLO.TXT", Bytes{'h', 'i', '\r', '\n'}}});
}

// In a file of three disks only the one written changes, and in it only
// the FAT copies, the root's sector and the file's own clusters.
TEST(Put, OnlyTheChosenDiskAndTheChangesSectorsChange) {
  TempDir dir;
  const Form& f = k2HD144;
  NewDisk(dir, "0.d88", f, {"--name", "ZERO"});
  NewDisk(dir, "1.d88", f, {"--name", "ONE"});
  NewDisk(dir, "2.d88", kForms[2], {"--name", "TWO"});
  ToolResult join = Conv(dir, {"join", "all.d88", "0.d88", "1.d88", "2.d88"});
  ASSERT_EQ(join.status, 0) << join.err;
  Bytes before = ReadBytes(dir / "all.d88");
  Bytes disk0 = ReadBytes(dir / "0.d88"), disk2 = ReadBytes(dir / "2.d88");
  std::size_t base = disk0.size(), size = ReadBytes(dir / "1.d88").size();

  Bytes data = Noise(1500, 11);  // three clusters of 512 bytes
  ASSERT_TRUE(WriteBytes(dir / "F.BIN", data));
  ToolResult put = Fs(dir, {"put", "all.d88", "F.BIN", "--disk", "1"});
  ASSERT_EQ(put.status, 0) << put.err;
  Bytes after = ReadBytes(dir / "all.d88");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(base),
                         disk0.begin()));
  EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(base + size),
                         after.end(), disk2.begin()));
  // The logical sectors of disk 1 whose bytes changed.
  std::set<long> changed;
  for (std::size_t i = base; i < base + size; ++i) {
    if (after[i] == before[i]) continue;
    std::size_t in = i - base;
    ASSERT_GE(in, 0x2B0u) << "a header byte changed at " << in;
    std::size_t per = static_cast<std::size_t>(16 + f.bytes);
    ASSERT_GE((in - 0x2B0) % per, 16u) << "a sector header changed at " << in;
    changed.insert(static_cast<long>((in - 0x2B0) / per));
  }
  // FAT 1 and 2 (their first sectors), the root's first sector, clusters
  // 2-4 (the data starts at sector 33).
  std::set<long> expected = {1, 10, 19, 33, 34, 35};
  EXPECT_EQ(changed, expected);

  ToolResult list0 = Fs(dir, {"list", "all.d88", "--disk", "0"});
  EXPECT_EQ(list0.out, "all.d88 disk 0: FAT12, 0 files\n");
  ToolResult get =
      Fs(dir, {"get", "all.d88", "F.BIN", "--disk", "1", "--to", "out"});
  ASSERT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(ReadBytes(dir / "out/F.BIN"), data);
}

// rm frees the clusters in both FAT copies: a file of the whole room fits
// again, and mdir counts the disk free as new.
TEST(Put, RmThenPutReusesTheSpace) {
  TempDir dir;
  const Form& f = kForms[0];
  NewDisk(dir, "a.d88", f);
  Bytes fresh = ReadBytes(dir / "a.d88");
  Bytes half = Noise(static_cast<std::size_t>(f.room / 2), 3);
  Bytes all = Noise(static_cast<std::size_t>(f.room), 4);
  ASSERT_TRUE(WriteBytes(dir / "HALF.BIN", half));
  ASSERT_TRUE(WriteBytes(dir / "ALL.BIN", all));
  ASSERT_EQ(Fs(dir, {"put", "a.d88", "HALF.BIN"}).status, 0);
  ToolResult over = Fs(dir, {"put", "a.d88", "ALL.BIN"});
  EXPECT_EQ(over.status, 3) << over.err;
  ToolResult rm = Fs(dir, {"rm", "a.d88", "half.bin"});
  ASSERT_EQ(rm.status, 0) << rm.err;
  EXPECT_EQ(rm.out, "removed half.bin\n");
  ToolResult list = Fs(dir, {"list", "a.d88"});
  EXPECT_EQ(list.out, "a.d88 disk 0: FAT12, 0 files\n");
  // Both FATs as new: every cluster free again.
  Bytes now = ReadBytes(dir / "a.d88");
  for (long s = f.fatFirst; s < f.fatFirst + 2 * f.spf; ++s) {
    std::size_t at = SectorAt(f, s);
    EXPECT_TRUE(std::equal(now.begin() + static_cast<long>(at),
                           now.begin() + static_cast<long>(at) + f.bytes,
                           fresh.begin() + static_cast<long>(at)))
        << "FAT sector " << s;
  }
  ToolResult put = Fs(dir, {"put", "a.d88", "ALL.BIN"});
  ASSERT_EQ(put.status, 0) << put.err;
  OthersRead(dir, "a.d88", f, {{"ALL.BIN", all}}, false);
}

// Folders in folders: made one under another, files put into the deepest,
// removed again once empty; a folder that holds files is not removed.
TEST(Put, NestedFolders) {
  TempDir dir;
  const Form& f = k2HD144;
  NewDisk(dir, "a.d88", f);
  Bytes data = Noise(1200, 8);
  ASSERT_TRUE(WriteBytes(dir / "x.bin", data));
  for (const char* folder : {"A", "A/B", "A/B/C"}) {
    ToolResult r = Fs(dir, {"mkdir", "a.d88", folder});
    ASSERT_EQ(r.status, 0) << folder << r.err;
    EXPECT_EQ(r.out, std::string("made folder ") + folder + "\n");
  }
  Bytes before = ReadBytes(dir / "a.d88");
  ToolResult missing = Fs(dir, {"mkdir", "a.d88", "A/X/Y"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("no folder A/X"), std::string::npos)
      << missing.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
  ASSERT_EQ(Fs(dir, {"put", "a.d88", "x.bin", "--as", "A/B/C/X.BIN"}).status,
            0);
  ToolResult notEmpty = Fs(dir, {"rm", "a.d88", "A/B/C"});
  EXPECT_EQ(notEmpty.status, 3);
  EXPECT_NE(notEmpty.err.find("is a folder that holds files"),
            std::string::npos)
      << notEmpty.err;
  ToolResult list = Fs(dir, {"list", "a.d88"});
  EXPECT_NE(list.out.find("  A/B/C/X.BIN "), std::string::npos) << list.out;
  OthersRead(dir, "a.d88", f, {{"A/B/C/X.BIN", data}});
  if (Have("mdir")) {
    Conv(dir, {"raw", "a.d88", "f.img", "--force"});
    std::string text;
    EXPECT_EQ(
        Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + dir / "f.img" + "' ::A/B/C",
              &text),
        0);
    EXPECT_NE(text.find("X        BIN"), std::string::npos) << text;
  }
  ASSERT_EQ(Fs(dir, {"rm", "a.d88", "A/B/C/X.BIN"}).status, 0);
  ToolResult rm = Fs(dir, {"rm", "a.d88", "A/B/C"});
  EXPECT_EQ(rm.status, 0) << rm.err;
  list = Fs(dir, {"list", "a.d88"});
  EXPECT_EQ(list.out.find("C/"), std::string::npos) << list.out;
  OthersRead(dir, "a.d88", f, {});
}

// The entry's date is the host file's time, in the local time of the time
// zone the tool runs in.
TEST(Put, DateIsTheHostFilesTimeInLocalTime) {
  TempDir dir;
  NewDisk(dir, "a.d88", k2HD144);
  ASSERT_TRUE(WriteBytes(dir / "T.TXT", Bytes{'t'}));
  // 2001-02-03 04:05:06 UTC.
  utimbuf times{981173106, 981173106};
  ASSERT_EQ(utime((dir / "T.TXT").c_str(), &times), 0);
  RunOptions tokyo;
  tokyo.environment = {"TZ=JST-9"};
  ToolResult put = Fs(dir, {"put", "a.d88", "T.TXT"}, tokyo);
  ASSERT_EQ(put.status, 0) << put.err;
  ToolResult list = Fs(dir, {"list", "a.d88"});
  EXPECT_NE(list.out.find("2001-02-03 13:05"), std::string::npos) << list.out;
  if (Have("mdir")) {
    Conv(dir, {"raw", "a.d88", "f.img"});
    std::string text;
    Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + dir / "f.img" + "' ::", &text);
    EXPECT_NE(text.find("2001-02-03  13:05"), std::string::npos) << text;
  }
}

// A write that fails half-way (the file size limit) leaves the image as it
// was and no temporary file beside it.
TEST(Put, AFailedWriteLeavesTheImage) {
  TempDir dir;
  TwoFiles(dir);
  Bytes before = ReadBytes(dir / "a.d88");
  ASSERT_TRUE(WriteBytes(dir / "N.BIN", Noise(4000, 2)));
  RunOptions limit;
  limit.fileSizeLimit = 100000;
  ToolResult r = Fs(dir, {"put", "a.d88", "N.BIN"}, limit);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
  // Ended by the signal (POSIX systems: a Windows program cannot catch
  // SIGXFSZ, wine ends it before its handler runs).
  if (!d88test::ForWindows()) {
    limit.fileSizeSignal = true;
    r = Fs(dir, {"put", "a.d88", "N.BIN"}, limit);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
  }
  std::set<std::string> names;
  for (const auto& [name, bytes] : dir.Files()) names.insert(name);
  std::set<std::string> expected = {"a.d88", "HELLO.TXT", "DATA.BIN", "NEW.BIN",
                                    "N.BIN"};
  EXPECT_EQ(names, expected);
}

// A disk of another file system is not written into, and says which ones
// are.
TEST(Put, ForcedAsAnotherFileSystemNothingIsWritten) {
  TempDir dir;
  std::string images = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  Bytes hu = ReadBytes(images + "HuBASIC_Format_2D.d88");
  ASSERT_FALSE(hu.empty());
  ASSERT_TRUE(WriteBytes(dir / "hu.d88", hu));
  ASSERT_TRUE(WriteBytes(dir / "X.TXT", Bytes{'x'}));
  // Forced as FAT12, it holds no volume the writer can use.
  ToolResult r = Fs(dir, {"put", "hu.d88", "X.TXT", "--fs", "fat12"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(ReadBytes(dir / "hu.d88"), hu);
  // As the file system it is, it is written into.
  r = Fs(dir, {"put", "hu.d88", "X.TXT"});
  EXPECT_EQ(r.status, 0) << r.err;
  ToolResult list = Fs(dir, {"list", "hu.d88"});
  EXPECT_NE(list.out.find("Hu-BASIC, 3 files"), std::string::npos) << list.out;
}

// A disk the D88 reader cannot take whole is not written into, though list
// reads it: here its size field runs past the end of the file.
TEST(Put, ADiskTheReaderRefusesIsNotWritten) {
  TempDir dir;
  TwoFiles(dir);
  Bytes image = ReadBytes(dir / "a.d88");
  d88::PutU32(image.data() + d88::kDiskSizeField,
              static_cast<std::uint32_t>(image.size() + 4096));
  ASSERT_TRUE(WriteBytes(dir / "a.d88", image));
  ToolResult list = Fs(dir, {"list", "a.d88"});
  ASSERT_EQ(list.status, 0) << list.err;
  ToolResult r = Fs(dir, {"put", "a.d88", "NEW.BIN", "--force"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(
      r.err.find("disk 0: its disk-size field (" +
                 std::to_string(image.size() + 4096) + ") runs past the file"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("d88conv fix writes a copy that can be"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), image);
}

// A disk mtools formatted and wrote: files put into it beside its own, and
// its own read back by mcopy unchanged.
TEST(Put, IntoADiskMtoolsWrote) {
  if (!Have("mformat") || !Have("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  TempDir dir;
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  std::string img = dir / "m.img";
  Bytes old = Noise(20000, 12);
  ASSERT_TRUE(WriteBytes(dir / "OLD.BIN", old));
  std::string text;
  ASSERT_EQ(Shell(m + "mformat -C -i '" + img + "' -f 1440 :: && " + m +
                      "mmd -i '" + img + "' ::KEEP && " + m + "mcopy -i '" +
                      img + "' '" + dir / "OLD.BIN" + "' ::KEEP/OLD.BIN",
                  &text),
            0)
      << text;
  ToolResult d88 = Conv(dir, {"d88", "m.img", "m.d88"});
  ASSERT_EQ(d88.status, 0) << d88.err;
  Bytes added = Noise(9000, 13);
  ASSERT_TRUE(WriteBytes(dir / "ADD.BIN", added));
  ToolResult put = Fs(dir, {"put", "m.d88", "ADD.BIN", "--as", "KEEP/ADD.BIN"});
  ASSERT_EQ(put.status, 0) << put.err;
  ASSERT_EQ(Fs(dir, {"mkdir", "m.d88", "NEW"}).status, 0);
  OthersRead(dir, "m.d88", k2HD144,
             {{"KEEP/OLD.BIN", old}, {"KEEP/ADD.BIN", added}});
}

// new --fs: each form, and usage errors naming the file system and the
// form; a label FAT12 cannot hold is refused with nothing written.
TEST(New, FormsAndRefusals) {
  TempDir dir;
  for (const Form& f : kForms) {
    std::string name = std::string(f.name) + ".d88";
    ToolResult r = Conv(dir, {"new", name, f.name, "--fs", "fat12"});
    ASSERT_EQ(r.status, 0) << r.err;
    ToolResult info = Tool(D88INFO_PATH, dir, {name});
    EXPECT_EQ(info.status, 0) << info.out << info.err;
  }
  // The sizes: 640 KB of 8 sectors a track, 720 KB of 9.
  EXPECT_EQ(ReadBytes(dir / "2DD.d88").size(), 0x2B0u + 1280u * 528u);
  EXPECT_EQ(ReadBytes(dir / "2DD720.d88").size(), 0x2B0u + 1440u * 528u);
  ToolResult r = Conv(dir, {"new", "x.d88", "2D", "--fs", "fat12"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("2D: is not a form of FAT12 (--fs fat12)"),
            std::string::npos)
      << r.err;
  r = Conv(dir, {"new", "x.d88", "2HD", "--fs", "cpm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--fs cpm"), std::string::npos) << r.err;
  r = Conv(dir, {"new", "x.d88", "2HD", "--fs", "fat12", "--unformatted"});
  EXPECT_EQ(r.status, 1);
  r = Conv(dir,
           {"new", "x.d88", "2HD", "--fs", "fat12", "--name", "TWELVE CHARS"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("a FAT12 volume label holds 11"), std::string::npos)
      << r.err;
  r = Conv(dir, {"new", "x.d88", "2HD", "--fs", "fat12", "--name", "A.B"});
  EXPECT_EQ(r.status, 3);
  struct stat st;
  EXPECT_NE(stat((dir / "x.d88").c_str(), &st), 0);
  // An existing output only with --force.
  Bytes before = ReadBytes(dir / "2HD.d88");
  r = Conv(dir, {"new", "2HD.d88", "2HD144", "--fs", "fat12"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(ReadBytes(dir / "2HD.d88"), before);
  r = Conv(dir, {"new", "2HD.d88", "2HD144", "--fs", "fat12", "--force",
                 "--name", "Label"});
  EXPECT_EQ(r.status, 0) << r.err;
  if (Have("mdir")) {
    Conv(dir, {"raw", "2HD.d88", "f.img"});
    std::string text;
    Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + dir / "f.img" + "' ::", &text);
    EXPECT_NE(text.find("Volume in drive : is LABEL"), std::string::npos)
        << text;
  }
}

// ---------------------------------------------------------------------
// The DISK BASICs: N88-BASIC, Hu-BASIC and F-BASIC, each form.

struct BasicForm {
  const char* fs;     // as --fs names it
  const char* title;  // as list names it
  const char* form;
  long long room;  // bytes of an empty disk's free clusters
  // What list calls a text file and a binary one put without --type.
  const char* textType;
  const char* binType;
  // The byte get pads a text file's last sector with; -1 where the file
  // system records the length of a binary one.
  int textPad;
  bool binExact;
  // A type named with --type, and what list calls it.
  const char* type;
  const char* typeListed;
  // The longest name the file system holds, and one byte more.
  const char* longest;
  const char* tooLong;
  bool folders;
};

const BasicForm kBasicForms[] = {
    {"n88", "N88-BASIC", "1D", 139264, "ascii", "machine", 0x00, false, "basic",
     "basic", "ABCDEF.XYZ", "ABCDEFG.XYZ", false},
    {"n88", "N88-BASIC", "2D", 323584, "ascii", "machine", 0x00, false, "basic",
     "basic", "ABCDEF.XYZ", "ABCDEF.WXYZ", false},
    {"n88", "N88-BASIC", "2DD", 651264, "ascii", "machine", 0x00, false,
     "basic", "basic", "ABCDEF.XYZ", "ABCDEFG.XYZ", false},
    {"n88", "N88-BASIC", "2HD", 1005056, "ascii", "machine", 0x00, false,
     "basic", "basic", "ABCDEF.XYZ", "ABCDEFG.XYZ", false},
    {"n88", "N88-BASIC", "1DD", 323584, "ascii", "machine", 0x00, false,
     "basic", "basic", "ABCDEF.XYZ", "ABCDEFG.XYZ", false},
    {"hubasic", "Hu-BASIC", "2D", 319488, "asc", "bin", 0x00, true, "bas",
     "bas", "ABCDEFGHIJKLM.XYZ", "ABCDEFGHIJKLMN.XYZ", true},
    {"hubasic", "Hu-BASIC", "2DD", 647168, "asc", "bin", 0x00, true, "bas",
     "bas", "ABCDEFGHIJKLM.XYZ", "ABCDEFGHIJKLM.WXYZ", true},
    {"hubasic", "Hu-BASIC", "2HD", 1011712, "asc", "bin", 0x00, true, "bas",
     "bas", "ABCDEFGHIJKLM.XYZ", "ABCDEFGHIJKLMN.XYZ", true},
    {"fbasic", "F-BASIC", "2D", 311296, "data/ascii", "machine/binary", 0x1A,
     false, "basic/ascii", "basic/ascii", "ABCDEFGH", "ABCDEFGHI", false},
    {"fbasic", "F-BASIC", "2DD", 638976, "data/ascii", "machine/binary", 0x1A,
     false, "basic", "basic/binary", "ABC.DEFG", "ABCD.EFGH", false},
};

void PrintTo(const BasicForm& f, std::ostream* os) {
  *os << f.fs << " " << f.form;
}

std::string BasicFormName(const testing::TestParamInfo<BasicForm>& p) {
  return std::string(p.param.fs) + "_" + p.param.form;
}

// A new disk of form at name, or a failed test.
void NewBasic(const TempDir& dir, const std::string& name, const BasicForm& f) {
  ToolResult r = Conv(dir, {"new", name, f.form, "--fs", f.fs});
  ASSERT_EQ(r.status, 0) << r.err;
}

// The line list gives of the file name, or "".
std::string ListLine(const std::string& list, const std::string& name) {
  std::size_t at = list.find("  " + name + " ");
  if (at == std::string::npos) return "";
  std::size_t end = list.find('\n', at);
  return list.substr(at, end == std::string::npos ? end : end - at);
}

// data as get gives it back from a file system that records no length:
// its sectors whole, the last padded with pad.
Bytes Padded(Bytes data, int pad) {
  while (data.empty() || data.size() % 256 != 0) {
    data.push_back(static_cast<unsigned char>(pad));
  }
  return data;
}

// The bytes get gives of name, or a failed test.
Bytes Got(const TempDir& dir, const std::string& image,
          const std::string& name) {
  ToolResult get = Fs(dir, {"get", image, name, "--to", "out", "--force"});
  EXPECT_EQ(get.status, 0) << name << ": " << get.err;
  return ReadBytes(dir / ("out/" + name));
}

class BasicForms : public testing::TestWithParam<BasicForm> {};

// A new disk lists as its file system with no file; a text file and a
// binary one put without --type take the text type and the binary one, a
// file put with --type the one named, and get gives each back.
TEST_P(BasicForms, NewPutListGet) {
  const BasicForm& f = GetParam();
  TempDir dir;
  NewBasic(dir, "a.d88", f);
  ToolResult list = Fs(dir, {"list", "a.d88"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, std::string("a.d88 disk 0: ") + f.title + ", 0 files\n");

  std::string text = "10 PRINT \"HELLO\"\r\n20 END\r\n\x1A";
  Bytes textBytes(text.begin(), text.end());
  Bytes bin = Noise(700, 11);
  ASSERT_TRUE(WriteBytes(dir / "T.TXT", textBytes));
  ASSERT_TRUE(WriteBytes(dir / "B.BIN", bin));
  ToolResult put = Fs(dir, {"put", "a.d88", "T.TXT", "B.BIN"});
  ASSERT_EQ(put.status, 0) << put.err;
  EXPECT_EQ(put.out,
            "put T.TXT as T.TXT (27 bytes)\nput B.BIN as B.BIN (700 bytes)\n");
  put = Fs(dir, {"put", "a.d88", "B.BIN", "--as", "P.BAS", "--type", f.type});
  ASSERT_EQ(put.status, 0) << put.err;

  list = Fs(dir, {"list", "a.d88"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find(std::string(f.title) + ", 3 files"),
            std::string::npos)
      << list.out;
  EXPECT_NE(
      ListLine(list.out, "T.TXT").find(std::string(" ") + f.textType + " "),
      std::string::npos)
      << list.out;
  EXPECT_NE(
      ListLine(list.out, "B.BIN").find(std::string(" ") + f.binType + " "),
      std::string::npos)
      << list.out;
  EXPECT_NE(
      ListLine(list.out, "P.BAS").find(std::string(" ") + f.typeListed + " "),
      std::string::npos)
      << list.out;

  EXPECT_EQ(Got(dir, "a.d88", "T.TXT"), Padded(textBytes, f.textPad));
  Bytes binBack = f.binExact ? bin : Padded(bin, 0x00);
  EXPECT_EQ(Got(dir, "a.d88", "B.BIN"), binBack);
  // F-BASIC pads an ASCII file's last sector with its end mark.
  bool ascii = std::string(f.typeListed).find("ascii") != std::string::npos;
  EXPECT_EQ(Got(dir, "a.d88", "P.BAS"),
            f.binExact ? bin : Padded(bin, ascii ? 0x1A : 0x00));

  // A type the file system has not is a usage error.
  Bytes before = ReadBytes(dir / "a.d88");
  ToolResult bad =
      Fs(dir, {"put", "a.d88", "B.BIN", "--as", "Q", "--type", "nosuch"});
  EXPECT_EQ(bad.status, 1) << bad.err;
  std::string article = std::string(f.title) == "Hu-BASIC" ? " a " : " an ";
  EXPECT_NE(bad.err.find("--type nosuch:" + article + f.title + " type is "),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
}

// An empty disk takes a file of exactly its room, one byte more is refused
// naming the room, and the image is left byte for byte; rm frees the
// clusters: the same file fits again.
TEST_P(BasicForms, ExactlyFullOneByteMoreRefusedAndRmFreesTheSpace) {
  const BasicForm& f = GetParam();
  TempDir dir;
  NewBasic(dir, "a.d88", f);
  NewBasic(dir, "over.d88", f);
  // As text where the file system has no size field large enough for a
  // binary file of the whole disk (Hu-BASIC's bin holds 65535 bytes).
  std::vector<std::string> type;
  if (std::string(f.fs) == "hubasic") type = {"--type", "asc"};
  Bytes all = Noise(static_cast<std::size_t>(f.room), 12);
  Bytes more = all;
  more.push_back(0x33);
  ASSERT_TRUE(WriteBytes(dir / "ALL", all));
  ASSERT_TRUE(WriteBytes(dir / "MORE", more));
  ASSERT_TRUE(WriteBytes(dir / "ONE", Bytes{0x01}));

  Bytes before = ReadBytes(dir / "over.d88");
  std::vector<std::string> args = {"put", "over.d88", "MORE"};
  args.insert(args.end(), type.begin(), type.end());
  ToolResult over = Fs(dir, args);
  EXPECT_EQ(over.status, 3) << over.err;
  EXPECT_NE(
      over.err.find(std::to_string(f.room + 1) + " bytes asked for, room for " +
                    std::to_string(f.room)),
      std::string::npos)
      << over.err;
  EXPECT_EQ(ReadBytes(dir / "over.d88"), before);

  args = {"put", "a.d88", "ALL"};
  args.insert(args.end(), type.begin(), type.end());
  ToolResult full = Fs(dir, args);
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(Got(dir, "a.d88", "ALL"), all);
  before = ReadBytes(dir / "a.d88");
  ToolResult one = Fs(dir, {"put", "a.d88", "ONE"});
  EXPECT_EQ(one.status, 3) << one.err;
  EXPECT_NE(one.err.find("room for 0"), std::string::npos) << one.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);

  ToolResult rm = Fs(dir, {"rm", "a.d88", "ALL"});
  ASSERT_EQ(rm.status, 0) << rm.err;
  EXPECT_EQ(rm.out, "removed ALL\n");
  ToolResult list = Fs(dir, {"list", "a.d88"});
  EXPECT_EQ(list.out, std::string("a.d88 disk 0: ") + f.title + ", 0 files\n");
  args = {"put", "a.d88", "MORE", "--as", "AGAIN"};
  args.insert(args.end(), type.begin(), type.end());
  EXPECT_EQ(Fs(dir, args).status, 3);
  args = {"put", "a.d88", "ALL", "--as", "AGAIN"};
  args.insert(args.end(), type.begin(), type.end());
  ToolResult again = Fs(dir, args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Got(dir, "a.d88", "AGAIN"), all);
}

// The longest name the file system holds is stored; one byte more is
// refused (status 3) with the limit named, and the image left as it was.
TEST_P(BasicForms, NameTooLongIsRefused) {
  const BasicForm& f = GetParam();
  TempDir dir;
  NewBasic(dir, "a.d88", f);
  ASSERT_TRUE(WriteBytes(dir / "x", Bytes{'x'}));
  ToolResult ok = Fs(dir, {"put", "a.d88", "x", "--as", f.longest});
  ASSERT_EQ(ok.status, 0) << ok.err;
  ToolResult list = Fs(dir, {"list", "a.d88"});
  EXPECT_NE(list.out.find(std::string("  ") + f.longest + " "),
            std::string::npos)
      << list.out;
  Bytes before = ReadBytes(dir / "a.d88");
  ToolResult r = Fs(dir, {"put", "a.d88", "x", "--as", f.tooLong});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find(std::string("cannot be stored")), std::string::npos)
      << r.err;
  // "an N88-BASIC", "an F-BASIC", "a Hu-BASIC": as the names are read.
  std::string article = std::string(f.title) == "Hu-BASIC" ? " a " : " an ";
  EXPECT_NE(r.err.find(article + f.title + " name holds"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
}

// N88-BASIC and F-BASIC have no folders: mkdir and a folder path are usage
// errors; Hu-BASIC makes them (see NestedHuBasicFolders).
TEST_P(BasicForms, FoldersOnlyWhereTheFileSystemHasThem) {
  const BasicForm& f = GetParam();
  if (f.folders) return;
  TempDir dir;
  NewBasic(dir, "a.d88", f);
  ASSERT_TRUE(WriteBytes(dir / "x", Bytes{'x'}));
  Bytes before = ReadBytes(dir / "a.d88");
  ToolResult r = Fs(dir, {"mkdir", "a.d88", "D"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(std::string(f.title) + " has no folders"),
            std::string::npos)
      << r.err;
  r = Fs(dir, {"put", "a.d88", "x", "--as", "D/X"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
}

INSTANTIATE_TEST_SUITE_P(Basic, BasicForms, testing::ValuesIn(kBasicForms),
                         BasicFormName);

// Load and exec addresses: Hu-BASIC keeps them in any file's entry (the
// one not given is the other's); F-BASIC stores a machine file with the
// header and trailer LOADM reads; N88-BASIC keeps none (a usage error).
TEST(PutBasic, LoadAndExecAddresses) {
  TempDir dir;
  Bytes bin = Noise(300, 13);
  ASSERT_TRUE(WriteBytes(dir / "M.BIN", bin));

  NewBasic(dir, "hu.d88", kBasicForms[5]);
  ToolResult r = Fs(
      dir, {"put", "hu.d88", "M.BIN", "--load", "0x3000", "--exec", "0x3010"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Fs(dir, {"put", "hu.d88", "M.BIN", "--as", "L.BIN", "--load", "0x8000"});
  ASSERT_EQ(r.status, 0) << r.err;
  ToolResult list = Fs(dir, {"list", "hu.d88"});
  EXPECT_NE(ListLine(list.out, "M.BIN").find("load 0x3000 exec 0x3010"),
            std::string::npos)
      << list.out;
  EXPECT_NE(ListLine(list.out, "L.BIN").find("load 0x8000 exec 0x8000"),
            std::string::npos)
      << list.out;
  EXPECT_EQ(Got(dir, "hu.d88", "M.BIN"), bin);

  NewBasic(dir, "fb.d88", kBasicForms[8]);
  r = Fs(dir,
         {"put", "fb.d88", "M.BIN", "--load", "0x1000", "--exec", "0x1234"});
  ASSERT_EQ(r.status, 0) << r.err;
  list = Fs(dir, {"list", "fb.d88"});
  std::string line = ListLine(list.out, "M.BIN");
  EXPECT_NE(line.find("machine/binary"), std::string::npos) << list.out;
  EXPECT_NE(line.find("load 0x1000 exec 0x1234"), std::string::npos)
      << list.out;
  Bytes machine = {0x00, 0x01, 0x2C, 0x10, 0x00};
  machine.insert(machine.end(), bin.begin(), bin.end());
  machine.insert(machine.end(), {0xFF, 0x00, 0x00, 0x12, 0x34});
  EXPECT_EQ(Got(dir, "fb.d88", "M.BIN"), Padded(machine, 0x00));
  // A BASIC program keeps no address.
  Bytes before = ReadBytes(dir / "fb.d88");
  r = Fs(dir, {"put", "fb.d88", "M.BIN", "--as", "P", "--type", "basic",
               "--load", "0x1000"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("only in a machine file"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "fb.d88"), before);

  NewBasic(dir, "n.d88", kBasicForms[1]);
  before = ReadBytes(dir / "n.d88");
  r = Fs(dir, {"put", "n.d88", "M.BIN", "--load", "0x1000"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("N88-BASIC keeps no load or exec address"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadBytes(dir / "n.d88"), before);
}

// A Hu-BASIC binary file longer than its 16-bit size field is refused,
// status 3, the image left as it was.
TEST(PutBasic, HuBasicBinaryOver65535BytesIsRefused) {
  TempDir dir;
  NewBasic(dir, "a.d88", kBasicForms[5]);
  ASSERT_TRUE(WriteBytes(dir / "BIG", Noise(65536, 14)));
  ASSERT_TRUE(WriteBytes(dir / "FITS", Noise(65535, 14)));
  Bytes before = ReadBytes(dir / "a.d88");
  ToolResult r = Fs(dir, {"put", "a.d88", "BIG"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("65536 bytes, more than the 65535"), std::string::npos)
      << r.err;
  EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
  EXPECT_EQ(Fs(dir, {"put", "a.d88", "FITS"}).status, 0);
}

// An empty file put onto Hu-BASIC, as bin and as bas, lists as 0 bytes and
// comes back empty, on a new disk and on the real one HuDisk filled, whose
// other files list as before.
TEST(PutBasic, HuBasicEmptyFileRoundTrips) {
  TempDir dir;
  NewBasic(dir, "new.d88", kBasicForms[5]);
  ASSERT_TRUE(
      WriteBytes(dir / "sos.d88", ReadBytes(std::string(D88CUT_SOURCE_DIR) +
                                            "/tests/images/SOS_TEST.d88")));
  ASSERT_TRUE(WriteBytes(dir / "EMPTY", Bytes()));
  for (const char* image : {"new.d88", "sos.d88"}) {
    SCOPED_TRACE(image);
    ToolResult before = Fs(dir, {"list", image});
    ASSERT_EQ(before.status, 0) << before.err;
    ToolResult put = Fs(dir, {"put", image, "EMPTY"});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(put.out, "put EMPTY as EMPTY (0 bytes)\n");
    put = Fs(dir, {"put", image, "EMPTY", "--as", "E.BAS", "--type", "bas"});
    ASSERT_EQ(put.status, 0) << put.err;
    ToolResult list = Fs(dir, {"list", image});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(ListLine(list.out, "EMPTY").substr(0, 50),
              "  EMPTY                   bin                    0")
        << list.out;
    EXPECT_EQ(ListLine(list.out, "E.BAS").substr(0, 50),
              "  E.BAS                   bas                    0")
        << list.out;
    // Every line listed before is listed still, the count aside.
    std::size_t from = before.out.find('\n') + 1;
    EXPECT_NE(list.out.find(before.out.substr(from)), std::string::npos)
        << list.out;
    ToolResult json = Fs(dir, {"list", image, "--json"});
    EXPECT_NE(json.out.find("\"path\":\"EMPTY\",\"name\":\"EMPTY\","
                            "\"rawName\":\"454D5054592020202020202020202020\","
                            "\"type\":\"bin\",\"folder\":false,\"size\":0,"),
              std::string::npos)
        << json.out;
    ToolResult get =
        Fs(dir, {"get", image, "EMPTY", "E.BAS", "--to", "out", "--force"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out,
              "wrote out/EMPTY (0 bytes)\nwrote out/E.BAS (0 bytes)\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out/EMPTY"));
    EXPECT_TRUE(ReadBytes(dir / "out/EMPTY").empty());
    EXPECT_TRUE(ReadBytes(dir / "out/E.BAS").empty());
  }
}

// Hu-BASIC folders in folders: made one under another, a file put into
// the deepest and read back, a folder that holds files not removed, all
// removed again innermost first.
TEST(PutBasic, NestedHuBasicFolders) {
  for (int form : {5, 7}) {
    TempDir dir;
    NewBasic(dir, "a.d88", kBasicForms[form]);
    Bytes data = Noise(5000, 15);
    ASSERT_TRUE(WriteBytes(dir / "x.bin", data));
    for (const char* folder : {"A", "A/B", "A/B/C"}) {
      ToolResult r = Fs(dir, {"mkdir", "a.d88", folder});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, std::string("made folder ") + folder + "\n");
    }
    ToolResult r = Fs(dir, {"put", "a.d88", "x.bin", "--as", "A/B/C/X.BIN"});
    ASSERT_EQ(r.status, 0) << r.err;
    ToolResult list = Fs(dir, {"list", "a.d88"});
    for (const char* path : {"A/ ", "A/B/ ", "A/B/C/ ", "A/B/C/X.BIN "}) {
      EXPECT_NE(list.out.find(std::string("  ") + path), std::string::npos)
          << path << "\n"
          << list.out;
    }
    EXPECT_EQ(Got(dir, "a.d88", "A/B/C/X.BIN"), data);
    // Into a folder that is not there, or under a file: refused.
    Bytes before = ReadBytes(dir / "a.d88");
    EXPECT_EQ(Fs(dir, {"put", "a.d88", "x.bin", "--as", "A/Z/X.BIN"}).status,
              3);
    EXPECT_EQ(Fs(dir, {"mkdir", "a.d88", "A/B/C/X.BIN/D"}).status, 3);
    r = Fs(dir, {"rm", "a.d88", "A/B/C"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("holds files"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "a.d88"), before);
    for (const char* path : {"A/B/C/X.BIN", "A/B/C", "A/B", "A"}) {
      r = Fs(dir, {"rm", "a.d88", path});
      ASSERT_EQ(r.status, 0) << path << ": " << r.err;
    }
    list = Fs(dir, {"list", "a.d88"});
    EXPECT_EQ(list.out, "a.d88 disk 0: Hu-BASIC, 0 files\n");
  }
}

// A file put into a copy of a real Hu-BASIC disk, and one removed, leave
// every other file byte for byte as get gives it.
TEST(PutBasic, IntoARealHuBasicDiskOtherFilesStay) {
  TempDir dir;
  Bytes image =
      ReadBytes(std::string(D88CUT_SOURCE_DIR) + "/tests/images/SOS_TEST.d88");
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(WriteBytes(dir / "s.d88", image));
  ToolResult get = Fs(dir, {"get", "s.d88", "--all", "--to", "before"});
  ASSERT_EQ(get.status, 0) << get.err;
  ToolResult list = Fs(dir, {"list", "s.d88"});
  std::vector<std::string> names;
  for (std::size_t at = list.out.find("\n  "); at != std::string::npos;
       at = list.out.find("\n  ", at + 1)) {
    std::size_t end = list.out.find(' ', at + 3);
    names.push_back(list.out.substr(at + 3, end - at - 3));
  }
  ASSERT_EQ(names.size(), 12u) << list.out;

  Bytes data = Noise(9000, 16);
  ASSERT_TRUE(WriteBytes(dir / "NEW.BIN", data));
  ToolResult put = Fs(dir, {"put", "s.d88", "NEW.BIN", "--load", "0x3000"});
  ASSERT_EQ(put.status, 0) << put.err;
  ToolResult rm = Fs(dir, {"rm", "s.d88", names[2]});
  ASSERT_EQ(rm.status, 0) << rm.err;
  get = Fs(dir, {"get", "s.d88", "--all", "--to", "after"});
  ASSERT_EQ(get.status, 0) << get.err;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Bytes was = ReadBytes(dir / ("before/" + names[i]));
    EXPECT_FALSE(was.empty()) << names[i];
    if (i == 2) {
      EXPECT_TRUE(ReadBytes(dir / ("after/" + names[i])).empty()) << names[i];
    } else {
      EXPECT_EQ(ReadBytes(dir / ("after/" + names[i])), was) << names[i];
    }
  }
  EXPECT_EQ(ReadBytes(dir / "after/NEW.BIN"), data);
  list = Fs(dir, {"list", "s.d88"});
  EXPECT_NE(list.out.find("Hu-BASIC, 12 files"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("entryInconsistent"), std::string::npos);
}

// The text rule put takes a file's type by without --type: printable
// ASCII, tabs, line ends, the end mark 0x1A and bytes from 0x80 (Shift_JIS,
// kana) are text; one zero or other control byte, or no byte, is not.
TEST(PutBasic, TextIsToldByItsBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* type;
  };
  const Case kCases[] = {
      {"KANA", {0xB1, 0xB2, 0x81, 0x40, '\t', 'A', '\r', '\n', 0x1A}, "ascii"},
      {"ZERO", {'A', 'B', 0x00, 'C', '\r', '\n'}, "machine"},
      {"ESC", {'A', 0x1B, 'C'}, "machine"},
      {"DEL", {'A', 0x7F, 'C'}, "machine"},
      {"EMPTY", {}, "machine"},
  };
  TempDir dir;
  NewBasic(dir, "a.d88", kBasicForms[1]);
  for (const Case& c : kCases) {
    ASSERT_TRUE(WriteBytes(dir / c.name, c.bytes));
    ToolResult put = Fs(dir, {"put", "a.d88", c.name});
    ASSERT_EQ(put.status, 0) << put.err;
  }
  ToolResult list = Fs(dir, {"list", "a.d88"});
  for (const Case& c : kCases) {
    EXPECT_NE(ListLine(list.out, c.name).find(std::string(" ") + c.type + " "),
              std::string::npos)
        << c.name << "\n"
        << list.out;
  }
}

// An image of another container is written back in that container: the
// file put reads back, and the image is still that container (d88info says
// what it was read from).
class Containers : public testing::TestWithParam<const char*> {};

TEST_P(Containers, PutWritesBackInTheSameContainer) {
  const std::string c = GetParam();
  TempDir dir;
  NewDisk(dir, "a.d88", kForms[0]);
  const std::string image = "a." + c;
  ToolResult conv = Conv(dir, {c, "a.d88", image});
  ASSERT_EQ(conv.status, 0) << conv.err;
  Bytes data = Noise(5000, 11);
  ASSERT_TRUE(WriteBytes(dir / "DATA.BIN", data));
  Bytes before = ReadBytes(dir / image);
  ToolResult put = Fs(dir, {"put", image, "DATA.BIN"});
  ASSERT_EQ(put.status, 0) << put.err;
  EXPECT_NE(ReadBytes(dir / image), before);
  ToolResult get = Fs(dir, {"get", image, "DATA.BIN", "--to", "out"});
  ASSERT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(ReadBytes(dir / "out/DATA.BIN"), data);
  ToolResult info = Tool(D88INFO_PATH, dir, {image, "--json"});
  EXPECT_NE(info.out.find("\"readFrom\":\"" + c + "\""), std::string::npos)
      << info.out;
  // The rest of the disk as it was: the same sectors as a D88 image given
  // the same file.
  ToolResult same = Fs(dir, {"put", "a.d88", "DATA.BIN"});
  ASSERT_EQ(same.status, 0) << same.err;
  ASSERT_EQ(Conv(dir, {"raw", image, "c.raw"}).status, 0);
  ASSERT_EQ(Conv(dir, {"raw", "a.d88", "d.raw"}).status, 0);
  EXPECT_EQ(ReadBytes(dir / "c.raw"), ReadBytes(dir / "d.raw"));
  // rm too, and the file stays that container.
  ToolResult rm = Fs(dir, {"rm", image, "DATA.BIN"});
  ASSERT_EQ(rm.status, 0) << rm.err;
  ToolResult list = Fs(dir, {"list", image});
  EXPECT_NE(list.out.find("FAT12, 0 files"), std::string::npos) << list.out;
  info = Tool(D88INFO_PATH, dir, {image, "--json"});
  EXPECT_NE(info.out.find("\"readFrom\":\"" + c + "\""), std::string::npos)
      << info.out;
}

INSTANTIATE_TEST_SUITE_P(Put, Containers, testing::Values("nfd", "imd", "fdi"));

// A container the table reads but has no writer for (DCP: a media byte, a
// map of the tracks stored, then their sectors) is not written: status 3,
// a line naming it, the file byte-identical.
TEST(Put, AContainerWithoutAWriterIsRefused) {
  TempDir dir;
  NewDisk(dir, "a.d88", kForms[2]);  // PC-98 2HD, 77 x 2 x 8 x 1024
  ASSERT_EQ(Conv(dir, {"raw", "a.d88", "a.raw"}).status, 0);
  Bytes dcp(0xA2, 0);
  dcp[0] = 0x01;  // 2HD, 8 sectors of 1024
  dcp[0xA1] = 1;  // every track stored
  Bytes flat = ReadBytes(dir / "a.raw");
  dcp.insert(dcp.end(), flat.begin(), flat.end());
  ASSERT_TRUE(WriteBytes(dir / "a.dcp", dcp));
  ToolResult list = Fs(dir, {"list", "a.dcp"});
  ASSERT_EQ(list.status, 0) << list.err;
  ASSERT_TRUE(WriteBytes(dir / "NEW.BIN", Noise(100, 3)));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"put", "a.dcp", "NEW.BIN"},
        {"put", "a.dcp", "NEW.BIN", "--force"},
        {"mkdir", "a.dcp", "SUB"}}) {
    ToolResult r = Fs(dir, args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("a DCP image: d88fs has no writer for that container"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing is written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(dir / "a.dcp"), dcp);
  }
}

}  // namespace
