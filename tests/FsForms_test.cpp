// The file systems in-process, on every form each knows: N88-BASIC's 1D,
// 2D, 2DD and 2HD system tracks and clusters (1D on the even entries of a
// track table too), Hu-BASIC's 2DD and 2HD FATs (the high half of cluster
// numbers), F-BASIC's 2DD groups, and FAT12 without a boot sector's
// parameters (720 KB, the PC-98's 1.2 MB) and with Human68k's long names;
// and what all four do with a sector or a link of a chain that is not
// sound, and with folders nested past any fixed depth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fs/Chain.h"
#include "fs/FileSystem.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"
#include "tests/ToolRun.h"

namespace {

using d88test::Bytes;
using d88test::Disk;

// A disk of cylinders x heads x spt sectors of size bytes, every sector
// filled with 0xE5, that a test writes into.
struct Image {
  Disk disk;
  int heads, spt;
  Image(int cylinders, int heads_, int spt_, int n, int media)
      : heads(heads_), spt(spt_) {
    disk.mediaType = static_cast<std::uint8_t>(media);
    for (int c = 0; c < cylinders; ++c) {
      for (int h = 0; h < heads; ++h) {
        int t = heads == 1 ? c : c * 2 + h;
        disk.AddTrack(t, c, h, spt, n);
        for (d88test::Sector& s : disk.tracks[t])
          s.data.assign(s.data.size(), 0xE5);
      }
    }
  }
  Bytes& At(int c, int h, int r) { return Header(c, h, r).data; }
  d88test::Sector& Header(int c, int h, int r) {
    return disk.At(heads == 1 ? c : c * 2 + h, r);
  }
};

struct Opened {
  std::string name;
  std::vector<fs::File> files;
  std::vector<Bytes> bytes;
  std::vector<bool> sound;
  std::vector<fs::Problem> problems;
  std::vector<std::vector<fs::Problem>> faults;  // each file's extraction's
};

Opened Open(const Bytes& image, const std::string& forced = "") {
  d88test::TempImage file(image);
  D88File reader;
  EXPECT_TRUE(reader.Open(file.path()));
  std::int64_t length = static_cast<std::int64_t>(image.size());
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
  fs::Sectors sectors(reader, model);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> found =
      fs::Open(sectors, forced, why, problems);
  Opened o;
  if (!found) return o;
  o.name = found->Name();
  o.files = found->List(problems);
  o.problems = problems;
  for (const fs::File& f : o.files) {
    Bytes b;
    std::vector<fs::Problem> faults;
    bool sound = f.folder || found->Extract(f, b, faults);
    o.bytes.push_back(b);
    o.sound.push_back(sound);
    o.faults.push_back(faults);
  }
  return o;
}

TEST(FsForms, N88EveryForm) {
  const struct {
    const char* label;
    int cylinders, heads, spt, media;
    int systemC, systemH, dirLast, fat, spc;
    bool halves;
  } forms[] = {
      {"2D", 40, 2, 16, 0x00, 18, 1, 12, 14, 8, true},
      {"2DD", 80, 2, 16, 0x10, 40, 0, 12, 14, 16, false},
      {"2HD", 77, 2, 26, 0x20, 35, 0, 22, 24, 26, false},
      {"1D", 40, 1, 16, 0x30, 18, 0, 12, 14, 8, true},
      {"1DD", 80, 1, 16, 0x40, 37, 0, 12, 14, 8, true},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.label);
    Image x(f.cylinders, f.heads, f.spt, 1, f.media);
    int systemTrack = f.systemC * f.heads + f.systemH;
    for (int r = 1; r <= f.dirLast; ++r)
      x.At(f.systemC, f.systemH, r).assign(256, 0xFF);
    for (int k = 0; k < 3; ++k) {
      Bytes& fat = x.At(f.systemC, f.systemH, f.fat + k);
      fat.assign(256, 0xFF);
      if (f.halves) {
        fat[static_cast<std::size_t>(2 * systemTrack)] = 0xFE;
        fat[static_cast<std::size_t>(2 * systemTrack + 1)] = 0xFE;
      } else {
        fat[static_cast<std::size_t>(systemTrack)] = 0xFE;
      }
      fat[5] = 6;
      fat[6] = 0xC2;  // 2 sectors in the last cluster
    }
    Bytes entry = {'F', 'I', 'L', 'E', ' ', ' ', 'D', 'A', 'T', 0x00, 5};
    entry.insert(entry.end(), 5, 0xFF);
    std::copy(entry.begin(), entry.end(),
              x.At(f.systemC, f.systemH, 1).begin());
    // Cluster 6's first sector.
    int track = f.halves ? 6 / 2 : 6;
    int r = f.halves ? (6 % 2) * f.spc + 1 : 1;
    x.At(track / f.heads, track % f.heads, r).assign(256, 0x66);
    Opened o = Open(x.disk.Build());
    EXPECT_EQ(o.name, "n88");
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(o.files[0].path, "FILE.DAT");
    ASSERT_EQ(o.bytes[0].size(), static_cast<std::size_t>((f.spc + 2) * 256));
    EXPECT_EQ(o.bytes[0][static_cast<std::size_t>(f.spc * 256)], 0x66);
  }
}

