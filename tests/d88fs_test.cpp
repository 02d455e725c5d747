// The d88fs binary end to end: FAT12 against mtools, N88-BASIC, Hu-BASIC
// and F-BASIC disks built here from their layouts, broken chains, hostile
// names, and what it says with which status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "tests/D88Builder.h"
#include "tests/HuBasicDisk.h"
#include "tests/ToolRun.h"

#ifndef D88FS_PATH
#error "D88FS_PATH must name the d88fs binary"
#endif

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::ReadBytes;
using d88test::TempDir;
using d88test::ToolResult;
using d88test::WriteBytes;

ToolResult Fs(const TempDir& dir, const std::vector<std::string>& args) {
  ToolResult r = d88test::RunTool(D88FS_PATH, dir, args);
  r.out = d88test::Plain(r.out);
  r.err = d88test::Plain(r.err);
  return r;
}

// A full 2D disk whose sectors a test fills in.
struct Image {
  Disk disk;
  Image() {
    disk.AddTracks(0, 79);
    for (auto& [t, sectors] : disk.tracks) {
      for (d88test::Sector& s : sectors) s.data.assign(256, 0xE5);
    }
  }
  Bytes& At(int c, int h, int r) { return disk.At(c * 2 + h, r).data; }
  void Put(int c, int h, int r, std::size_t at, const Bytes& bytes) {
    Bytes& s = At(c, h, r);
    std::copy(bytes.begin(), bytes.end(), s.begin() + static_cast<long>(at));
  }
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An N88-BASIC 2D disk: the system track C18 H1, the FAT in R14-R16.
struct N88 : Image {
  N88() {
    for (int r = 1; r <= 16; ++r) At(18, 1, r).assign(256, 0xFF);
    for (int r = 14; r <= 16; ++r) At(18, 1, r)[74] = At(18, 1, r)[75] = 0xFE;
  }
  void Fat(int cluster, int value) {
    for (int r = 14; r <= 16; ++r)
      At(18, 1, r)[static_cast<std::size_t>(cluster)] =
          static_cast<unsigned char>(value);
  }
  void Entry(int i, const std::string& name9, int attributes, int first) {
    Bytes e = Text(name9);
    e.push_back(static_cast<unsigned char>(attributes));
    e.push_back(static_cast<unsigned char>(first));
    e.insert(e.end(), 5, 0xFF);
    Put(18, 1, 1 + i / 16, static_cast<std::size_t>(16 * (i % 16)), e);
  }
  // Sector k of cluster c: track c / 2, R1-8 or R9-16.
  Bytes& Sector(int c, int k) {
    return At(c / 4, c / 2 % 2, (c % 2) * 8 + k + 1);
  }
};

TEST(Fs, N88FilesAndTheirSectors) {
  TempDir dir;
  N88 n;
  n.Entry(0, "HELLO BAS", 0x80, 10);
  n.Fat(10, 11);
  n.Fat(11, 0xC3);  // 3 sectors of the last cluster
  for (int k = 0; k < 8; ++k)
    n.Sector(10, k).assign(256, static_cast<unsigned char>(k));
  for (int k = 0; k < 3; ++k)
    n.Sector(11, k).assign(256, static_cast<unsigned char>(0x40 + k));
  // A katakana name and a machine file of one sector.
  n.Entry(1, "\xB1\xB2\xB3   BIN", 0x01, 12);
  n.Fat(12, 0xC1);
  // An end code of 0xC0: no sector of its last cluster.
  n.Entry(2, "EMPTY    ", 0x00, 13);
  n.Fat(13, 0xC0);
  ASSERT_TRUE(WriteBytes(dir / "n88.d88", n.disk.Build()));
  ToolResult list = Fs(dir, {"list", dir / "n88.d88"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out,
            (dir / "n88.d88") +
                " disk 0: N88-BASIC, 3 files\n"
                "  HELLO.BAS               basic               2816\n"
                "  ｱｲｳ.BIN                 machine              256\n"
                "  EMPTY                   ascii                  0\n");
  ToolResult get =
      Fs(dir, {"get", dir / "n88.d88", "hello.bas", "--to", dir / "out"});
  EXPECT_EQ(get.status, 2);  // N88 names are not caseless
  get = Fs(dir, {"get", dir / "n88.d88", "HELLO BAS", "ｱｲｳ.BIN", "--to",
                 dir / "out"});
  EXPECT_EQ(get.status, 0) << get.err;
  Bytes hello = ReadBytes(dir / "out/HELLO.BAS");
  ASSERT_EQ(hello.size(), 2816u);
  EXPECT_EQ(hello[0], 0);
  EXPECT_EQ(hello[7 * 256], 7);
  EXPECT_EQ(hello[8 * 256 + 2 * 256], 0x42);
  EXPECT_EQ(ReadBytes(dir / "out/ｱｲｳ.BIN").size(), 256u);
}

// A chain that loops is not a file system unless forced; then the file is
// named and extracted as far as it is sound, status 2.
TEST(Fs, BrokenChainsAreNamed) {
  TempDir dir;
  N88 n;
  n.Entry(0, "LOOP     ", 0x00, 20);
  n.Fat(20, 21);
  n.Fat(21, 20);
  ASSERT_TRUE(WriteBytes(dir / "loop.d88", n.disk.Build()));
  ToolResult plain = Fs(dir, {"list", dir / "loop.d88"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.err.find("no known file system"), std::string::npos)
      << plain.err;
  EXPECT_NE(plain.err.find("disk 0: not N88-BASIC: a directory entry's chain "
                           "does not hold (LOOP)\n"),
            std::string::npos)
      << plain.err;
  ToolResult forced = Fs(dir, {"list", dir / "loop.d88", "--fs", "n88"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("LOOP: its chain comes back to cluster 20"),
            std::string::npos)
      << forced.err;
  ToolResult get = Fs(
      dir, {"get", dir / "loop.d88", "LOOP", "--fs", "n88", "--to", dir / "o"});
  EXPECT_EQ(get.status, 2);
  EXPECT_EQ(ReadBytes(dir / "o/LOOP").size(), 2u * 8 * 256);
}

// Two files on one cluster: the later named, and written, status 2.
TEST(Fs, CrossedChainsAreNamed) {
  TempDir dir;
  N88 n;
  n.Entry(0, "FIRST    ", 0x00, 40);
  n.Entry(1, "SECOND   ", 0x00, 41);
  n.Fat(40, 0xC1);
  n.Fat(41, 40);
  ASSERT_TRUE(WriteBytes(dir / "cross.d88", n.disk.Build()));
  ToolResult list = Fs(dir, {"list", dir / "cross.d88"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "d88fs: " + (dir / "cross.d88") +
                          ": disk 0: SECOND: its chain crosses another file's "
                          "at cluster 40\n");
  EXPECT_EQ(
      Fs(dir, {"get", dir / "cross.d88", "FIRST", "--to", dir / "o"}).status,
      0);
  ToolResult second =
      Fs(dir, {"get", dir / "cross.d88", "SECOND", "--to", dir / "o"});
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(ReadBytes(dir / "o/SECOND").size(), 9u * 256);
}

// Names a host cannot carry, and two that meet: changed by the rule, every
// one written, none outside the folder.
TEST(Fs, HostileNamesStayInside) {
  TempDir dir;
  N88 n;
  const char* names[] = {"../X     ", "CON   TXT", "A/B      ", "A_B      ",
                         "DOT..    "};
  for (int i = 0; i < 5; ++i) {
    n.Entry(i, names[i], 0x00, 30 + i);
    n.Fat(30 + i, 0xC1);
  }
  ASSERT_TRUE(WriteBytes(dir / "names.d88", n.disk.Build()));
  ToolResult get =
      Fs(dir, {"get", dir / "names.d88", "--all", "--to", dir / "in"});
  EXPECT_EQ(get.status, 0) << get.err;
  for (const char* host : {".._X", "_CON.TXT", "A_B", "A_B~2", "DOT__"}) {
    EXPECT_EQ(ReadBytes(dir / ("in/" + std::string(host))).size(), 256u)
        << host;
  }
  struct stat st;
  EXPECT_NE(stat((dir / "X").c_str(), &st), 0);
  // Nothing is replaced without --force.
  ToolResult again =
      Fs(dir, {"get", dir / "names.d88", "--all", "--to", dir / "in"});
  EXPECT_EQ(again.status, 3);
  EXPECT_NE(again.err.find("exists; --force replaces it"), std::string::npos);
  EXPECT_EQ(Fs(dir, {"get", dir / "names.d88", "--all", "--to", dir / "in",
                     "--force"})
                .status,
            0);
}

using HuBasic = d88test::HuBasicDisk;

// Whether path is a symbolic link (never followed).
bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link already in DIR at the place of a folder of the disk, relative or
// absolute, at the top or deeper: never followed. Without --force it is
// named, status 3, and nothing at all is written; with --force it is
// replaced by a real folder. What it pointed to stays empty.
TEST(Fs, LinksAtAFoldersPlaceAreNotFollowed) {
  if (d88test::ForWindows()) GTEST_SKIP() << "links are made on POSIX";
  TempDir dir;
  HuBasic x;
  x.File(0, 0, "GAME", "BIN", 2, 0x11);
  x.Folder(0, 1, "DATA", 4);
  x.File(4, 0, "F", "BIN", 5, 0x22);
  x.Folder(4, 1, "LOOP", 6);
  x.File(6, 0, "G", "BIN", 7, 0x33);
  ASSERT_TRUE(WriteBytes(dir / "hu.d88", x.disk.Build()));
  const struct {
    const char* at;      // the link's place under d
    const char* folder;  // made first, under d
    std::string to;
  } cases[] = {
      {"DATA", "", "../outside"},
      {"DATA", "", dir / "outside"},
      {"DATA/LOOP", "DATA", "../../outside"},
      {"DATA/LOOP", "DATA", dir / "outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " -> " + c.to);
    std::string d = dir / "d";
    std::string outside = dir / "outside";
    ASSERT_EQ(
        std::system(("rm -rf '" + d + "' '" + outside + "' && mkdir -p '" + d +
                     "/" + c.folder + "' '" + outside + "'")
                        .c_str()),
        0);
    ASSERT_EQ(symlink(c.to.c_str(), (d + "/" + c.at).c_str()), 0);
    ToolResult get = Fs(dir, {"get", dir / "hu.d88", "--all", "--to", d});
    EXPECT_EQ(get.status, 3);
    EXPECT_NE(get.err.find(d + "/" + c.at +
                           ": is a link; not followed (--force replaces it "
                           "with a folder)\n"),
              std::string::npos)
        << get.err;
    EXPECT_EQ(get.out, "");
    EXPECT_TRUE(IsLink(d + "/" + c.at));
    EXPECT_TRUE(ReadBytes(d + "/GAME.BIN").empty());
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    get = Fs(dir, {"get", dir / "hu.d88", "--all", "--to", d, "--force"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_FALSE(IsLink(d + "/" + c.at));
    EXPECT_TRUE(ReadBytes(d + "/GAME.BIN") == Bytes(10, 0x11));
    EXPECT_TRUE(ReadBytes(d + "/DATA/F.BIN") == Bytes(10, 0x22));
    EXPECT_TRUE(ReadBytes(d + "/DATA/LOOP/G.BIN") == Bytes(10, 0x33));
    EXPECT_TRUE(std::filesystem::is_empty(outside));
  }
}

// The same on FAT12 (a disk mtools made): a link at SUB's place.
TEST(Fs, Fat12LinkAtAFoldersPlaceIsNotFollowed) {
  if (d88test::ForWindows()) GTEST_SKIP() << "links are made on POSIX";
  if (std::system("command -v mformat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mtools (apt-get install mtools)";
  }
  TempDir dir;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string img = dir / "f.img", d = dir / "d", outside = dir / "outside";
  std::string make = "cd '" + dir.path() +
                     "' && mkdir -p files/SUB/DEEP d outside && printf top > "
                     "files/R1.BIN && printf inner > files/SUB/DEEP/X.TXT && "
                     "dd if=/dev/zero of=f.img bs=1024 count=720 2>/dev/null "
                     "&& mformat -i f.img -f 720 :: && cd files && mcopy -s "
                     "-i ../f.img R1.BIN SUB ::";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ToolResult conv =
      d88test::RunTool(D88CONV_PATH, dir,
                       {"d88", img, dir / "f.d88", "--geometry", "80x2x9x512"});
  ASSERT_EQ(conv.status, 0) << conv.err;
  ASSERT_EQ(symlink("../outside", (d + "/SUB").c_str()), 0);
  ToolResult get = Fs(dir, {"get", dir / "f.d88", "--all", "--to", d});
  EXPECT_EQ(get.status, 3);
  EXPECT_NE(get.err.find(d + "/SUB: is a link; not followed"),
            std::string::npos)
      << get.err;
  EXPECT_TRUE(ReadBytes(d + "/R1.BIN").empty());
  get = Fs(dir, {"get", dir / "f.d88", "--all", "--to", d, "--force"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(d88test::ReadText(d + "/SUB/DEEP/X.TXT"), "inner");
  EXPECT_FALSE(IsLink(d + "/SUB"));
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// Without --force, every output is looked at first: when any exists, each
// that does is named and none is written (a folder at a file's place even
// with --force).
TEST(Fs, ExistingOutputsStopTheWholeGet) {
  TempDir dir;
  N88 n;
  const char* names[] = {"A        ", "B        ", "C        ", "D        "};
  for (int i = 0; i < 4; ++i) {
    n.Entry(i, names[i], 0x00, 30 + i);
    n.Fat(30 + i, 0xC1);
  }
  ASSERT_TRUE(WriteBytes(dir / "n.d88", n.disk.Build()));
  std::string out = dir / "out";
  ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
  ASSERT_TRUE(WriteBytes(out + "/B", Text("old b")));
  ASSERT_TRUE(WriteBytes(out + "/D", Text("old d")));
  ToolResult get = Fs(dir, {"get", dir / "n.d88", "--all", "--to", out});
  EXPECT_EQ(get.status, 3);
  EXPECT_EQ(get.err, "d88fs: " + out + "/B: exists; --force replaces it\n" +
                         "d88fs: " + out + "/D: exists; --force replaces it\n");
  EXPECT_EQ(get.out, "");
  struct stat st;
  EXPECT_NE(stat((out + "/A").c_str(), &st), 0);
  EXPECT_NE(stat((out + "/C").c_str(), &st), 0);
  EXPECT_EQ(d88test::ReadText(out + "/B"), "old b");
  // Names given one by one too: the one that exists stops them all.
  get = Fs(dir, {"get", dir / "n.d88", "C", "D", "--to", out});
  EXPECT_EQ(get.status, 3);
  EXPECT_NE(stat((out + "/C").c_str(), &st), 0);
  // A folder at a file's place is never replaced.
  ASSERT_EQ(mkdir((out + "/C").c_str(), 0777), 0);
  get = Fs(dir, {"get", dir / "n.d88", "--all", "--to", out, "--force"});
  EXPECT_EQ(get.status, 3);
  EXPECT_EQ(get.err, "d88fs: " + out + "/C: is a folder; not written\n");
  EXPECT_NE(stat((out + "/A").c_str(), &st), 0);
  ASSERT_EQ(rmdir((out + "/C").c_str()), 0);
  get = Fs(dir, {"get", dir / "n.d88", "--all", "--to", out, "--force"});
  EXPECT_EQ(get.status, 0) << get.err;
  for (const char* name : {"A", "B", "C", "D"}) {
    EXPECT_EQ(ReadBytes(out + "/" + name).size(), 256u) << name;
  }
}

// The names Windows takes for its devices, in every form a disk can hold,
// and control bytes: written as files under the rule's names, never opened
// as the console (the Windows build runs this under wine).
TEST(Fs, WindowsDeviceNamesAndControlBytes) {
  TempDir dir;
  HuBasic x;
  const struct {
    const char* name;
    const char* ext;
    const char* host;
  } cases[] = {
      {"CONIN$", "", "_CONIN$"},
      {"CONOUT$", "", "_CONOUT$"},
      {"CONIN$", "TXT", "_CONIN$.TXT"},
      {"CON .x", "bin", "_CON .x.bin"},
      {"con", "", "_con"},
      {"COM0", "", "_COM0"},
      {"lpt9", "dat", "_lpt9.dat"},
      {"AUX  ", "C", "_AUX.C"},
      {"NUL.", "txt", "_NUL..txt"},
      {"PRN.tar", "gz", "_PRN.tar.gz"},
      {"A\x01"
       "B",
       "", "A_x01B"},
      {"COM10", "", "COM10"},
  };
  int i = 0;
  for (const auto& c : cases) {
    x.File(0, i, c.name, c.ext, 2 + i, 0x40 + i);
    ++i;
  }
  ASSERT_TRUE(WriteBytes(dir / "dev.d88", x.disk.Build()));
  ToolResult get =
      Fs(dir, {"get", dir / "dev.d88", "--all", "--to", dir / "o"});
  EXPECT_EQ(get.status, 0) << get.err;
  i = 0;
  for (const auto& c : cases) {
    EXPECT_TRUE(ReadBytes(dir / ("o/" + std::string(c.host))) ==
                Bytes(10, static_cast<unsigned char>(0x40 + i)))
        << c.host;
    ++i;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "o"),
                          std::filesystem::directory_iterator()),
            static_cast<long>(std::size(cases)));
}

// Hu-BASIC 2D: FAT in linear sector 14, the directory in 16-31, clusters of
// 16 sectors; exact sizes for BIN, every sector for ASC; a subdirectory.
TEST(Fs, HuBasicSizesAndFolders) {
  TempDir dir;
  Image x;
  Bytes& fat = x.At(0, 0, 15);
  fat.assign(256, 0);
  for (int c = 80; c < 128; ++c) fat[static_cast<std::size_t>(c)] = 0x8F;
  fat[0] = 0x01;
  fat[1] = 0x8F;
  fat[2] = 0x81;  // a BIN file: 2 sectors
  fat[3] = 0x80;  // an ASC file: 1 sector
  fat[4] = 0x8F;  // a folder
  fat[5] = 0x80;  // a file in it
  for (int r = 1; r <= 16; ++r) x.At(0, 1, r).assign(256, 0xFF);
  auto entry = [](int mode, const std::string& name13, const std::string& ext,
                  int size, int cluster) {
    Bytes e(32, 0);
    e[0] = static_cast<unsigned char>(mode);
    std::string padded = name13 + std::string(13 - name13.size(), ' ');
    std::copy(padded.begin(), padded.end(), e.begin() + 1);
    std::copy(ext.begin(), ext.end(), e.begin() + 14);
    e[0x11] = 0x20;
    e[0x12] = static_cast<unsigned char>(size & 0xFF);
    e[0x13] = static_cast<unsigned char>(size >> 8);
    e[0x14] = 0x00;
    e[0x15] = 0x30;
    e[0x1E] = static_cast<unsigned char>(cluster & 0x7F);
    e[0x1F] = static_cast<unsigned char>(cluster >> 7 & 0x7F);
    return e;
  };
  x.Put(0, 1, 1, 0, entry(0x01, "GAME", "BIN", 300, 2));
  x.Put(0, 1, 1, 32, entry(0x04, "NOTE", "ASC", 0, 3));
  x.Put(0, 1, 1, 64, entry(0x80, "DATA", "   ", 0, 4));
  // Cluster c is linear sectors 16c ..: cluster 4 = C2 H0, cluster 5 = C2 H1.
  x.At(2, 0, 1).assign(256, 0xFF);
  x.Put(2, 0, 1, 0, entry(0x01, "INNER", "BIN", 10, 5));
  x.At(2, 1, 1).assign(256, 0x77);
  // The IPL's entry: a boot program, not a file.
  Bytes ipl = entry(0x01, "GAME", "Sys", 0x1000, 0);
  ipl[0x14] = 0x00;
  ipl[0x15] = 0x40;
  ipl[0x1E] = 0x20;
  ipl[0x1F] = 0x00;
  x.Put(0, 0, 1, 0, ipl);
  ASSERT_TRUE(WriteBytes(dir / "x1.d88", x.disk.Build()));
  ToolResult list = Fs(dir, {"list", dir / "x1.d88"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("Hu-BASIC, 4 files"), std::string::npos) << list.out;
  EXPECT_NE(
      list.out.find(
          "GAME.BIN                bin                  300  load 0x3000"),
      std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("DATA/INNER.BIN"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  boot: \"GAME\", 4096 bytes from sector 32, load "
                          "0x4000 exec 0x0000\n"),
            std::string::npos)
      << list.out;
  ToolResult get = Fs(dir, {"get", dir / "x1.d88", "--all", "--to", dir / "o"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(ReadBytes(dir / "o/GAME.BIN").size(), 300u);
  EXPECT_EQ(ReadBytes(dir / "o/NOTE.ASC").size(), 256u);
  EXPECT_TRUE(ReadBytes(dir / "o/DATA/INNER.BIN") == Bytes(10, 0x77));
  ToolResult json = Fs(dir, {"list", dir / "x1.d88", "--json"});
  EXPECT_NE(json.out.find("\"fileSystem\":\"hubasic\""), std::string::npos);
}

// F-BASIC 2D: "S" in C0 H0 R3, the FAT in C1 H0 R1 from byte 5, the
// directory from C1 H0 R4, groups of 8 sectors from C2 H0 R1.
TEST(Fs, FBasicGroups) {
  TempDir dir;
  Image f;
  f.At(0, 0, 3)[0] = 'S';
  Bytes& fat = f.At(1, 0, 1);
  fat.assign(256, 0xFF);
  fat[0] = 0x00;
  fat[5 + 3] = 4;     // group 3 -> 4
  fat[5 + 4] = 0xC1;  // 2 sectors of the last group
  for (int r = 4; r <= 16; ++r) f.At(1, 0, r).assign(256, 0xFF);
  Bytes e = Text("PROGRAM ");
  e.insert(e.end(), {0, 0, 0, 2, 0x00, 0x00, 3});
  e.insert(e.end(), 17, 0xFF);
  f.Put(1, 0, 4, 0, e);
  // Group 3 = sectors 24-31 of the data area: C2 H1 R9-16.
  f.At(2, 1, 9).assign(256, 0x11);
  f.At(2, 1, 9)[0] = 0x00;
  f.At(2, 1, 9)[3] = 0x60;  // load address 0x6000
  f.At(2, 1, 9)[4] = 0x00;
  ASSERT_TRUE(WriteBytes(dir / "fm.d88", f.disk.Build()));
  ToolResult list = Fs(dir, {"list", dir / "fm.d88"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("F-BASIC, 1 file"), std::string::npos) << list.out;
  EXPECT_NE(
      list.out.find(
          "PROGRAM                 machine/binary      2560  load 0x6000"),
      std::string::npos)
      << list.out;
  ToolResult get =
      Fs(dir, {"get", dir / "fm.d88", "PROGRAM", "--to", dir / "o"});
  EXPECT_EQ(get.status, 0) << get.err;
  Bytes program = ReadBytes(dir / "o/PROGRAM");
  ASSERT_EQ(program.size(), 2560u);
  EXPECT_EQ(program[1], 0x11);
}

// What d88fs says of a file whose chain runs through a sector not read as
// it stands: the sector by cylinder, head and number, status 2, the bytes
// written as read.
TEST(Fs, SectorFaultsAreNamedWithStatus2) {
  const struct {
    const char* label;
    const char* words;
  } faults[] = {
      {"deleted",
       "FILE: C2 H1 R2 of it carries a deleted-data mark; written "
       "as read\n"},
      {"crc",
       "FILE: C2 H1 R2 of it was read with a CRC error or another "
       "mark; written as read\n"},
      {"short",
       "FILE: C2 H1 R2 of it holds 128 of its 256 bytes; the rest is "
       "written as zeros\n"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.label);
    TempDir dir;
    N88 n;
    n.Entry(0, "FILE     ", 0x00, 10);
    n.Fat(10, 0xC3);
    for (int k = 0; k < 3; ++k) n.Sector(10, k).assign(256, 0x5A);
    // Cluster 10: track 5 = C2 H1, R1-8.
    d88test::Sector& s = n.disk.At(5, 2);
    std::string label = fault.label;
    if (label == "deleted") s.deleted = 0x10;
    if (label == "crc") s.status = 0xB0;
    if (label == "short") s.data.resize(128);
    ASSERT_TRUE(WriteBytes(dir / "f.d88", n.disk.Build()));
    ToolResult get = Fs(dir, {"get", dir / "f.d88", "FILE", "--to", dir / "o"});
    EXPECT_EQ(get.status, 2);
    EXPECT_EQ(get.err,
              "d88fs: " + (dir / "f.d88") + ": disk 0: " + fault.words);
    Bytes want(768, 0x5A);
    if (label == "short") std::fill(want.begin() + 384, want.begin() + 512, 0);
    EXPECT_TRUE(ReadBytes(dir / "o/FILE") == want);
  }
}

// F-BASIC machine files: load and exec addresses in the listing and its
// JSON.
TEST(Fs, FBasicExecAddressListed) {
  TempDir dir;
  Image f;
  f.At(0, 0, 3)[0] = 'S';
  Bytes& fat = f.At(1, 0, 1);
  fat.assign(256, 0xFF);
  fat[0] = 0x00;
  fat[5 + 0] = 0xC0;  // 1 sector
  for (int r = 4; r <= 16; ++r) f.At(1, 0, r).assign(256, 0xFF);
  Bytes e = Text("RUNME   ");
  e.insert(e.end(), {0, 0, 0, 2, 0x00, 0x00, 0});
  e.insert(e.end(), 17, 0xFF);
  f.Put(1, 0, 4, 0, e);
  f.Put(2, 0, 1, 0,
        {0x00, 0x00, 0x03, 0x70, 0x00, 1, 2, 3, 0xFF, 0, 0, 0x70, 0x02});
  ASSERT_TRUE(WriteBytes(dir / "fm.d88", f.disk.Build()));
  ToolResult list = Fs(dir, {"list", dir / "fm.d88"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("  RUNME                   machine/binary       256  "
                          "load 0x7000 exec 0x7002\n"),
            std::string::npos)
      << list.out;
  ToolResult json = Fs(dir, {"list", dir / "fm.d88", "--json"});
  EXPECT_NE(json.out.find("\"load\":28672,\"exec\":28674"), std::string::npos)
      << json.out;
}

// No file system: list --json says so in its JSON and ends with status 2,
// as list does.
TEST(Fs, ListJsonWithoutFileSystem) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "blank.d88", Image().disk.Build()));
  ToolResult json = Fs(dir, {"list", dir / "blank.d88", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_NE(json.out.find("\"fileSystem\":null,\"why\":\"noFileSystem\""),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(Fs(dir, {"list", dir / "blank.d88"}).status, 2);
}

// FAT12 folders 20 deep, a file in each (mtools makes the disk): get --all
// writes all 20. A folder pointed back at one above it is named by list and
// by get, which ends with status 2.
TEST(Fs, Fat12DeepFoldersAndACycle) {
  if (std::system("command -v mformat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mtools (apt-get install mtools)";
  }
  TempDir dir;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string files = dir / "files", at = files, make = "true";
  std::vector<std::string> paths;
  std::string path;
  for (int i = 1; i <= 20; ++i) {
    std::string name = "D" + std::to_string(i);
    at += "/" + name;
    path += name + "/";
    paths.push_back(path + "F" + std::to_string(i) + ".TXT");
    make += " && mkdir -p '" + at + "' && printf 'file " + std::to_string(i) +
            "' > '" + at + "/F" + std::to_string(i) + ".TXT'";
  }
  std::string img = dir / "deep.img";
  make += " && dd if=/dev/zero of='" + img +
          "' bs=1024 count=720 2>/dev/null && mformat -i '" + img +
          "' -f 720 :: && cd '" + files + "' && mcopy -s -i '" + img +
          "' D1 ::";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_EQ(d88test::RunTool(
                D88CONV_PATH, dir,
                {"d88", img, dir / "deep.d88", "--geometry", "80x2x9x512"})
                .status,
            0);
  ToolResult get =
      Fs(dir, {"get", dir / "deep.d88", "--all", "--to", dir / "o"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(get.err, "");
  for (const std::string& p : paths) {
    EXPECT_TRUE(ReadBytes(dir / ("o/" + p)) == ReadBytes(files + "/" + p)) << p;
  }
  // D20's entry in D19 pointed at D2's cluster.
  Bytes flat = ReadBytes(img);
  auto entryOf = [&flat](const std::string& name) {
    std::string padded = name + std::string(11 - name.size(), ' ');
    for (std::size_t e = 0; e + 32 <= flat.size(); e += 32) {
      if (std::equal(padded.begin(), padded.end(),
                     flat.begin() + static_cast<long>(e)) &&
          flat[e + 11] == 0x10) {
        return e;
      }
    }
    return std::string::npos;
  };
  std::size_t d2 = entryOf("D2"), d20 = entryOf("D20");
  ASSERT_NE(d2, std::string::npos);
  ASSERT_NE(d20, std::string::npos);
  int cluster = flat[d2 + 26] | flat[d2 + 27] << 8;
  flat[d20 + 26] = flat[d2 + 26];
  flat[d20 + 27] = flat[d2 + 27];
  ASSERT_TRUE(WriteBytes(img, flat));
  ASSERT_EQ(d88test::RunTool(D88CONV_PATH, dir,
                             {"d88", img, dir / "loop.d88", "--geometry",
                              "80x2x9x512", "--force"})
                .status,
            0);
  std::string words = "d88fs: " + (dir / "loop.d88") +
                      ": disk 0: " + path.substr(0, path.size() - 5) + "/D20" +
                      ": the folder comes back to cluster " +
                      std::to_string(cluster) +
                      ", which a folder already read holds; it is not read "
                      "again\n";
  ToolResult list = Fs(dir, {"list", dir / "loop.d88"});
  EXPECT_EQ(list.err.find(words), 0u) << list.err;
  get = Fs(dir, {"get", dir / "loop.d88", "--all", "--to", dir / "p"});
  EXPECT_EQ(get.status, 2);
  EXPECT_NE(get.err.find(words), std::string::npos) << get.err;
  EXPECT_TRUE(ReadBytes(dir / ("p/" + paths[18])) ==
              ReadBytes(files + "/" + paths[18]));
}

// FAT12 against mtools: the same names, folders and bytes.
TEST(Fs, Fat12AgreesWithMtools) {
  if (std::system("command -v mformat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mtools (apt-get install mtools)";
  }
  TempDir dir;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string files = dir / "files";
  std::string make =
      "mkdir -p '" + files + "/SUB/DEEP' && head -c 5000 /dev/urandom > '" +
      files + "/R1.BIN' && head -c 70000 /dev/urandom > '" + files +
      "/SUB/BIG.DAT' && printf 'inner' > '" + files + "/SUB/DEEP/X.TXT'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const struct {
    const char* label;
    int kilobytes;
    const char* format;
    const char* geometry;
  } disks[] = {
      {"720", 720, "-f 720", "80x2x9x512"},
      {"640", 640, "-t 80 -h 2 -s 8 -m 0xfb", "80x2x8x512"},
      {"1232", 1232, "-T 1232 -h 2 -s 8 -M 1024 -S 3 -m 0xfe -r 6 -c 1 -L 2",
       "77x2x8x1024"},
  };
  for (const auto& d : disks) {
    SCOPED_TRACE(d.label);
    std::string img = dir / (std::string(d.label) + ".img");
    std::string d88 = dir / (std::string(d.label) + ".d88");
    std::string commands = "dd if=/dev/zero of='" + img +
                           "' bs=1024 count=" + std::to_string(d.kilobytes) +
                           " 2>/dev/null && mformat -i '" + img + "' " +
                           d.format + " :: && cd '" + files +
                           "' && mcopy -s -i '" + img + "' R1.BIN SUB ::";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    ToolResult conv = d88test::RunTool(
        D88CONV_PATH, dir, {"d88", img, d88, "--geometry", d.geometry});
    ASSERT_EQ(conv.status, 0) << conv.err;
    std::string out = dir / (std::string("o") + d.label);
    ToolResult get = Fs(dir, {"get", d88, "--all", "--to", out});
    EXPECT_EQ(get.status, 0) << get.err;
    for (const char* name : {"R1.BIN", "SUB/BIG.DAT", "SUB/DEEP/X.TXT"}) {
      EXPECT_TRUE(ReadBytes(out + "/" + name) == ReadBytes(files + "/" + name))
          << name;
    }
    // A name as users type it: any case.
    EXPECT_EQ(Fs(dir, {"get", d88, "sub/deep/x.txt", "--to", out + "x"}).status,
              0);
  }
}

// The real Hu-BASIC disks: their files, and d88info's line and listing.
TEST(Fs, RealHuBasicDisks) {
  const std::string images = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  TempDir dir;
  ToolResult sos = Fs(dir, {"list", images + "SOS_TEST.d88"});
  EXPECT_EQ(sos.status, 0) << sos.err;
  EXPECT_NE(sos.out.find("Hu-BASIC, 12 files"), std::string::npos) << sos.out;
  EXPECT_NE(sos.out.find("  testCTC.bin             bin                  251  "
                         "load 0x8000 exec 0x8000  2023-03-10 19:00\n"),
            std::string::npos)
      << sos.out;
  ToolResult get = Fs(dir, {"get", images + "HuBASIC_Format_2D.d88", "--all",
                            "--to", dir / "o"});
  EXPECT_EQ(get.status, 0) << get.err;
  Bytes bas = ReadBytes(dir / "o/StopTheClock.Bas");
  Bytes asc = ReadBytes(dir / "o/StopTheClock.Asc");
  EXPECT_EQ(bas.size(), 1346u);
  ASSERT_EQ(asc.size(), 1536u);
  // The text runs to its 0x1A, which stays, and the sectors' rest after it.
  std::size_t eof = std::string(asc.begin(), asc.end()).find('\x1a');
  EXPECT_NE(eof, std::string::npos);
  EXPECT_LT(eof, asc.size());
  ToolResult info =
      d88test::RunTool(D88INFO_PATH, dir, {images + "SOS_TEST.d88"});
  info.out = d88test::Plain(info.out);
  EXPECT_NE(
      info.out.find("  file system: Hu-BASIC, 12 files (d88fs lists them)\n"),
      std::string::npos)
      << info.out;
  ToolResult json = d88test::RunTool(
      D88INFO_PATH, dir, {"--json", images + "HuBASIC_Format_2D.d88"});
  EXPECT_NE(json.out.find("\"fileSystem\":{\"name\":\"hubasic\",\"files\":[{"
                          "\"path\":\"StopTheClock.Bas\",\"type\":\"bas\","
                          "\"folder\":false,\"size\":1346,\"load\":0,"
                          "\"exec\":0,\"date\":\"2022-02-02 21:33\","
                          "\"depth\":0}"),
            std::string::npos)
      << json.out;
}

TEST(Fs, UsageAndStatuses) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "n.d88", N88().disk.Build()));
  EXPECT_EQ(Fs(dir, {}).status, 1);
  EXPECT_EQ(Fs(dir, {"list"}).status, 1);
  ToolResult bad = Fs(dir, {"list", dir / "n.d88", "--fs", "cpm"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(
      bad.err.rfind(
          "d88fs: --fs cpm: a file system is n88, hubasic, fbasic or fat12\n",
          0),
      0u)
      << bad.err;
  EXPECT_EQ(Fs(dir, {"get", dir / "n.d88"}).status, 1);
  ToolResult none = Fs(dir, {"get", dir / "n.d88", "NOPE", "--to", dir / "o"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "d88fs: " + (dir / "n.d88") + ": disk 0: no file NOPE\n");
  EXPECT_EQ(Fs(dir, {"list", dir / "missing.d88"}).status, 2);
  EXPECT_EQ(Fs(dir, {"list", dir / "n.d88", "--disk", "1"}).status, 2);
  ToolResult help = Fs(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: d88fs list", 0), 0u);
  EXPECT_EQ(Fs(dir, {"--version"}).out, "d88fs " D88CUT_VERSION "\n");
}

// d88fs cat. Text files: the bytes up to the 0x1A that ends them, in the
// file system's code, with the host's line ends.

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// An N88-BASIC ASCII save in one sector: JIS X 0201 katakana, the yen sign
// at 0x5C and the overline at 0x7E, CR LF, a lone CR and a lone LF, a tab,
// a control byte and a graphic character shown as \xNN, then 0x1A and bytes
// that are not text.
TEST(Cat, N88TextInJisX0201) {
  TempDir dir;
  N88 n;
  n.Entry(0, "TEXT  AS ", 0x00, 10);
  n.Fat(10, 0xC1);
  n.Sector(10, 0) = Concat({Text("10 PRINT \"\xB1\xB2\xB3\"\r\n20 A=B\x5C"
                                 "C\r30 '\x7E\n40\tX\x01\xE0\r\n\x1A"
                                 "AFTER\r\n"),
                            Bytes(200, 0)});
  n.Sector(10, 0).resize(256);
  ASSERT_TRUE(WriteBytes(dir / "t.d88", n.disk.Build()));
  ToolResult cat = Fs(dir, {"cat", dir / "t.d88", "TEXT.AS"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.err, "");
  EXPECT_EQ(cat.out, "10 PRINT \"ｱｲｳ\"\n20 A=B¥C\n30 '‾\n40\tX\\x01\\xE0\n");
  ToolResult json = Fs(dir, {"cat", dir / "t.d88", "TEXT.AS", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["shownAs"], "text");
  EXPECT_EQ(j["fileSystem"], "n88");
  EXPECT_EQ(j["path"], "TEXT.AS");
  EXPECT_EQ(j["type"], "ascii");
  EXPECT_EQ(j["size"], 256);
  EXPECT_TRUE(j["dialect"].is_null());
  EXPECT_TRUE(j["bytes"].is_null());
  EXPECT_EQ(j["lines"], nlohmann::json::array({"10 PRINT \"ｱｲｳ\"", "20 A=B¥C",
                                               "30 '‾", "40\tX\\x01\\xE0"}));
  EXPECT_TRUE(j["problems"].empty());
}

// Hu-BASIC's text is code page 932: kanji, katakana, a backslash; a text
// with no 0x1A ends at its last byte that is not 0x00, and a last line with
// no line end gets none.
TEST(Cat, HuBasicTextInCp932) {
  TempDir dir;
  HuBasic x;
  x.Entry(0, 0, 0x04, "MEMO", "Asc", 0, 5);
  x.At(0, 0, 15)[5] = 0x80;
  Bytes text = Text("\x8a\xbf\x8e\x9a\xb6\xc5\r\nC:\\X\r\nLAST");
  text.resize(256, 0);
  x.At(2, 1, 1) = text;
  ASSERT_TRUE(WriteBytes(dir / "x.d88", x.disk.Build()));
  ToolResult cat = Fs(dir, {"cat", dir / "x.d88", "MEMO.Asc"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "漢字ｶﾅ\nC:\\X\nLAST");
  ToolResult json = Fs(dir, {"cat", dir / "x.d88", "MEMO.Asc", "--json"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["lines"],
            nlohmann::json::array({"漢字ｶﾅ", "C:\\X", "LAST"}));
}

// The hex dump: offset, 16 bytes in two groups of 8, the text beside them
// in the machine's code; the last line as long as the bytes left.
TEST(Cat, HexDumpFormat) {
  TempDir dir;
  HuBasic x;
  x.Entry(0, 0, 0x01, "PROG", "Bin", 20, 5);
  x.At(0, 0, 15)[5] = 0x80;
  Bytes data = {'A',  'B',  0x5C, 0x7E, 0x00, 0x1F, 0x7F, 0x80,
                0xA0, 0xA1, 0xDF, 0xE0, 0xFF, 'z',  '0',  '1',
                0x8A,  // a lead byte of code page 932: one column, '.'
                '3',  0x00, 0x00};
  data.resize(256, 0x4D);
  x.At(2, 1, 1) = data;
  ASSERT_TRUE(WriteBytes(dir / "x.d88", x.disk.Build()));
  ToolResult hex = Fs(dir, {"cat", dir / "x.d88", "PROG.Bin", "--hex"});
  EXPECT_EQ(hex.status, 0) << hex.err;
  EXPECT_EQ(hex.out,
            "00000000  41 42 5C 7E 00 1F 7F 80  A0 A1 DF E0 FF 7A 30 31  "
            "|AB\\~.....｡ﾟ..z01|\n"
            "00000010  8A 33 00 00                                       "
            "|.3..|\n");
  ToolResult json =
      Fs(dir, {"cat", dir / "x.d88", "PROG.Bin", "--hex", "--json"});
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["shownAs"], "hex");
  EXPECT_EQ(j["bytes"], "41425C7E001F7F80A0A1DFE0FF7A30318A330000");
  EXPECT_TRUE(j["lines"].is_null());
  // Without --hex a machine-code file is not text: said, status 2.
  ToolResult bin = Fs(dir, {"cat", dir / "x.d88", "PROG.Bin"});
  EXPECT_EQ(bin.status, 2);
  EXPECT_EQ(bin.out, "");
  EXPECT_EQ(bin.err, "d88fs: " + (dir / "x.d88") +
                         ": disk 0: PROG.Bin: not text (bin); --hex shows its "
                         "bytes\n");
  json = Fs(dir, {"cat", dir / "x.d88", "PROG.Bin", "--json"});
  EXPECT_EQ(json.status, 2);
  j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["shownAs"], "none");
  EXPECT_EQ(j["problems"][0]["code"], "notText");
}

// On the NEC disks the text column is JIS X 0201: 0x5C the yen sign, 0x7E
// the overline.
TEST(Cat, HexDumpInJisX0201) {
  TempDir dir;
  N88 n;
  n.Entry(0, "M     BIN", 0x01, 10);
  n.Fat(10, 0xC1);
  n.Sector(10, 0).assign(256, 0x5C);
  n.Sector(10, 0)[1] = 0x7E;
  n.Sector(10, 0)[2] = 0xB1;
  ASSERT_TRUE(WriteBytes(dir / "n.d88", n.disk.Build()));
  ToolResult hex = Fs(dir, {"cat", dir / "n.d88", "M.BIN", "--hex"});
  EXPECT_EQ(hex.status, 0) << hex.err;
  std::vector<std::string> lines = d88test::Words(hex.out);
  EXPECT_EQ(
      hex.out.rfind(
          "00000000  5C 7E B1 5C 5C 5C 5C 5C  5C 5C 5C 5C 5C 5C 5C 5C  |", 0),
      0u)
      << hex.out;
  EXPECT_NE(hex.out.find("|¥‾ｱ¥¥¥¥¥¥¥¥¥¥¥¥¥|\n00000010  "), std::string::npos)
      << hex.out;
  EXPECT_NE(hex.out.find("\n000000F0  5C"), std::string::npos);
  EXPECT_EQ(hex.out.find("00000100"), std::string::npos);
}

// A chain that loops: what could be read is shown, the fault named, status
// 2; in JSON as a problem.
TEST(Cat, BrokenChainIsShownAsFarAsRead) {
  TempDir dir;
  N88 n;
  n.Entry(0, "LOOP     ", 0x00, 20);
  n.Fat(20, 21);
  n.Fat(21, 20);
  n.Sector(20, 0).assign(256, 0);
  std::string line = "10 REM\r\n";
  std::copy(line.begin(), line.end(), n.Sector(20, 0).begin());
  ASSERT_TRUE(WriteBytes(dir / "loop.d88", n.disk.Build()));
  ToolResult cat = Fs(dir, {"cat", dir / "loop.d88", "LOOP", "--fs", "n88"});
  EXPECT_EQ(cat.status, 2);
  EXPECT_EQ(cat.out.rfind("10 REM\n", 0), 0u) << cat.out;
  EXPECT_NE(cat.err.find("LOOP: its chain comes back to cluster 20"),
            std::string::npos)
      << cat.err;
  ToolResult json =
      Fs(dir, {"cat", dir / "loop.d88", "LOOP", "--fs", "n88", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "");
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["problems"][0]["code"], "loop");
  EXPECT_EQ(j["problems"][0]["path"], "LOOP");
  EXPECT_EQ(j["lines"][0], "10 REM");
}

// The dialect comes from the file system and the type; --basic overrides.
TEST(Cat, DialectFromFileSystemAndType) {
  TempDir dir;
  N88 n;
  n.Entry(0, "PROG  BAS", 0x80, 10);
  n.Fat(10, 0xC1);
  ASSERT_TRUE(WriteBytes(dir / "n.d88", n.disk.Build()));
  // The same on a single-sided disk (1D): the PC-6001's N66-BASIC.
  Disk one;
  one.AddTracks(0, 79);
  for (auto& [t, sectors] : one.tracks) {
    for (d88test::Sector& s : sectors) {
      s.h = 0;
      s.c = t;
      s.data.assign(256, 0xE5);
    }
  }
  for (int r = 1; r <= 16; ++r) one.At(18, r).data.assign(256, 0xFF);
  for (int r = 14; r <= 16; ++r) {
    one.At(18, r).data[36] = one.At(18, r).data[37] = 0xFE;
    one.At(18, r).data[10] = 0xC1;
  }
  Bytes e = Text("PROG  BAS");
  e.push_back(0x80);
  e.push_back(10);
  e.insert(e.end(), 5, 0xFF);
  std::copy(e.begin(), e.end(), one.At(18, 1).data.begin());
  one.At(18, 2).data.assign(256, 0xFF);
  one.tracks.erase(one.tracks.find(40), one.tracks.end());
  ASSERT_TRUE(WriteBytes(dir / "1d.d88", one.Build()));
  HuBasic x;
  x.Entry(0, 0, 0x02, "PROG", "Bas", 10, 5);
  x.At(0, 0, 15)[5] = 0x80;
  ASSERT_TRUE(WriteBytes(dir / "x.d88", x.disk.Build()));
  const struct {
    const char* image;
    const char* name;
    std::vector<std::string> more;
    const char* dialect;
  } cases[] = {
      {"n.d88", "PROG.BAS", {}, "n88"},
      {"1d.d88", "PROG.BAS", {}, "n66"},
      {"x.d88", "PROG.Bas", {}, "hubasic"},
      {"n.d88", "PROG.BAS", {"--basic", "nbasic"}, "nbasic"},
      {"x.d88", "PROG.Bas", {"--basic", "msx"}, "msx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.dialect);
    std::vector<std::string> args = {"cat", dir / c.image, c.name, "--json"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ToolResult r = Fs(dir, args);
    ASSERT_FALSE(r.out.empty()) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["shownAs"], "basic");
    EXPECT_EQ(j["dialect"], c.dialect);
  }
}

// The F-BASIC types, and an MSX-BASIC program on FAT12 (a file that starts
// 0xFF), beside a FAT12 text file and a binary one, told apart by their
// bytes.
TEST(Cat, FBasicAndFat12Files) {
  TempDir dir;
  Image f;
  f.At(0, 0, 3)[0] = 'S';
  Bytes& fat = f.At(1, 0, 1);
  fat.assign(256, 0xFF);
  fat[0] = 0x00;
  fat[5 + 3] = 0xC0;
  fat[5 + 4] = 0xC0;
  for (int r = 4; r <= 16; ++r) f.At(1, 0, r).assign(256, 0xFF);
  Bytes e = Text("PROG    ");
  e.insert(e.end(), {0, 0, 0, 0, 0x00, 0x00, 3});
  e.insert(e.end(), 17, 0xFF);
  Bytes t = Text("TEXT    ");
  t.insert(t.end(), {0, 0, 0, 1, 0xFF, 0x00, 4});
  t.insert(t.end(), 17, 0xFF);
  f.Put(1, 0, 4, 0, Concat({e, t}));
  // Group 4 = sectors 32-39 of the data area: C3 H0 R1.
  f.At(3, 0, 1).assign(256, 0);
  f.Put(3, 0, 1, 0, Text("A\xB1\r\n\x1a"));
  ASSERT_TRUE(WriteBytes(dir / "fm.d88", f.disk.Build()));
  nlohmann::json j = nlohmann::json::parse(
      Fs(dir, {"cat", dir / "fm.d88", "PROG", "--json"}).out);
  EXPECT_EQ(j["dialect"], "fbasic");
  ToolResult text = Fs(dir, {"cat", dir / "fm.d88", "TEXT"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "Aｱ\n");

  if (std::system("command -v mformat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mtools (apt-get install mtools)";
  }
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string img = dir / "a.img";
  ASSERT_TRUE(WriteBytes(dir / "MSX.BAS", Bytes{0xFF, 0x0A, 0x80, 0x00}));
  ASSERT_TRUE(WriteBytes(dir / "BIN.DAT", Bytes{'A', 0x00, 0x01, 'B'}));
  ASSERT_TRUE(WriteBytes(dir / "KANJI.TXT", Text("\x93\xfa\x96{\r\n\x1a\x00")));
  std::string commands = "dd if=/dev/zero of='" + img +
                         "' bs=1024 count=720 2>/dev/null && mformat -i '" +
                         img + "' -f 720 :: && cd '" + (dir / "") +
                         "' && mcopy -i '" + img +
                         "' MSX.BAS BIN.DAT KANJI.TXT ::";
  ASSERT_EQ(std::system(commands.c_str()), 0);
  ToolResult conv =
      d88test::RunTool(D88CONV_PATH, dir,
                       {"d88", img, dir / "a.d88", "--geometry", "80x2x9x512"});
  ASSERT_EQ(conv.status, 0) << conv.err;
  j = nlohmann::json::parse(
      Fs(dir, {"cat", dir / "a.d88", "msx.bas", "--json"}).out);
  EXPECT_EQ(j["shownAs"], "basic");
  EXPECT_EQ(j["dialect"], "msx");
  ToolResult kanji = Fs(dir, {"cat", dir / "a.d88", "kanji.txt"});
  EXPECT_EQ(kanji.status, 0) << kanji.err;
  EXPECT_EQ(kanji.out, "日本\n");
  ToolResult bin = Fs(dir, {"cat", dir / "a.d88", "BIN.DAT"});
  EXPECT_EQ(bin.status, 2);
  EXPECT_NE(bin.err.find("BIN.DAT: not text (file); --hex shows its bytes"),
            std::string::npos)
      << bin.err;
}

TEST(Cat, UsageAndStatuses) {
  TempDir dir;
  N88 n;
  n.Entry(0, "A        ", 0x00, 10);
  n.Fat(10, 0xC1);
  ASSERT_TRUE(WriteBytes(dir / "n.d88", n.disk.Build()));
  ASSERT_TRUE(WriteBytes(dir / "junk.d88", Image().disk.Build()));
  EXPECT_EQ(Fs(dir, {"cat", dir / "n.d88"}).status, 1);
  EXPECT_EQ(Fs(dir, {"cat", dir / "n.d88", "A", "B"}).status, 1);
  EXPECT_EQ(
      Fs(dir, {"cat", dir / "n.d88", "A", "--hex", "--basic", "n88"}).status,
      1);
  EXPECT_EQ(Fs(dir, {"list", dir / "n.d88", "--hex"}).status, 1);
  ToolResult bad = Fs(dir, {"cat", dir / "n.d88", "A", "--basic", "c64"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("d88fs: --basic c64: a dialect is n88, nbasic, n66, "
                          "fbasic, hubasic or msx\n",
                          0),
            0u)
      << bad.err;
  ToolResult none = Fs(dir, {"cat", dir / "n.d88", "NOPE"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "d88fs: " + (dir / "n.d88") + ": disk 0: no file NOPE\n");
  ToolResult junk = Fs(dir, {"cat", dir / "junk.d88", "A"});
  EXPECT_EQ(junk.status, 2);
  EXPECT_NE(junk.err.find("no known file system"), std::string::npos);
  EXPECT_EQ(Fs(dir, {"cat", dir / "missing.d88", "A"}).status, 2);
  EXPECT_EQ(Fs(dir, {"cat", dir / "n.d88", "A", "--disk", "1"}).status, 2);
  ToolResult help = Fs(dir, {"--help"});
  EXPECT_NE(help.out.find("d88fs cat  IMAGE.d88 NAME"), std::string::npos);
}

// A file whose chain crosses another's: shown, named, status 2; the first
// file is sound.
TEST(Cat, CrossedChainIsNamed) {
  TempDir dir;
  N88 n;
  n.Entry(0, "FIRST    ", 0x00, 40);
  n.Entry(1, "SECOND   ", 0x00, 41);
  n.Fat(40, 0xC1);
  n.Fat(41, 40);
  n.Sector(40, 0).assign(256, 0);
  n.Sector(40, 0)[0] = 'X';
  n.Sector(41, 0).assign(256, 'Y');
  ASSERT_TRUE(WriteBytes(dir / "cross.d88", n.disk.Build()));
  ToolResult first = Fs(dir, {"cat", dir / "cross.d88", "FIRST"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "X");
  ToolResult second = Fs(dir, {"cat", dir / "cross.d88", "SECOND", "--hex"});
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "d88fs: " + (dir / "cross.d88") +
                            ": disk 0: SECOND: its chain crosses another "
                            "file's at cluster 40\n");
  EXPECT_NE(second.out.find("\n00000800  58 00"), std::string::npos);
  nlohmann::json j = nlohmann::json::parse(
      Fs(dir, {"cat", dir / "cross.d88", "SECOND", "--json"}).out);
  EXPECT_EQ(j["problems"][0]["code"], "crosses");
  EXPECT_EQ(j["problems"][0]["cluster"], 40);
}

// BASIC listings through the lister. These pass once the lister is in
// basic/ (the placeholder lists nothing).

// N88-BASIC's stored line: a link (0 ends the program), the line number,
// the tokens (0x91 PRINT), 0x00. From the N88-BASIC reference manual's
// token table (PRINT = &H91).
TEST(Cat, BasicN88PrintLine) {
  TempDir dir;
  N88 n;
  n.Entry(0, "HELLO BAS", 0x80, 10);
  n.Fat(10, 0xC1);
  Bytes program = {0x0A, 0x80, 0x0A, 0x00, 0x91, ' ',
                   '"',  'A',  '"',  0x00, 0x00, 0x00};
  program.resize(256, 0);
  n.Sector(10, 0) = program;
  ASSERT_TRUE(WriteBytes(dir / "n.d88", n.disk.Build()));
  ToolResult cat = Fs(dir, {"cat", dir / "n.d88", "HELLO.BAS"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "10 PRINT \"A\"\n");
  nlohmann::json j = nlohmann::json::parse(
      Fs(dir, {"cat", dir / "n.d88", "HELLO.BAS", "--json"}).out);
  EXPECT_EQ(j["lines"], nlohmann::json::array({"10 PRINT \"A\""}));
  EXPECT_TRUE(j["problems"].empty());
}

// The real X1 disk holds one program saved twice, tokenised and as ASCII:
// the listing of the one is the text of the other.
TEST(Cat, BasicHuBasicListingIsItsAsciiSave) {
  const std::string image =
      std::string(D88CUT_SOURCE_DIR) + "/tests/images/HuBASIC_Format_2D.d88";
  TempDir dir;
  ToolResult bas = Fs(dir, {"cat", image, "StopTheClock.Bas"});
  ToolResult asc = Fs(dir, {"cat", image, "StopTheClock.Asc"});
  EXPECT_EQ(bas.status, 0) << bas.err;
  EXPECT_EQ(asc.status, 0) << asc.err;
  EXPECT_NE(asc.out.find("110 '****         時計をとめて         ****\n"),
            std::string::npos)
      << asc.out;
  EXPECT_EQ(bas.out, asc.out);
}

// The same disk in every container the table writes (that holds a 2D disk),
// under a name that says nothing of it: listed and extracted the same.
TEST(Fs, ReadsTheDiskInEveryContainerOfTheTable) {
  TempDir dir;
  N88 n;
  n.Entry(0, "HELLO BAS", 0x80, 10);
  n.Fat(10, 0xC2);
  for (int k = 0; k < 2; ++k)
    n.Sector(10, k).assign(256, static_cast<unsigned char>(0x30 + k));
  Bytes d88 = n.disk.Build();
  formats::ReadResult read = formats::Find("d88")->read(d88.data(), d88.size());
  ASSERT_EQ(read.status.code, formats::Code::kOk);
  ASSERT_TRUE(WriteBytes(dir / "n88.d88", d88));
  ToolResult want = Fs(dir, {"list", "n88.d88"});
  ASSERT_EQ(want.status, 0) << want.err;
  int tried = 0;
  for (const formats::Format& f : formats::Table()) {
    if (f.write == nullptr || std::string(f.name) == "d88") continue;
    formats::WriteResult w = f.write(read.disks[0], {});
    if (w.status.code != formats::Code::kOk) continue;
    ++tried;
    ASSERT_TRUE(
        WriteBytes(dir / "disk.d88", Bytes(w.bytes.begin(), w.bytes.end())));
    ToolResult list = Fs(dir, {"list", "disk.d88"});
    EXPECT_EQ(list.status, 0) << f.name << ": " << list.err;
    EXPECT_EQ(list.out.substr(list.out.find(' ')),
              want.out.substr(want.out.find(' ')))
        << f.name;
    std::string to = dir / (std::string("out-") + f.name);
    ToolResult get = Fs(dir, {"get", "disk.d88", "HELLO.BAS", "--to", to});
    EXPECT_EQ(get.status, 0) << f.name << ": " << get.err;
    Bytes expected(256, 0x30);
    expected.insert(expected.end(), 256, 0x31);
    EXPECT_EQ(ReadBytes(to + "/HELLO.BAS"), expected) << f.name;
  }
  EXPECT_GE(tried, 2);  // imd and nfd hold 2D
  // A container cut short is refused with its reason.
  formats::WriteResult nfd = formats::Find("nfd")->write(read.disks[0], {});
  ASSERT_EQ(nfd.status.code, formats::Code::kOk);
  Bytes cut(nfd.bytes.begin(), nfd.bytes.begin() + 1000);
  ASSERT_TRUE(WriteBytes(dir / "cut.nfd", cut));
  ToolResult r = Fs(dir, {"list", "cut.nfd"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("d88fs: cut.nfd: is an NFD image (T98-Next) that "
                        "cannot be read: ",
                        0),
            0u)
      << r.err;
}

}  // namespace
