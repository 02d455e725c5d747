// The file systems in-process, on every form each knows: N88-BASIC's 1D,
// 2D, 2DD and 2HD system tracks and clusters, Hu-BASIC's 2DD and 2HD FATs
// (the high half of cluster numbers), F-BASIC's 2DD groups, and FAT12
// without a boot sector's parameters and with Human68k's long names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fs/FileSystem.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"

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
  Bytes& At(int c, int h, int r) {
    return disk.At(heads == 1 ? c : c * 2 + h, r).data;
  }
};

struct Opened {
  std::string name;
  std::vector<fs::File> files;
  std::vector<Bytes> bytes;
  std::vector<fs::Problem> problems;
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
    if (!f.folder) found->Extract(f, b, faults);
    o.bytes.push_back(b);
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

}  // namespace