// Hu-BASIC 2DD and 2HD: two FAT sectors, clusters past 127 through the
// high half; on 2HD 26 sectors a track, so clusters straddle tracks.
TEST(FsForms, HuBasicLargeForms) {
  const struct {
    const char* label;
    int cylinders, spt, media, fatFirst, dirFirst, reserved;
  } forms[] = {{"2DD", 80, 16, 0x10, 14, 16, 2},
               {"2HD", 77, 26, 0x20, 28, 32, 3}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.label);
    Image x(f.cylinders, 2, f.spt, 1, f.media);
    auto linear = [&x, &f](int s) -> Bytes& {
      int t = s / f.spt;
      return x.At(t / 2, t % 2, s % f.spt + 1);
    };
    Bytes fat(512, 0);
    for (int c = 0; c + 1 < f.reserved; ++c)
      fat[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c + 1);
    fat[static_cast<std::size_t>(f.reserved - 1)] = 0x8F;
    // A file of clusters 130 -> 131: in the second FAT sector; 130's entry
    // points on with high half 1 (1 * 128 + 3).
    fat[256 + 2] = 3;
    fat[256 + 128 + 2] = 1;
    fat[256 + 3] = 0x80;
    std::copy(fat.begin(), fat.begin() + 256, linear(f.fatFirst).begin());
    std::copy(fat.begin() + 256, fat.end(), linear(f.fatFirst + 1).begin());
    for (int k = 0; k < 16; ++k) linear(f.dirFirst + k).assign(256, 0xFF);
    Bytes e(32, 0x20);
    e[0] = 0x01;
    std::string name = "BIG          BIN";
    std::copy(name.begin(), name.end(), e.begin() + 1);
    e[0x12] = 0x00;
    e[0x13] = 0x11;  // 4352 bytes: 16 sectors and one more
    e[0x1D] = 0;
    e[0x1E] = 130 & 0x7F;
    e[0x1F] = 130 >> 7;
    std::copy(e.begin(), e.end(), linear(f.dirFirst).begin());
    linear(131 * 16).assign(256, 0x31);
    Opened o = Open(x.disk.Build());
    EXPECT_EQ(o.name, "hubasic");
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(o.files[0].first, 130);
    ASSERT_EQ(o.bytes[0].size(), 4352u);
    EXPECT_EQ(o.bytes[0][4096], 0x31);
  }
}

TEST(FsForms, FBasic2dd) {
  Image x(80, 2, 16, 1, 0x10);
  x.At(0, 0, 3)[0] = 'E';
  Bytes& fat = x.At(1, 0, 1);
  fat.assign(256, 0xFF);
  fat[0] = 0;
  fat[5 + 2] = 0xC0;  // one sector
  for (int r = 4; r <= 16; ++r) x.At(1, 0, r).assign(256, 0xFF);
  Bytes e = {'D', 'A', 'T', 'A', ' ', ' ', ' ', ' ', 0, 0, 0, 1, 0xFF, 0, 2};
  e.insert(e.end(), 17, 0xFF);
  std::copy(e.begin(), e.end(), x.At(1, 0, 4).begin());
  // Group 2 of 16 sectors: data sectors 32-47, cylinder 3 head 0.
  x.At(3, 0, 1).assign(256, 0x22);
  Opened o = Open(x.disk.Build());
  EXPECT_EQ(o.name, "fbasic");
  ASSERT_EQ(o.files.size(), 1u);
  EXPECT_EQ(o.files[0].type, "data/ascii");
  EXPECT_TRUE(o.bytes[0] == Bytes(256, 0x22));
}

// FAT12 with no parameters in its boot sector, as MSX-DOS 1 writes it: the
// media descriptor 0xF9 gives 720 KB's; and a Human68k disk's long name.
TEST(FsForms, Fat12WithoutParametersAndHuman68kNames) {
  for (bool human : {false, true}) {
    SCOPED_TRACE(human);
    Image x(80, 2, 9, 2, 0x10);
    Bytes& boot = x.At(0, 0, 1);
    boot.assign(512, 0);
    if (human) {
      // A 68000 branch and a full BPB.
      boot[0] = 0x60;
      boot[11] = 0x00;
      boot[12] = 0x02;
      boot[13] = 2;
      boot[14] = 1;
      boot[16] = 2;
      boot[17] = 112;
      boot[19] = 0xA0;
      boot[20] = 0x05;  // 1440 sectors
      boot[21] = 0xF9;
      boot[22] = 3;
      boot[24] = 9;
      boot[26] = 2;
    }
    for (int k = 0; k < 2; ++k) {
      Bytes& fat = x.At(0, 0, 2 + 3 * k);
      fat.assign(512, 0);
      fat[0] = 0xF9;
      fat[1] = fat[2] = 0xFF;
      // Cluster 2 ends the chain: entries 2 and 3 share bytes 3-5.
      fat[3] = 0xFF;
      fat[4] = 0x0F;
    }
    for (int r = 8; r <= 9; ++r) x.At(0, 0, r).assign(512, 0);
    Bytes& root = x.At(0, 0, 8);  // logical 7: after 1 + 2 x 3 sectors
    std::string name = "LONGNAMEBIN";
    std::copy(name.begin(), name.end(), root.begin());
    root[11] = 0x20;
    if (human) {
      std::string more = "MORE";
      std::copy(more.begin(), more.end(), root.begin() + 12);
    }
    root[26] = 2;
    root[28] = 100;
    // Data: after the root's 7 sectors, logical 14 = C0 H1 R6.
    x.At(0, 1, 6).assign(512, 0x5A);
    Opened o = Open(x.disk.Build());
    EXPECT_EQ(o.name, "fat12");
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(o.files[0].path, human ? "LONGNAMEMORE.BIN" : "LONGNAME.BIN");
    EXPECT_TRUE(o.bytes[0] == Bytes(100, 0x5A));
    if (human) continue;
    // A chain that runs to the first cluster past the disk's last (715 on
    // 720 KB): no file system, unless forced; then the fault is named.
    for (int k = 0; k < 2; ++k) {
      Bytes& fat = x.At(0, 0, 2 + 3 * k);
      fat[3] = 0xCB;  // cluster 2 -> 0x2CB
      fat[4] = 0xF2;  // cluster 3 <- 0xFF2 (its own), cluster 2's high nibble 2
    }
    root[28] = 0xD0;
    root[29] = 0x07;  // 2000 bytes: two clusters
    EXPECT_EQ(Open(x.disk.Build()).name, "");
    Opened forced = Open(x.disk.Build(), "fat12");
    ASSERT_EQ(forced.name, "fat12");
    bool named = false;
    for (const fs::Problem& p : forced.problems) {
      named = named ||
              (std::string(p.code) == "outside" && p.values[0].second == 715);
    }
    EXPECT_TRUE(named);
  }
}

// The tree walk enters at most the folders it is given, whatever a visit
// asks, and returns the first it left out; each sector of a folder's runs is
// read once, in order, and the folder below an entry before the next entry.
TEST(FsForms, TreeWalkStaysBounded) {
  std::vector<long> read;
  int visits = 0;
  fs::Folder root;
  root.runs = {100, 200};
  root.run = 2;
  std::vector<std::string> leftOut = fs::WalkTree(
      root, 64, 32, 5,
      [&read](long s, const std::vector<std::string>&, unsigned char* out) {
        read.push_back(s);
        std::memset(out, 0, 64);
        return true;
      },
      [&visits](const unsigned char*, const std::vector<std::string>& parts,
                fs::Folder& sub) {
        ++visits;
        // Every entry a folder of one sector, one deeper, to 20 deep.
        if (parts.size() >= 20) return fs::Step::kNext;
        long sector = 300 + static_cast<long>(parts.size());
        sub.parts = parts;
        sub.parts.push_back(std::to_string(sector));
        sub.runs = {sector};
        return fs::Step::kEnter;
      });
  EXPECT_EQ(leftOut, (std::vector<std::string>{"300", "301", "302", "303",
                                               "304", "305"}));
  EXPECT_EQ(read,
            (std::vector<long>{100, 300, 301, 302, 303, 304, 101, 200, 201}));
  // The root's 8 entries, and 2 of each of the 5 folders entered.
  EXPECT_EQ(visits, 18);
}

// One file of two clusters on each file system, first cluster's sectors
// 0x11, second's 0x22, on a disk a test then breaks.
struct TwoClusters {
  const char* fs;
  Image x;
  int c, h, r;            // the second cluster's first sector
  int sectorBytes;        // of the disk
  std::size_t firstPart;  // the bytes of the first cluster
  std::size_t size;       // of the whole file
  // Makes the first cluster's link hold no valid value, or say free.
  std::function<void(Image&, bool free)> breakLink;
};

void Fill(Image& x, int c, int h, int r, int count, unsigned char v) {
  for (int k = 0; k < count; ++k) {
    Bytes& s = x.At(c, h, r + k);
    s.assign(s.size(), v);
  }
}

TwoClusters N88File() {
  TwoClusters t{"n88",  Image(40, 2, 16, 1, 0x00), 2, 1, 9, 256, 2048, 4096,
                nullptr};
  Image& x = t.x;
  for (int r = 1; r <= 16; ++r) x.At(18, 1, r).assign(256, 0xFF);
  auto fat = [](Image& i, int cluster, int v) {
    for (int r = 14; r <= 16; ++r) {
      i.At(18, 1, r)[static_cast<std::size_t>(cluster)] =
          static_cast<unsigned char>(v);
    }
  };
  fat(x, 74, 0xFE);
  fat(x, 75, 0xFE);
  fat(x, 10, 11);
  fat(x, 11, 0xC8);  // every sector of the last cluster
  Bytes e = {'F', 'I', 'L', 'E', ' ', ' ', ' ', ' ', ' ', 0x00, 10};
  std::copy(e.begin(), e.end(), x.At(18, 1, 1).begin());
  // Cluster 10: track 5 = C2 H1, R1-8; cluster 11: R9-16.
  Fill(x, 2, 1, 1, 8, 0x11);
  Fill(x, 2, 1, 9, 8, 0x22);
  t.breakLink = [fat](Image& i, bool free) { fat(i, 10, free ? 0xFF : 0xD0); };
  return t;
}

TwoClusters HuBasicFile() {
  TwoClusters t{"hubasic", Image(40, 2, 16, 1, 0x00), 1, 1, 1, 256, 4096, 8192,
                nullptr};
  Image& x = t.x;
  Bytes& fat = x.At(0, 0, 15);
  fat.assign(256, 0);
  fat[0] = 0x01;
  fat[1] = 0x8F;
  fat[2] = 3;
  fat[3] = 0x8F;
  for (int r = 1; r <= 16; ++r) x.At(0, 1, r).assign(256, 0xFF);
  Bytes e(32, 0x20);
  e[0] = 0x01;
  std::string name = "FILE         BIN";
  std::copy(name.begin(), name.end(), e.begin() + 1);
  e[0x12] = 0x00;
  e[0x13] = 0x20;  // 8192 bytes
  e[0x1D] = 0;
  e[0x1E] = 2;
  e[0x1F] = 0;
  std::copy(e.begin(), e.end(), x.At(0, 1, 1).begin());
  // Cluster 2: linear 32-47 = C1 H0; cluster 3: C1 H1.
  Fill(x, 1, 0, 1, 16, 0x11);
  Fill(x, 1, 1, 1, 16, 0x22);
  t.breakLink = [](Image& i, bool free) {
    i.At(0, 0, 15)[2] = free ? 0x00 : 0x90;
  };
  return t;
}

TwoClusters FBasicFile() {
  TwoClusters t{"fbasic", Image(40, 2, 16, 1, 0x00), 2, 0, 9, 256, 2048, 4096,
                nullptr};
  Image& x = t.x;
  x.At(0, 0, 3)[0] = 'S';
  Bytes& fat = x.At(1, 0, 1);
  fat.assign(256, 0xFF);
  fat[0] = 0;
  fat[5 + 0] = 1;
  fat[5 + 1] = 0xC7;  // 8 sectors of the last group
  for (int r = 4; r <= 16; ++r) x.At(1, 0, r).assign(256, 0xFF);
  for (int r = 1; r <= 16; ++r) x.At(1, 1, r).assign(256, 0xFF);
  Bytes e = {'F', 'I', 'L', 'E', ' ', ' ', ' ', ' ', 0, 0, 0, 1, 0xFF, 0, 0};
  e.insert(e.end(), 17, 0xFF);
  std::copy(e.begin(), e.end(), x.At(1, 0, 4).begin());
  // Group 0: C2 H0 R1-8; group 1: R9-16.
  Fill(x, 2, 0, 1, 8, 0x11);
  Fill(x, 2, 0, 9, 8, 0x22);
  t.breakLink = [](Image& i, bool free) {
    i.At(1, 0, 1)[5] = free ? 0xFF : 0xA0;
  };
  return t;
}

// 720 KB without boot parameters: FATs at logical 1-3 and 4-6, the root at
// 7-13, cluster 2 at 14 (C0 H1 R6), two sectors a cluster.
TwoClusters Fat12File() {
  TwoClusters t{"fat12", Image(80, 2, 9, 2, 0x10), 0, 1, 8, 512, 1024, 2048,
                nullptr};
  Image& x = t.x;
  x.At(0, 0, 1).assign(512, 0);
  for (int k = 0; k < 2; ++k) {
    Bytes& fat = x.At(0, 0, 2 + 3 * k);
    fat.assign(512, 0);
    fat[0] = 0xF9;
    fat[1] = fat[2] = 0xFF;
    fat[3] = 0x03;  // cluster 2 -> 3
    fat[4] = 0xF0;  // cluster 3: 0xFFF, the end
    fat[5] = 0xFF;
    x.At(0, 0, 3 + 3 * k).assign(512, 0);
    x.At(0, 0, 4 + 3 * k).assign(512, 0);
  }
  x.At(0, 0, 8).assign(512, 0);
  x.At(0, 0, 9).assign(512, 0);
  for (int r = 1; r <= 5; ++r) x.At(0, 1, r).assign(512, 0);
  Bytes& root = x.At(0, 0, 8);
  std::string name = "FILE    DAT";
  std::copy(name.begin(), name.end(), root.begin());
  root[11] = 0x20;
  root[26] = 2;
  root[28] = 0x00;
  root[29] = 0x08;  // 2048 bytes
  Fill(x, 0, 1, 6, 2, 0x11);
  Fill(x, 0, 1, 8, 2, 0x22);
  t.breakLink = [](Image& i, bool free) {
    for (int k = 0; k < 2; ++k) {
      Bytes& fat = i.At(0, 0, 2 + 3 * k);
      // Cluster 2 -> 0xFF0, no cluster of the disk; or 0, free.
      fat[3] = free ? 0x00 : 0xF0;
      fat[4] = free ? 0xF0 : 0xFF;
    }
  };
  return t;
}

std::vector<std::function<TwoClusters()>> EveryFileSystem() {
  return {N88File, HuBasicFile, FBasicFile, Fat12File};
}

bool Named(const std::vector<fs::Problem>& problems, const std::string& code,
           const fs::Values& values = {}) {
  for (const fs::Problem& p : problems) {
    if (code != p.code) continue;
    bool all = true;
    for (const auto& [key, value] : values) {
      bool has = false;
      for (const auto& [k, v] : p.values) {
        has = has || (std::strcmp(k, key) == 0 && v == value);
      }
      all = all && has;
    }
    if (all) return true;
  }
  return false;
}

// A sector of a file's chain that is short, carries a deleted-data mark or
// a CRC error: named by its cylinder, head and sector, the file not sound,
// its bytes as read (a short sector's rest as zeros), on every file system.
TEST(FsForms, SectorFaultsInAChainAreNamed) {
  const struct {
    const char* label;
    const char* code;
  } faults[] = {{"short", "sectorShort"},
                {"deleted", "sectorDeleted"},
                {"crc", "sectorMarked"}};
  for (const auto& make : EveryFileSystem()) {
    for (const auto& fault : faults) {
      TwoClusters t = make();
      SCOPED_TRACE(std::string(t.fs) + " " + fault.label);
      d88test::Sector& s = t.x.Header(t.c, t.h, t.r);
      std::string label = fault.label;
      if (label == "short") s.data.resize(s.data.size() / 2);
      if (label == "deleted") s.deleted = 0x10;
      if (label == "crc") s.status = 0xB0;
      Opened o = Open(t.x.disk.Build());
      ASSERT_EQ(o.name, t.fs);
      ASSERT_EQ(o.files.size(), 1u);
      EXPECT_FALSE(o.sound[0]);
      EXPECT_TRUE(
          Named(o.faults[0], fault.code, {{"c", t.c}, {"h", t.h}, {"r", t.r}}));
      EXPECT_EQ(o.faults[0].size(), 1u);
      Bytes want(t.size, 0x22);
      std::fill(want.begin(), want.begin() + static_cast<long>(t.firstPart),
                0x11);
      if (label == "short") {
        std::size_t half = static_cast<std::size_t>(t.sectorBytes / 2);
        std::fill(want.begin() + static_cast<long>(t.firstPart + half),
                  want.begin() + static_cast<long>(t.firstPart + 2 * half), 0);
        EXPECT_TRUE(
            Named(o.faults[0], fault.code,
                  {{"bytes", t.sectorBytes / 2}, {"size", t.sectorBytes}}));
      }
      EXPECT_TRUE(o.bytes[0] == want);
    }
    // Unbroken, the same file is sound.
    TwoClusters t = make();
    Opened o = Open(t.x.disk.Build());
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_TRUE(o.sound[0]) << t.fs;
    EXPECT_TRUE(o.faults[0].empty()) << t.fs;
    EXPECT_EQ(o.bytes[0].size(), t.size) << t.fs;
  }
}

// The first cluster's link holds no valid value, or says the cluster is
// free: that cluster, which the directory points at, is kept on every file
// system, and the fault named.
TEST(FsForms, BadLinkKeepsWhatReads) {
  for (const auto& make : EveryFileSystem()) {
    for (bool free : {false, true}) {
      TwoClusters t = make();
      SCOPED_TRACE(std::string(t.fs) + (free ? " free" : " bad"));
      t.breakLink(t.x, free);
      Opened o = Open(t.x.disk.Build(), t.fs);
      ASSERT_EQ(o.name, t.fs);
      ASSERT_EQ(o.files.size(), 1u);
      EXPECT_FALSE(o.sound[0]);
      EXPECT_TRUE(free ? Named(o.faults[0], "free")
                       : Named(o.faults[0], "badEnd") ||
                             Named(o.faults[0], "outside"));
      EXPECT_TRUE(o.bytes[0] == Bytes(t.firstPart, 0x11))
          << o.bytes[0].size() << " bytes";
      EXPECT_LE(static_cast<long long>(o.bytes[0].size()), o.files[0].size);
    }
  }
}

// N88-BASIC's end code 0xC0 + n: n sectors of the last cluster, up to every
// one of them (0xC8 on 2D); 0xC9 is no end code there.
TEST(FsForms, N88LastClusterFull) {
  TwoClusters t = N88File();
  Opened o = Open(t.x.disk.Build());
  ASSERT_EQ(o.name, "n88");
  EXPECT_EQ(o.files[0].size, 4096);
  EXPECT_TRUE(o.sound[0]);
  EXPECT_EQ(o.bytes[0].size(), 4096u);
  for (int r = 14; r <= 16; ++r) t.x.At(18, 1, r)[11] = 0xC9;
  EXPECT_EQ(Open(t.x.disk.Build()).name, "");
  o = Open(t.x.disk.Build(), "n88");
  ASSERT_EQ(o.files.size(), 1u);
  EXPECT_TRUE(Named(o.problems, "badEnd", {{"cluster", 11}}));
  EXPECT_FALSE(o.sound[0]);
}

// Hu-BASIC folders nested 30 deep, past any fixed bound, each one cluster:
// every one read, the file at the bottom too; a folder that points back at
// one above it is named, its files listed once.
TEST(FsForms, HuBasicFoldersNestedDeep) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    Image x(40, 2, 16, 1, 0x00);
    Bytes& fat = x.At(0, 0, 15);
    fat.assign(256, 0);
    fat[0] = 0x01;
    fat[1] = 0x8F;
    auto linear = [&x](int s) -> Bytes& {
      int t = s / 16;
      return x.At(t / 2, t % 2, s % 16 + 1);
    };
    auto entry = [](int mode, const std::string& name, int size, int cluster) {
      Bytes e(32, 0x20);
      e[0] = static_cast<unsigned char>(mode);
      std::copy(name.begin(), name.end(), e.begin() + 1);
      e[0x12] = static_cast<unsigned char>(size);
      e[0x13] = 0;
      e[0x1D] = 0;
      e[0x1E] = static_cast<unsigned char>(cluster & 0x7F);
      e[0x1F] = 0;
      return e;
    };
    for (int k = 0; k < 16; ++k) linear(16 + k).assign(256, 0xFF);
    const int kDeep = 30;
    // Folder i (1 to kDeep) in cluster 1 + i, named D<i>, in the folder above.
    for (int i = 1; i <= kDeep; ++i) {
      int cluster = 1 + i;
      fat[static_cast<std::size_t>(cluster)] = 0x8F;
      for (int k = 0; k < 16; ++k) linear(16 * cluster + k).assign(256, 0xFF);
      Bytes e = entry(0x80, "D" + std::to_string(i), 0, cluster);
      Bytes& above = linear(i == 1 ? 16 : 16 * (cluster - 1));
      std::copy(e.begin(), e.end(), above.begin());
    }
    // At the bottom, a file in cluster 40; and, for the loop, a folder back
    // to D2.
    int bottom = 16 * (1 + kDeep);
    fat[40] = 0x80;
    linear(16 * 40).assign(256, 0x40);
    Bytes file = entry(0x01, "LAST", 5, 40);
    std::copy(file.begin(), file.end(), linear(bottom).begin());
    if (loop) {
      Bytes back = entry(0x80, "BACK", 0, 3);
      std::copy(back.begin(), back.end(), linear(bottom).begin() + 32);
    }
    Opened o = Open(x.disk.Build());
    ASSERT_EQ(o.name, "hubasic");
    ASSERT_EQ(o.files.size(), static_cast<std::size_t>(kDeep + 1 + loop));
    std::string path;
    for (int i = 1; i <= kDeep; ++i) {
      path += (i == 1 ? "" : "/") + ("D" + std::to_string(i));
    }
    EXPECT_EQ(o.files[static_cast<std::size_t>(kDeep)].path, path + "/LAST");
    EXPECT_EQ(o.files[static_cast<std::size_t>(kDeep)].parts.size(),
              static_cast<std::size_t>(kDeep + 1));
    EXPECT_TRUE(o.bytes[static_cast<std::size_t>(kDeep)] == Bytes(5, 0x40));
    bool named = Named(o.problems, "folderLoop", {{"cluster", 3}});
    EXPECT_EQ(named, loop);
    for (const fs::Problem& p : o.problems) {
      EXPECT_EQ(fs::LeavesOut(p), loop) << p.code;
      if (named) {
        EXPECT_EQ(p.path, path + "/BACK");
      }
    }
  }
}

// A PC-6001 N66-BASIC 1D disk stored on the even entries of a double-sided
// track table, and the same disk one entry a cylinder: the system track
// C18 H0 either way.
TEST(FsForms, N66OneSidedOnEvenEntries) {
  for (bool even : {true, false}) {
    SCOPED_TRACE(even);
    Disk d;
    for (int c = 0; c < 40; ++c) {
      int t = even ? 2 * c : c;
      d.AddTrack(t, c, 0, 16, 1);
      for (d88test::Sector& s : d.tracks[t]) s.data.assign(256, 0xE5);
    }
    auto at = [&d, even](int c, int r) -> Bytes& {
      return d.At(even ? 2 * c : c, r).data;
    };
    for (int r = 1; r <= 12; ++r) at(18, r).assign(256, 0xFF);
    for (int r = 14; r <= 16; ++r) {
      Bytes& fat = at(18, r);
      fat.assign(256, 0xFF);
      fat[36] = fat[37] = 0xFE;
      fat[7] = 0xC2;
    }
    Bytes e = {'G', 'A', 'M', 'E', ' ', ' ', ' ', ' ', ' ', 0x80, 7};
    std::copy(e.begin(), e.end(), at(18, 1).begin());
    // Cluster 7: cylinder 3, R9-16.
    at(3, 9).assign(256, 0x37);
    Opened o = Open(d.Build());
    ASSERT_EQ(o.name, "n88");
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(o.files[0].path, "GAME");
    ASSERT_EQ(o.bytes[0].size(), 512u);
    EXPECT_EQ(o.bytes[0][0], 0x37);
  }
}

// A 1.2 MB PC-98 disk of 1024-byte sectors with no parameters in its boot
// sector: the media byte 0xFE gives 1 sector a cluster, 1 reserved, two
// FATs of 2 sectors, 192 root entries (6 sectors): cluster 2 at logical 11,
// C0 H1 R4.
TEST(FsForms, Fat12PC98WithoutParameters) {
  Image x(77, 2, 8, 3, 0x20);
  x.At(0, 0, 1).assign(1024, 0);
  for (int k = 0; k < 2; ++k) {
    Bytes& fat = x.At(0, 0, 2 + 2 * k);
    fat.assign(1024, 0);
    fat[0] = 0xFE;
    fat[1] = fat[2] = 0xFF;
    fat[3] = 0x03;  // 2 -> 3
    fat[4] = 0xF0;  // 3: the end
    fat[5] = 0xFF;
    x.At(0, 0, 3 + 2 * k).assign(1024, 0);
  }
  for (int r = 6; r <= 8; ++r) x.At(0, 0, r).assign(1024, 0);
  for (int r = 1; r <= 3; ++r) x.At(0, 1, r).assign(1024, 0);
  Bytes& root = x.At(0, 0, 6);  // logical 5
  std::string name = "PC98    TXT";
  std::copy(name.begin(), name.end(), root.begin());
  root[11] = 0x20;
  root[26] = 2;
  root[28] = 0x00;
  root[29] = 0x06;  // 1536 bytes
  Fill(x, 0, 1, 4, 1, 0x98);
  Fill(x, 0, 1, 5, 1, 0x99);
  Opened o = Open(x.disk.Build());
  ASSERT_EQ(o.name, "fat12");
  ASSERT_EQ(o.files.size(), 1u);
  EXPECT_EQ(o.files[0].path, "PC98.TXT");
  EXPECT_TRUE(o.sound[0]);
  Bytes want(1536, 0x99);
  std::fill(want.begin(), want.begin() + 1024, 0x98);
  EXPECT_TRUE(o.bytes[0] == want);
  // Another media byte names no 1024-byte disk: no file system.
  for (int k = 0; k < 2; ++k) x.At(0, 0, 2 + 2 * k)[0] = 0xF9;
  EXPECT_EQ(Open(x.disk.Build()).name, "");
}

// A folder that fills a 720 KB disk, each of its thousands of entries a file
// whose chain runs on to the disk's last cluster: the listing keeps of each
// chain no more than reaches the first cluster an earlier file holds, so it
// costs a cluster an entry, and still names where each one crosses.
TEST(FsForms, Fat12ManyEntriesOnOneChainStayCheap) {
  Image x(80, 2, 9, 2, 0x10);
  auto logical = [&x](int l) -> Bytes& {
    return x.At(l / 18, l / 9 % 2, l % 9 + 1);
  };
  const int last = 714;  // (1440 - 14) / 2 clusters from 2
  for (int k = 0; k < 2; ++k) {
    Bytes fat(3 * 512, 0);
    fat[0] = 0xF9;
    fat[1] = fat[2] = 0xFF;
    for (int c = 2; c <= last; ++c) {
      unsigned v = c < last ? static_cast<unsigned>(c + 1) : 0xFFFu;
      std::size_t o = static_cast<std::size_t>(c) * 3 / 2;
      if (c % 2 == 0) {
        fat[o] = static_cast<unsigned char>(v);
        fat[o + 1] = static_cast<unsigned char>((fat[o + 1] & 0xF0) | v >> 8);
      } else {
        fat[o] = static_cast<unsigned char>((fat[o] & 0x0F) | (v & 0x0F) << 4);
        fat[o + 1] = static_cast<unsigned char>(v >> 4);
      }
    }
    for (int s = 0; s < 3; ++s) {
      logical(1 + 3 * k + s)
          .assign(fat.begin() + s * 512, fat.begin() + (s + 1) * 512);
    }
  }
  for (int l = 7; l < 14; ++l) logical(l).assign(512, 0);
  Bytes& root = logical(7);
  std::string dir = "DIR        ";
  std::copy(dir.begin(), dir.end(), root.begin());
  root[11] = 0x10;
  root[26] = 2;
  Bytes entry(32, 0);
  std::string name = "AAAAAAAABIN";
  std::copy(name.begin(), name.end(), entry.begin());
  entry[11] = 0x20;
  entry[26] = 400 & 0xFF;
  entry[27] = 400 >> 8;
  entry[28] = 0x00;
  entry[29] = 0x04;  // 1024 bytes
  for (int l = 14; l < 1440; ++l) {
    Bytes& s = logical(l);
    for (std::size_t o = 0; o < 512; o += 32) {
      std::copy(entry.begin(), entry.end(), s.begin() + static_cast<long>(o));
    }
  }
  Opened o = Open(x.disk.Build());
  ASSERT_EQ(o.name, "fat12");
  const std::size_t entries = static_cast<std::size_t>(last - 1) * 32;
  ASSERT_EQ(o.files.size(), 1 + entries);
  std::size_t kept = 0;
  for (const fs::File& f : o.files) kept += f.chain.size();
  EXPECT_LE(kept, o.files.size() + static_cast<std::size_t>(last));
  // The folder's chain holds every cluster; each file crosses it at its
  // first, and reads its own 1024 bytes.
  std::vector<fs::Problem> crossings = fs::Crossings(o.files);
  ASSERT_EQ(crossings.size(), entries);
  EXPECT_EQ(crossings.back().values[0].second, 400);
  EXPECT_EQ(o.bytes.back().size(), 1024u);
}

// FAT12 root entries named as a folder's links: a file "." is listed under
// its escapes, ".BIN" as "..BIN", a folder ".." left out and named; in a
// folder its own "." and ".." are no files.
TEST(FsForms, Fat12DotNames) {
  TwoClusters t = Fat12File();
  Bytes& root = t.x.At(0, 0, 8);
  auto put = [&root](int i, const std::string& name11, int attributes,
                     int cluster, int size) {
    std::copy(name11.begin(), name11.end(), root.begin() + 32 * i);
    root[static_cast<std::size_t>(32 * i + 11)] =
        static_cast<unsigned char>(attributes);
    root[static_cast<std::size_t>(32 * i + 26)] =
        static_cast<unsigned char>(cluster);
    root[static_cast<std::size_t>(32 * i + 28)] =
        static_cast<unsigned char>(size);
  };
  put(1, ".          ", 0x20, 2, 10);
  put(2, ".       BIN", 0x20, 2, 20);
  put(3, "..         ", 0x10, 0, 0);
  put(4, "..         ", 0x20, 2, 30);
  Opened o = Open(t.x.disk.Build());
  ASSERT_EQ(o.name, "fat12");
  std::vector<std::string> paths;
  for (const fs::File& f : o.files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"FILE.DAT", "\\x2E", "..BIN",
                                             "\\x2E\\x2E"}));
  ASSERT_EQ(o.bytes.size(), 4u);
  EXPECT_EQ(o.bytes[2].size(), 20u);
  EXPECT_TRUE(Named(o.problems, "dotFolder"));
  for (const fs::File& f : o.files) {
    EXPECT_NE(fs::HostName(f.parts.back()), ".");
    EXPECT_NE(fs::HostName(f.parts.back()), "..");
  }
}

// Hu-BASIC has no folder links: an entry named ".." is listed under its
// escapes, never as a step up a host's path.
TEST(FsForms, HuBasicDotNames) {
  TwoClusters t = HuBasicFile();
  Bytes& e = t.x.At(0, 1, 1);
  std::string name = "..              ";
  std::copy(name.begin(), name.end(), e.begin() + 1);
  Opened o = Open(t.x.disk.Build());
  ASSERT_EQ(o.name, "hubasic");
  ASSERT_EQ(o.files.size(), 1u);
  EXPECT_EQ(o.files[0].path, "\\x2E\\x2E");
  EXPECT_EQ(o.bytes[0].size(), t.size);
}

bool HaveMtools() {
  return std::system("command -v mformat >/dev/null 2>&1") == 0;
}

// A 720 KB flat image as a D88 disk.
Bytes Flat720(const std::string& img) {
  Bytes flat = d88test::ReadBytes(img);
  Image x(80, 2, 9, 2, 0x10);
  for (std::size_t s = 0; s < 1440 && (s + 1) * 512 <= flat.size(); ++s) {
    int c = static_cast<int>(s / 18), h = static_cast<int>(s / 9 % 2);
    int r = static_cast<int>(s % 9) + 1;
    Bytes& d = x.At(c, h, r);
    std::copy(flat.begin() + static_cast<long>(s * 512),
              flat.begin() + static_cast<long>((s + 1) * 512), d.begin());
  }
  return x.disk.Build();
}

// A FAT12 volume label is no file, and dates read as mtools writes them;
// folders 40 deep, past any fixed bound, all read (mtools makes the disk).
TEST(FsForms, Fat12LabelDatesAndDepthAgainstMtools) {
  if (!HaveMtools()) GTEST_SKIP() << "no mtools (apt-get install mtools)";
  d88test::TempDir dir;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  std::string files = dir / "files", deep = files;
  for (int i = 1; i <= 40; ++i) deep += "/D" + std::to_string(i);
  std::string make = "mkdir -p '" + deep + "' && printf 'bottom' > '" + deep +
                     "/LAST.TXT' && printf 'dated' > '" + files +
                     "/DATED.TXT' && touch -d '2001-02-03 04:05:06' '" + files +
                     "/DATED.TXT' && dd if=/dev/zero of='" + (dir / "a.img") +
                     "' bs=1024 count=720 2>/dev/null && mformat -i '" +
                     (dir / "a.img") + "' -f 720 -v MYLABEL :: && cd '" +
                     files + "' && mcopy -m -s -i '" + (dir / "a.img") +
                     "' DATED.TXT D1 ::";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Opened o = Open(Flat720(dir / "a.img"));
  ASSERT_EQ(o.name, "fat12");
  // The label, the file, and 40 folders with the file at the bottom.
  ASSERT_EQ(o.files.size(), 42u);
  for (const fs::File& f : o.files) {
    EXPECT_EQ(f.path.find("MYLABEL"), std::string::npos) << f.path;
  }
  EXPECT_EQ(o.files[0].path, "DATED.TXT");
  EXPECT_EQ(o.files[0].date, "2001-02-03 04:05");
  std::string path = deep.substr(files.size() + 1) + "/LAST.TXT";
  EXPECT_EQ(o.files.back().path, path);
  EXPECT_TRUE(o.bytes.back() == Bytes({'b', 'o', 't', 't', 'o', 'm'}));
  EXPECT_TRUE(o.problems.empty());
}

// F-BASIC machine files: the load address from the head, the execution
// address from the trailer after the bytes, which may cross into the next
// sector; none where the trailer is not there.
TEST(FsForms, FBasicMachineAddresses) {
  for (int length : {0x10, 0xFB, 0x300}) {
    SCOPED_TRACE(length);
    TwoClusters t = FBasicFile();
    Bytes& e = t.x.At(1, 0, 4);
    e[11] = 2;
    e[12] = 0x00;
    Bytes file(4096, 0x11);
    file[0] = 0x00;
    file[1] = static_cast<unsigned char>(length >> 8);
    file[2] = static_cast<unsigned char>(length & 0xFF);
    file[3] = 0x60;
    file[4] = 0x00;
    std::size_t end = 5 + static_cast<std::size_t>(length);
    Bytes trailer = {0xFF, 0x00, 0x00, 0x61, 0x23};
    std::copy(trailer.begin(), trailer.end(),
              file.begin() + static_cast<long>(end));
    for (int k = 0; k < 16; ++k) {
      Bytes& s = t.x.At(2, 0, 1 + k);
      std::copy(file.begin() + 256 * k, file.begin() + 256 * (k + 1),
                s.begin());
    }
    Opened o = Open(t.x.disk.Build());
    ASSERT_EQ(o.files.size(), 1u);
    EXPECT_EQ(o.files[0].type, "machine/binary");
    EXPECT_EQ(o.files[0].load, 0x6000);
    EXPECT_EQ(o.files[0].exec, 0x6123);
    t.x.At(2, 0, 1 + static_cast<int>(end / 256))[end % 256] = 0x00;
    o = Open(t.x.disk.Build());
    EXPECT_EQ(o.files[0].load, 0x6000);
    EXPECT_EQ(o.files[0].exec, -1);
  }
}

}  // namespace
