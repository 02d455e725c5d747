// Hu-BASIC written in-process: blank disks of each form, and files put,
// removed and folders made. The disks written are read back by d88fs's own
// reader from the D88 image they make, and compared with real disks: the
// one Hu-BASIC itself formatted (tests/images/HuBASIC_Format_2D.d88) and
// the one HuDisk filled (SOS_TEST.d88). Every sector outside the FAT, the
// directory sector changed and the file's own must stay as it was.
#include "fs/HuBasicWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fs/FileSystem.h"
#include "fs/Store.h"
#include "image/D88Disk.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "tests/TempImage.h"

namespace {

using Data = std::vector<unsigned char>;
using fs::Store;
using fs::StoreCode;
namespace hu = fs::hubasic;

// ----------------------------------------------------------------------
// Helpers.

Data D88(const disk::Disk& d) {
  Data out;
  d88::AppendD88(d, out);
  return out;
}

Data Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Data(std::istreambuf_iterator<char>(f),
              std::istreambuf_iterator<char>());
}

// Where the forms lay their tables out, written here on their own.
struct Shape {
  const char* form;
  int cylinders, spt, rate, d88media;
  int fatFirst, fatSectors, dirFirst, clusters, reserved;
};

const Shape kShapes[] = {
    {"2D", 40, 16, 250, 0x00, 14, 1, 16, 80, 2},
    {"2DD", 80, 16, 250, 0x10, 14, 2, 16, 160, 2},
    {"2HD", 77, 26, 500, 0x20, 28, 2, 32, 250, 3},
};

// Linear sector s (from 0 across the heads) of a disk of spt a track.
const Data& Linear(const disk::Disk& d, int spt, int s) {
  int t = s / spt, r = s % spt + 1;
  for (const disk::Sector& x : d.tracks[static_cast<std::size_t>(t)].sectors) {
    if (x.r == r) return x.data;
  }
  static const Data none;
  return none;
}
Data& LinearAt(disk::Disk& d, int spt, int s) {
  return const_cast<Data&>(Linear(d, spt, s));
}

int SptOf(const disk::Disk& d) {
  return d.tracks[0].sectors.size() == 26 ? 26 : 16;
}

// The linear sectors whose bytes differ.
std::set<int> Changed(const disk::Disk& a, const disk::Disk& b) {
  std::set<int> out;
  int spt = SptOf(a);
  int total = static_cast<int>(a.tracks.size()) * spt;
  for (int s = 0; s < total; ++s) {
    if (Linear(a, spt, s) != Linear(b, spt, s)) out.insert(s);
  }
  return out;
}

// Cluster c's FAT entry, low and high byte, read here on their own.
int Low(const disk::Disk& d, const Shape& f, int c) {
  return Linear(d, f.spt,
                f.fatFirst + c / 128)[static_cast<std::size_t>(c % 128)];
}
int High(const disk::Disk& d, const Shape& f, int c) {
  return Linear(d, f.spt,
                f.fatFirst + c / 128)[static_cast<std::size_t>(128 + c % 128)];
}

const Shape& ShapeOf(const disk::Disk& d) {
  if (SptOf(d) == 26) return kShapes[2];
  return d.tracks.size() > 84 ? kShapes[1] : kShapes[0];
}

// The clusters of a chain from first, through the FAT as laid out above.
std::vector<int> ChainOf(const disk::Disk& d, int first) {
  const Shape& f = ShapeOf(d);
  std::vector<int> out;
  int c = first;
  while (c >= 0 && c < f.clusters && out.size() < 300) {
    out.push_back(c);
    int lo = Low(d, f, c);
    if (lo >= 0x80) break;
    c = High(d, f, c) * 128 + lo;
  }
  return out;
}

// d88fs's reader on the disk, as the tool opens it.
struct Listed {
  std::string name;
  std::vector<fs::File> files;
  std::vector<Data> bytes;
  std::vector<fs::Problem> problems;
  const fs::File* Find(const std::string& path) const {
    for (const fs::File& f : files) {
      if (f.path == path) return &f;
    }
    return nullptr;
  }
  const Data& BytesOf(const std::string& path) const {
    static const Data none;
    const fs::File* f = Find(path);
    return f == nullptr ? none
                        : bytes[static_cast<std::size_t>(f - files.data())];
  }
};

Listed List(const disk::Disk& d, const std::string& forced = "") {
  Data image = D88(d);
  d88test::TempImage file(d88test::Bytes(image.begin(), image.end()));
  D88File reader;
  EXPECT_TRUE(reader.Open(file.path()));
  std::int64_t length = static_cast<std::int64_t>(image.size());
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
  fs::Sectors sectors(reader, model);
  std::string why;
  Listed l;
  std::unique_ptr<fs::FileSystem> found =
      fs::Open(sectors, forced, why, l.problems);
  if (!found) return l;
  l.name = found->Name();
  l.files = found->List(l.problems);
  for (const fs::File& f : l.files) {
    fs::Bytes b;
    std::vector<fs::Problem> faults;
    if (!f.folder && !found->Extract(f, b, faults)) {
      EXPECT_FALSE(forced.empty()) << f.path;
    }
    l.bytes.emplace_back(b.begin(), b.end());
  }
  return l;
}

Data Pattern(std::size_t size, unsigned seed) {
  Data d(size);
  unsigned x = seed * 2654435761u + 1;
  for (unsigned char& b : d) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return d;
}

disk::Disk Blank(const char* form) {
  disk::Disk d;
  const hu::Form* f = hu::FindForm(form);
  EXPECT_NE(f, nullptr) << form;
  if (f != nullptr) {
    EXPECT_EQ(hu::Format(*f, {}, d).code, hu::Code::kOk);
  }
  return d;
}

const hu::Stamp kWhen{2024, 3, 15, 13, 45, 30};

hu::PutOptions Bin(long long load = 0x3000, long long exec = 0x3010) {
  hu::PutOptions o;
  o.load = load;
  o.exec = exec;
  o.time = kWhen;
  return o;
}

// Put, committed when done; a refusal must hold nothing and change nothing.
hu::Result PutFile(disk::Disk& d, const std::string& path, const Data& data,
                   const hu::PutOptions& o = Bin(),
                   std::size_t* pending = nullptr) {
  const disk::Disk before = d;
  Store store(d);
  hu::Result r = hu::Put(store, path, data, o);
  if (pending != nullptr) *pending = store.Pending();
  if (r.code == hu::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u) << "a refusal held writes";
    EXPECT_TRUE(disk::SameSectors(d, before));
  }
  return r;
}

hu::Result Mkdir(disk::Disk& d, const std::string& path,
                 const hu::Options& o = {}) {
  Store store(d);
  hu::Result r = hu::MakeFolder(store, path, kWhen, o);
  if (r.code == hu::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u);
  }
  return r;
}

hu::Result Rm(disk::Disk& d, const std::string& path,
              const hu::Options& o = {}) {
  Store store(d);
  hu::Result r = hu::Remove(store, path, o);
  if (r.code == hu::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u);
  }
  return r;
}

// The 32 bytes of entry slot k of the root.
Data RootEntry(const disk::Disk& d, int k) {
  const Shape& f = ShapeOf(d);
  const Data& s = Linear(d, f.spt, f.dirFirst + k / 8);
  return Data(s.begin() + 32 * (k % 8), s.begin() + 32 * (k % 8 + 1));
}

int FirstOf(const Data& e) { return e[0x1E] | e[0x1F] << 7 | e[0x1D] << 14; }

// The sectors of clusters, every one of their 16.
std::set<int> SectorsOf(const std::vector<int>& clusters) {
  std::set<int> s;
  for (int c : clusters) {
    for (int k = 0; k < 16; ++k) s.insert(c * 16 + k);
  }
  return s;
}

void ExpectWithin(const std::set<int>& changed, const std::set<int>& allowed) {
  for (int s : changed) {
    EXPECT_TRUE(allowed.count(s) != 0) << "sector " << s << " changed";
  }
}

// ----------------------------------------------------------------------
// Blank disks.

TEST(HuBasicFormat, EveryFormAsHuBasicLaysItOut) {
  // The FAT's bytes that are not 0: [sector, from, to] = value.
  const struct {
    const char* form;
    std::vector<std::vector<int>> set;  // sector, from, to, value
  } fats[] = {
      {"2D", {{0, 0, 0, 0x01}, {0, 1, 1, 0x8F}, {0, 0x50, 0x7F, 0x8F}}},
      {"2DD", {{0, 0, 0, 0x01}, {0, 1, 1, 0x8F}, {1, 0x20, 0x7F, 0x8F}}},
      {"2HD", {{0, 0, 0, 0x01}, {0, 1, 2, 0x8F}, {1, 0x7A, 0x7F, 0x8F}}},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Shape& k = kShapes[i];
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    ASSERT_EQ(d.tracks.size(), static_cast<std::size_t>(k.cylinders * 2));
    for (std::size_t t = 0; t < d.tracks.size(); ++t) {
      ASSERT_TRUE(d.tracks[t].present);
      ASSERT_EQ(d.tracks[t].sectors.size(), static_cast<std::size_t>(k.spt));
      for (int r = 1; r <= k.spt; ++r) {
        const disk::Sector& s =
            d.tracks[t].sectors[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(s.c, t / 2);
        EXPECT_EQ(s.h, t % 2);
        EXPECT_EQ(s.r, r);
        EXPECT_EQ(s.n, 1);
        EXPECT_EQ(s.data.size(), 256u);
        EXPECT_FALSE(s.fm);
        EXPECT_FALSE(s.deleted);
        EXPECT_EQ(s.rateKbps, k.rate);
      }
    }
    Data fat(static_cast<std::size_t>(k.fatSectors) * 256, 0);
    for (const std::vector<int>& run : fats[i].set) {
      for (int b = run[1]; b <= run[2]; ++b) {
        fat[static_cast<std::size_t>(run[0] * 256 + b)] =
            static_cast<unsigned char>(run[3]);
      }
    }
    int total = k.cylinders * 2 * k.spt;
    for (int s = 0; s < total; ++s) {
      Data want(256, 0xE5);
      if (s >= k.fatFirst && s < k.fatFirst + k.fatSectors) {
        int at = (s - k.fatFirst) * 256;
        want.assign(fat.begin() + at, fat.begin() + at + 256);
      } else if (s >= k.dirFirst && s < k.dirFirst + 16) {
        want.assign(256, 0xFF);
      }
      ASSERT_EQ(Linear(d, k.spt, s), want) << "sector " << s;
    }
    Data image = D88(d);
    EXPECT_EQ(image[0x1B], k.d88media);
    EXPECT_EQ(image[0x1A], 0);
    Listed l = List(d);
    EXPECT_EQ(l.name, "hubasic");
    EXPECT_TRUE(l.files.empty());
    EXPECT_TRUE(l.problems.empty());
    // The whole disk is free but the system area: a file of all of it fits.
    int free = k.clusters - k.reserved;
    hu::PutOptions asc = Bin(0, 0);
    asc.type = hu::Type::kAsc;
    disk::Disk full = d;
    EXPECT_EQ(
        PutFile(full, "ALL", Data(std::size_t(free) * 4096, 'x'), asc).code,
        hu::Code::kOk);
  }
  EXPECT_EQ(hu::FindForm("2hd"), &hu::Forms()[2]);
  EXPECT_EQ(hu::FindForm("2dd"), &hu::Forms()[1]);
  EXPECT_EQ(hu::FindForm("2D720"), nullptr);
  EXPECT_EQ(hu::FindForm("1D"), nullptr);
}

// The 2D disk Hu-BASIC formatted and saved two programs onto: with those
// two files' clusters and entries taken away, every sector is what Format
// writes.
TEST(HuBasicFormat, AsTheRealHuBasicFormatted) {
  Data image = Load(std::string(D88CUT_SOURCE_DIR) +
                    "/tests/images/HuBASIC_Format_2D.d88");
  d88::DiskReadResult real = d88::ReadD88Disks(image.data(), image.size());
  ASSERT_EQ(real.disks.size(), 1u);
  disk::Disk& x = real.disks[0];
  disk::Disk d = Blank("2D");
  Data& fat = LinearAt(x, 16, 14);
  EXPECT_EQ(fat[2], 0x85);
  EXPECT_EQ(fat[3], 0x85);
  fat[2] = fat[3] = 0;
  LinearAt(x, 16, 16).assign(256, 0xFF);
  std::set<int> changed = Changed(x, d);
  ExpectWithin(changed, SectorsOf({2, 3}));
  EXPECT_EQ(x.d88.media, D88(d)[0x1B]);
}

TEST(HuBasicFormat, DiskNames) {
  const hu::Form& f = hu::Forms()[0];
  const struct {
    const char* name;
    hu::Code code;
    const char* stored;
  } cases[] = {
      {"SEVENTEEN BYTES!!", hu::Code::kNameTooLong, ""},
      {"SIXTEEN BYTES!!!", hu::Code::kOk, "SIXTEEN BYTES!!!"},
      {"caf\xC3\xA9", hu::Code::kBadName, ""},
      {"A\nB", hu::Code::kBadName, ""},
      {"\xE6\x97\xA5\xE6\x9C\xAC", hu::Code::kOk, "\x93\xFA\x96\x7B"},  // 日本
  };
  for (const auto& k : cases) {
    disk::Disk d;
    hu::FormatOptions o;
    o.name = k.name;
    hu::Result r = hu::Format(f, o, d);
    EXPECT_EQ(r.code, k.code) << k.name;
    if (r.code == hu::Code::kNameTooLong) {
      EXPECT_EQ(r.limit, 16);
    }
    if (r.code == hu::Code::kOk) {
      Data image = D88(d);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())),
                k.stored);
    }
  }
}

// ----------------------------------------------------------------------
// Files.

// Files of the sizes at the edges, on each form: read back byte for byte,
// with their addresses and date; the chain the lowest free clusters, its
// end code 0x80 + the sectors used - 1; nothing written but the FAT sector
// that changed, the directory's first sector and the sectors the data
// fills.
TEST(HuBasicWrite, SizesAtTheEdges) {
  for (const Shape& k : kShapes) {
    SCOPED_TRACE(k.form);
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 4096u, 4097u, 65535u}) {
      SCOPED_TRACE(size);
      disk::Disk d = Blank(k.form);
      const disk::Disk before = d;
      Data data = Pattern(size, static_cast<unsigned>(size));
      std::size_t pending = 0;
      ASSERT_EQ(PutFile(d, "F.BIN", data, Bin(0x3000, 0xC123), &pending).code,
                hu::Code::kOk);
      Data e = RootEntry(d, 0);
      EXPECT_EQ(e[0], 0x01);
      EXPECT_EQ(0, std::memcmp(&e[1], "F            BIN", 16));
      EXPECT_EQ(e[0x11], 0x20);
      EXPECT_EQ(e[0x12] | e[0x13] << 8, static_cast<int>(size));
      EXPECT_EQ(RootEntry(d, 1)[0], 0xFF);
      int first = FirstOf(e);
      EXPECT_EQ(first, k.reserved);
      std::size_t clusters = std::max<std::size_t>(1, (size + 4095) / 4096);
      std::vector<int> chain = ChainOf(d, first);
      ASSERT_EQ(chain.size(), clusters);
      std::size_t inLast = size - (clusters - 1) * 4096;
      int sectors =
          static_cast<int>(std::max<std::size_t>(1, (inLast + 255) / 256));
      for (std::size_t c = 0; c < clusters; ++c) {
        EXPECT_EQ(chain[c], k.reserved + static_cast<int>(c));
        EXPECT_EQ(High(d, k, chain[c]), 0);
      }
      EXPECT_EQ(Low(d, k, chain.back()), 0x80 + sectors - 1);
      // Written: the FAT's first sector, the root's first, the data's.
      std::set<int> want = {k.fatFirst, k.dirFirst};
      for (std::size_t c = 0; c < clusters; ++c) {
        int used = c + 1 == clusters ? sectors : 16;
        for (int s = 0; s < used; ++s) want.insert(chain[c] * 16 + s);
      }
      EXPECT_EQ(Changed(before, d), want);
      EXPECT_EQ(pending, want.size());  // and no sector written unchanged
      // The last sector padded with zeros.
      const Data& last = Linear(d, k.spt, chain.back() * 16 + sectors - 1);
      std::size_t tail = size == 0 ? 0 : (size - 1) % 256 + 1;
      EXPECT_TRUE(std::all_of(last.begin() + static_cast<long>(tail),
                              last.end(),
                              [](unsigned char b) { return b == 0; }));
      Listed l = List(d);
      ASSERT_EQ(l.name, "hubasic");
      const fs::File* f = l.Find("F.BIN");
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->type, "bin");
      EXPECT_EQ(f->load, 0x3000);
      EXPECT_EQ(f->exec, 0xC123);
      EXPECT_EQ(f->date, "2024-03-15 13:45");
      EXPECT_TRUE(l.problems.empty());
      EXPECT_EQ(f->size, static_cast<long long>(size));
      EXPECT_EQ(l.BytesOf("F.BIN"), data);
    }
  }
}

// A size field of 0: an empty BIN or BAS file when its chain is the one
// sector a file is given at least; a BIN or BAS file of a longer chain (a
// 64 KiB program whose size wrapped, a writer that left the size out) and
// every ASC file (Hu-BASIC leaves their size 0) take every sector.
TEST(HuBasicWrite, SizeZeroByTypeAndChain) {
  struct Case {
    const char* name;
    int mode;        // 0x01 BIN, 0x02 BAS, 0x04 ASC
    int lastCode;    // the end code of the chain's last cluster
    int clusters;    // the chain's length
    long long size;  // what the listing gives
  };
  const Case cases[] = {
      {"E.BIN", 0x01, 0x80, 1, 0},
      {"E.BAS", 0x02, 0x80, 1, 0},
      {"E.ASC", 0x04, 0x80, 1, 256},
      {"TWO.BIN", 0x01, 0x81, 1, 512},
      {"FULL.BIN", 0x01, 0x8F, 1, 4096},
      {"LONG.BAS", 0x02, 0x80, 2, 4096 + 256},
      {"WRAP.BIN", 0x01, 0x8F, 16, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disk::Disk d = Blank("2D");
    const Shape& k = kShapes[0];
    hu::PutOptions o = Bin(0, 0);
    o.type = hu::Type::kAsc;  // which takes any length
    // Put with as many bytes as the chain holds, then the mode, the size
    // field set to 0 and the last end code to the case's.
    Data data = Pattern(static_cast<std::size_t>(c.clusters) * 4096, 7);
    ASSERT_EQ(PutFile(d, c.name, data, o).code, hu::Code::kOk);
    Data& dir = LinearAt(d, k.spt, k.dirFirst);
    dir[0] = static_cast<unsigned char>(c.mode);
    dir[0x12] = 0;
    dir[0x13] = 0;
    std::vector<int> chain = ChainOf(d, FirstOf(dir));
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(c.clusters));
    LinearAt(d, k.spt, k.fatFirst)[static_cast<std::size_t>(chain.back())] =
        static_cast<unsigned char>(c.lastCode);
    Listed l = List(d);
    const fs::File* f = l.Find(c.name);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(l.problems.empty());
    EXPECT_EQ(f->size, c.size);
    EXPECT_EQ(l.BytesOf(c.name),
              Data(data.begin(), data.begin() + static_cast<long>(c.size)));
  }
}

// A file that takes every free cluster, past cluster 127 where the FAT's
// second sector and the high bytes begin; one byte more than fits refused,
// naming the room; a BIN file past its size field's reach refused.
TEST(HuBasicWrite, FullDisksAndOneByteMore) {
  for (const Shape& k : kShapes) {
    SCOPED_TRACE(k.form);
    long long room = static_cast<long long>(k.clusters - k.reserved) * 4096;
    hu::PutOptions asc = Bin(0, 0);
    asc.type = hu::Type::kAsc;
    disk::Disk d = Blank(k.form);
    hu::Result r = PutFile(d, "BIG.TXT", Data(std::size_t(room) + 1, 'a'), asc);
    EXPECT_EQ(r.code, hu::Code::kNoRoom);
    EXPECT_EQ(r.value, room);
    EXPECT_EQ(r.limit, room + 1);
    Data text = Pattern(static_cast<std::size_t>(room), 7);
    ASSERT_EQ(PutFile(d, "BIG.TXT", text, asc).code, hu::Code::kOk);
    Data e = RootEntry(d, 0);
    EXPECT_EQ(e[0], 0x04);
    EXPECT_EQ(e[0x12] | e[0x13] << 8, 0);  // ASC: no size, as Hu-BASIC
    std::vector<int> chain = ChainOf(d, FirstOf(e));
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(k.clusters - k.reserved));
    EXPECT_EQ(Low(d, k, chain.back()), 0x8F);
    if (k.clusters > 128) {
      EXPECT_EQ(Low(d, k, 127), 0);
      EXPECT_EQ(High(d, k, 127), 1);  // 127 -> 128
      EXPECT_EQ(Low(d, k, 128), 129 & 0x7F);
      EXPECT_EQ(High(d, k, 128), 1);
    }
    Listed l = List(d);
    EXPECT_EQ(l.Find("BIG.TXT")->type, "asc");
    EXPECT_EQ(l.BytesOf("BIG.TXT"), text);
    r = PutFile(d, "ONE", Data(1, 1));
    EXPECT_EQ(r.code, hu::Code::kNoRoom);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.limit, 1);
    r = PutFile(d, "ZERO", Data());
    EXPECT_EQ(r.code, hu::Code::kNoRoom);
    EXPECT_EQ(Mkdir(d, "DIR").code, hu::Code::kNoRoom);
  }
  disk::Disk d = Blank("2HD");
  hu::Result r = PutFile(d, "A.BIN", Data(65536, 1));
  EXPECT_EQ(r.code, hu::Code::kTooBig);
  EXPECT_EQ(r.value, 65536);
  EXPECT_EQ(r.limit, 65535);
  hu::PutOptions bas = Bin(0, 0);
  bas.type = hu::Type::kBas;
  EXPECT_EQ(PutFile(d, "A.BAS", Data(65536, 1), bas).code, hu::Code::kTooBig);
  // ASC text is its sectors: the last one's rest zeros.
  hu::PutOptions asc = Bin(0, 0);
  asc.type = hu::Type::kAsc;
  Data text(300, 'T');
  ASSERT_EQ(PutFile(d, "T.ASC", text, asc).code, hu::Code::kOk);
  text.resize(512, 0);
  EXPECT_EQ(List(d).BytesOf("T.ASC"), text);
}

TEST(HuBasicWrite, TypesAttributesAndAddresses) {
  disk::Disk d = Blank("2D");
  const struct {
    hu::Type type;
    int attributes, mode;
    const char* listed;
    long long size;
  } cases[] = {
      {hu::Type::kBin, 0, 0x01, "bin", 10},
      {hu::Type::kBas, 0, 0x02, "bas", 10},
      {hu::Type::kAsc, 0, 0x04, "asc", 256},
      {hu::Type::kBin, 0x40 | 0x20 | 0x10 | 0x80 | 0x08, 0x71, "bin", 10},
  };
  int slot = 0;
  for (const auto& k : cases) {
    hu::PutOptions o = Bin(0x1234, 0xFFFF);
    o.type = k.type;
    o.attributes = k.attributes;
    std::string name = "T" + std::to_string(slot);
    ASSERT_EQ(PutFile(d, name, Data(10, 9), o).code, hu::Code::kOk);
    Data e = RootEntry(d, slot++);
    EXPECT_EQ(e[0], k.mode) << name;
    EXPECT_EQ(e[0x14] | e[0x15] << 8, 0x1234);
    EXPECT_EQ(e[0x16] | e[0x17] << 8, 0xFFFF);
    Listed l = List(d);
    const fs::File* f = l.Find(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, k.listed);
    EXPECT_EQ(f->size, k.size);
  }
  for (long long bad : {-1LL, 0x10000LL, 0x7FFFFFFFFFLL}) {
    hu::Result r = PutFile(d, "X", Data(1), Bin(bad, 0));
    EXPECT_EQ(r.code, hu::Code::kBadAddress);
    EXPECT_EQ(r.value, bad);
    EXPECT_EQ(PutFile(d, "X", Data(1), Bin(0, bad)).code,
              hu::Code::kBadAddress);
  }
}

TEST(HuBasicWrite, DatesAsHuBasicKeepsThem) {
  const struct {
    hu::Stamp in;
    unsigned char out[5];
  } cases[] = {
      {{2024, 3, 15, 13, 45, 31}, {0x24, 0x35, 0x15, 0x13, 0x45}},
      {{1999, 12, 31, 23, 58, 0}, {0x99, 0xC5, 0x31, 0x23, 0x58}},
      {{2000, 2, 29, 0, 1, 0}, {0x00, 0x22, 0x29, 0x00, 0x01}},
      {{2022, 2, 2, 21, 33, 0}, {0x22, 0x23, 0x02, 0x21, 0x33}},
      {{1970, 6, 1, 12, 0, 0}, {0x80, 0x12, 0x01, 0x00, 0x00}},
      {{2100, 1, 1, 0, 0, 0}, {0x79, 0xC0, 0x31, 0x23, 0x59}},
  };
  for (const auto& k : cases) {
    unsigned char b[5];
    hu::StampBytes(k.in, b);
    EXPECT_EQ(0, std::memcmp(b, k.out, 5)) << k.in.year;
  }
  disk::Disk d = Blank("2DD");
  hu::PutOptions o = Bin();
  o.time = {1999, 12, 31, 23, 58, 0};
  ASSERT_EQ(PutFile(d, "OLD", Data(3, 1), o).code, hu::Code::kOk);
  o.time = {2001, 1, 2, 3, 4, 0};
  ASSERT_EQ(PutFile(d, "NEW", Data(3, 1), o).code, hu::Code::kOk);
  Listed l = List(d);
  EXPECT_EQ(l.Find("OLD")->date, "1999-12-31 23:58");
  EXPECT_EQ(l.Find("NEW")->date, "2001-01-02 03:04");
}

// Names as stored, or refused with why: never changed in silence.
TEST(HuBasicWrite, NamesAsStoredOrRefused) {
  const struct {
    const char* given;
    hu::Code code;
    const char* stored;  // 16 bytes
    const char* listed;  // as the reader lists it, "" where it cannot
  } cases[] = {
      {"PROG.BIN", hu::Code::kOk, "PROG         BIN", "PROG.BIN"},
      {"lower.bin", hu::Code::kOk, "lower        bin", "lower.bin"},
      {"NOEXT", hu::Code::kOk, "NOEXT           ", "NOEXT"},
      {"THIRTEEN_CHRS.ABC", hu::Code::kOk, "THIRTEEN_CHRSABC",
       "THIRTEEN_CHRS.ABC"},
      {"a.b.c", hu::Code::kOk, "a.b          c  ", "a.b.c"},
      {"IN SIDE", hu::Code::kOk, "IN SIDE         ", "IN SIDE"},
      {"\xEF\xBD\xB1\xEF\xBD\xB2", hu::Code::kOk,  // ｱｲ
       "\xB1\xB2              ", "\xEF\xBD\xB1\xEF\xBD\xB2"},
      {"\xC2\xA5"
       "100",
       hu::Code::kOk, "\\100            ",  // ¥100
       "\xC2\xA5"
       "100"},
      {"\xE2\x80\xBE", hu::Code::kOk, "~               ", "\xE2\x80\xBE"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.TXT", hu::Code::kOk,  // 日本.TXT
       "\x93\xFA\x96\x7B         TXT", ""},
      {"FOURTEEN_CHARS", hu::Code::kNameTooLong, "", ""},
      {"A.LONG", hu::Code::kNameTooLong, "", ""},
      // 7 kanji: 14 bytes
      {"\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8"
       "\x80\xE4\xB8\x80",
       hu::Code::kNameTooLong, "", ""},
      {"", hu::Code::kBadName, "", ""},
      {".", hu::Code::kBadName, "", ""},
      {"..", hu::Code::kBadName, "", ""},
      {".HID", hu::Code::kBadName, "", ""},
      {"DOT.", hu::Code::kBadName, "", ""},
      {" LEAD", hu::Code::kBadName, "", ""},
      {"TRAIL ", hu::Code::kBadName, "", ""},
      {"A. B", hu::Code::kBadName, "", ""},
      {"A\"B", hu::Code::kBadName, "", ""},
      {"0:A", hu::Code::kBadName, "", ""},
      {"TAB\tX", hu::Code::kBadName, "", ""},
      {"DEL\x7F", hu::Code::kBadName, "", ""},
      {"caf\xC3\xA9", hu::Code::kBadName, "", ""},  // no é in code page 932
      {"\xFF\xFE", hu::Code::kBadName, "", ""},     // not UTF-8
      {"\xF0\x9F\x98\x80", hu::Code::kBadName, "", ""},  // an emoji
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.given);
    unsigned char out[16];
    hu::Result r = hu::EntryName(k.given, out);
    EXPECT_EQ(r.code, k.code);
    if (r.code != hu::Code::kOk) {
      EXPECT_EQ(r.path, k.given);
      disk::Disk d = Blank("2D");
      EXPECT_EQ(PutFile(d, k.given, Data(5, 5)).code, k.code);
      if (r.code == hu::Code::kNameTooLong) {
        EXPECT_EQ(r.limit,
                  std::string(k.given).find('.') == std::string::npos ? 13 : 3);
        EXPECT_EQ(r.value, r.limit + 1);
      }
      continue;
    }
    EXPECT_EQ(0, std::memcmp(out, k.stored, 16));
    disk::Disk d = Blank("2D");
    ASSERT_EQ(PutFile(d, k.given, Data(5, 5)).code, hu::Code::kOk);
    Listed l = List(d);
    ASSERT_EQ(l.files.size(), 1u);
    EXPECT_EQ(l.files[0].raw, Data(k.stored, k.stored + 16));
    if (*k.listed != 0) {
      EXPECT_EQ(l.files[0].path, k.listed);
    }
  }
}

TEST(HuBasicWrite, ExistingNamesRefusedUnlessReplaced) {
  disk::Disk d = Blank("2D");
  ASSERT_EQ(PutFile(d, "F.BIN", Pattern(5000, 1)).code, hu::Code::kOk);
  ASSERT_EQ(PutFile(d, "G.BIN", Pattern(100, 2)).code, hu::Code::kOk);
  hu::Result r = PutFile(d, "F.BIN", Pattern(10, 3));
  EXPECT_EQ(r.code, hu::Code::kExists);
  EXPECT_EQ(r.path, "F.BIN");
  // Another case is another name, another extension too.
  ASSERT_EQ(PutFile(d, "f.bin", Pattern(10, 4)).code, hu::Code::kOk);
  ASSERT_EQ(PutFile(d, "F.BAS", Pattern(10, 6)).code, hu::Code::kOk);
  hu::PutOptions o = Bin(0x8000, 0x8000);
  o.replace = true;
  const disk::Disk before = d;
  ASSERT_EQ(PutFile(d, "F.BIN", Pattern(300, 5), o).code, hu::Code::kOk);
  // The same entry, the first of its old clusters; the second freed.
  Data e = RootEntry(d, 0);
  EXPECT_EQ(0, std::memcmp(&e[1], "F            BIN", 16));
  EXPECT_EQ(FirstOf(e), 2);
  EXPECT_EQ(Low(d, kShapes[0], 2), 0x81);
  EXPECT_EQ(Low(d, kShapes[0], 3), 0);
  std::set<int> allowed = SectorsOf({2, 3});
  allowed.insert({14, 16});
  ExpectWithin(Changed(before, d), allowed);
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 4u);
  EXPECT_EQ(l.BytesOf("F.BAS"), Pattern(10, 6));
  EXPECT_EQ(l.BytesOf("F.BIN"), Pattern(300, 5));
  EXPECT_EQ(l.Find("F.BIN")->load, 0x8000);
  EXPECT_EQ(l.BytesOf("G.BIN"), Pattern(100, 2));
  EXPECT_EQ(l.BytesOf("f.bin"), Pattern(10, 4));
  // A full disk takes a replacement that fits in the old file's room.
  disk::Disk full = Blank("2D");
  ASSERT_EQ(PutFile(full, "A", Data(78 * 4096 - 4096, 1)).code,
            hu::Code::kTooBig);
  hu::PutOptions asc = Bin(0, 0);
  asc.type = hu::Type::kAsc;
  ASSERT_EQ(PutFile(full, "A", Data(77 * 4096, 1), asc).code, hu::Code::kOk);
  ASSERT_EQ(PutFile(full, "B", Data(4096, 2)).code, hu::Code::kOk);
  EXPECT_EQ(PutFile(full, "C", Data(1, 3)).code, hu::Code::kNoRoom);
  o = Bin();
  o.replace = true;
  EXPECT_EQ(PutFile(full, "B", Data(4097, 4), o).code, hu::Code::kNoRoom);
  ASSERT_EQ(PutFile(full, "B", Data(4096, 4), o).code, hu::Code::kOk);
  EXPECT_EQ(List(full).BytesOf("B"), Data(4096, 4));
}

// rm frees the clusters and marks the entry deleted (mode 0x00) as KILL
// does, the rest of the entry and the data left; the next put takes the
// entry and the clusters again.
TEST(HuBasicWrite, RemoveFreesAndPutReusesTheSpace) {
  for (const Shape& k : kShapes) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    ASSERT_EQ(PutFile(d, "A", Pattern(100, 1)).code, hu::Code::kOk);
    ASSERT_EQ(PutFile(d, "B", Pattern(9000, 2)).code, hu::Code::kOk);
    ASSERT_EQ(PutFile(d, "C", Pattern(100, 3)).code, hu::Code::kOk);
    const disk::Disk before = d;
    Data b = RootEntry(d, 1);
    std::vector<int> chain = ChainOf(d, FirstOf(b));
    ASSERT_EQ(chain.size(), 3u);
    ASSERT_EQ(Rm(d, "B").code, hu::Code::kOk);
    Data gone = RootEntry(d, 1);
    EXPECT_EQ(gone[0], 0x00);
    EXPECT_TRUE(std::equal(gone.begin() + 1, gone.end(), b.begin() + 1));
    for (int c : chain) {
      EXPECT_EQ(Low(d, k, c), 0);
      EXPECT_EQ(High(d, k, c), 0);
    }
    EXPECT_EQ(Changed(before, d), (std::set<int>{k.fatFirst, k.dirFirst}));
    Listed l = List(d);
    ASSERT_EQ(l.files.size(), 2u);
    EXPECT_EQ(l.BytesOf("A"), Pattern(100, 1));
    EXPECT_EQ(l.BytesOf("C"), Pattern(100, 3));
    EXPECT_EQ(Rm(d, "B").code, hu::Code::kNotFound);
    // The next file takes B's entry and its clusters, lowest first.
    ASSERT_EQ(PutFile(d, "D", Pattern(5000, 4)).code, hu::Code::kOk);
    Data e = RootEntry(d, 1);
    EXPECT_EQ(e[1], 'D');
    EXPECT_EQ(ChainOf(d, FirstOf(e)), (std::vector<int>{chain[0], chain[1]}));
    EXPECT_EQ(RootEntry(d, 3)[0], 0xFF);
    l = List(d);
    EXPECT_EQ(l.BytesOf("D"), Pattern(5000, 4));
    // Removing everything gives the blank disk's FAT back.
    for (const char* name : {"A", "C", "D"}) {
      ASSERT_EQ(Rm(d, name).code, hu::Code::kOk);
    }
    disk::Disk blank = Blank(k.form);
    for (int s = 0; s < k.fatSectors; ++s) {
      EXPECT_EQ(Linear(d, k.spt, k.fatFirst + s),
                Linear(blank, k.spt, k.fatFirst + s));
    }
    EXPECT_TRUE(List(d).files.empty());
  }
}

TEST(HuBasicWrite, FoldersNested) {
  for (const Shape& k : kShapes) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    ASSERT_EQ(PutFile(d, "TOP.BIN", Pattern(10, 1)).code, hu::Code::kOk);
    disk::Disk before = d;
    ASSERT_EQ(Mkdir(d, "A").code, hu::Code::kOk);
    // The folder: its entry (mode 0x80), one cluster of 0xFF, ended 0x8F.
    Data e = RootEntry(d, 1);
    EXPECT_EQ(e[0], 0x80);
    EXPECT_EQ(0, std::memcmp(&e[1], "A               ", 16));
    EXPECT_EQ(e[0x12] | e[0x13] << 8, 0);
    int a = FirstOf(e);
    EXPECT_EQ(a, k.reserved + 1);
    EXPECT_EQ(Low(d, k, a), 0x8F);
    std::set<int> want = SectorsOf({a});
    want.insert({k.fatFirst, k.dirFirst});
    EXPECT_EQ(Changed(before, d), want);
    for (int s = 0; s < 16; ++s) {
      EXPECT_EQ(Linear(d, k.spt, a * 16 + s), Data(256, 0xFF));
    }
    ASSERT_EQ(Mkdir(d, "A/B").code, hu::Code::kOk);
    before = d;
    ASSERT_EQ(PutFile(d, "A/B/DEEP.BIN", Pattern(5000, 2)).code, hu::Code::kOk);
    // Written: the FAT, the folder's first sector, the file's.
    Listed l = List(d);
    const fs::File* deep = l.Find("A/B/DEEP.BIN");
    ASSERT_NE(deep, nullptr);
    const fs::File* b = l.Find("A/B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->folder);
    EXPECT_EQ(b->type, "dir");
    want = {k.fatFirst, b->first * 16};
    for (int s = 0; s < 16; ++s) want.insert(deep->chain[0] * 16 + s);
    for (int s = 0; s < 4; ++s) want.insert(deep->chain[1] * 16 + s);
    EXPECT_EQ(Changed(before, d), want);
    EXPECT_EQ(l.BytesOf("A/B/DEEP.BIN"), Pattern(5000, 2));
    EXPECT_EQ(l.BytesOf("TOP.BIN"), Pattern(10, 1));
    EXPECT_TRUE(l.problems.empty());
    // Paths that do not lead anywhere.
    hu::Result r = PutFile(d, "A/X/F", Data(1));
    EXPECT_EQ(r.code, hu::Code::kNotFound);
    EXPECT_EQ(r.path, "A/X");
    r = PutFile(d, "TOP.BIN/F", Data(1));
    EXPECT_EQ(r.code, hu::Code::kNotFolder);
    EXPECT_EQ(r.path, "TOP.BIN");
    EXPECT_EQ(Mkdir(d, "A").code, hu::Code::kExists);
    EXPECT_EQ(Mkdir(d, "A/B").code, hu::Code::kExists);
    EXPECT_EQ(Mkdir(d, "Q/B").code, hu::Code::kNotFound);
    hu::PutOptions o = Bin();
    o.replace = true;
    EXPECT_EQ(PutFile(d, "A/B", Data(1), o).code, hu::Code::kIsFolder);
    EXPECT_EQ(Rm(d, "A").code, hu::Code::kIsFolder);
    EXPECT_EQ(Rm(d, "A/B").code, hu::Code::kIsFolder);
    EXPECT_EQ(PutFile(d, "A//F", Data(1)).code, hu::Code::kBadName);
    // Emptied, they go.
    ASSERT_EQ(Rm(d, "A/B/DEEP.BIN").code, hu::Code::kOk);
    ASSERT_EQ(Rm(d, "A/B").code, hu::Code::kOk);
    ASSERT_EQ(Rm(d, "A").code, hu::Code::kOk);
    l = List(d);
    ASSERT_EQ(l.files.size(), 1u);
    EXPECT_EQ(l.files[0].path, "TOP.BIN");
  }
}

// A folder holds 128 entries; entries past the end mark stay past it.
TEST(HuBasicWrite, FolderFullAndEntriesPastTheEnd) {
  disk::Disk d = Blank("2HD");
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(PutFile(d, "F" + std::to_string(i), Data()).code, hu::Code::kOk)
        << i;
  }
  hu::Result r = PutFile(d, "ONEMORE", Data(1));
  EXPECT_EQ(r.code, hu::Code::kFolderFull);
  EXPECT_EQ(r.value, 128);
  EXPECT_EQ(Mkdir(d, "DIR").code, hu::Code::kFolderFull);
  ASSERT_EQ(Rm(d, "F77").code, hu::Code::kOk);
  ASSERT_EQ(PutFile(d, "ONEMORE", Data(1)).code, hu::Code::kOk);
  EXPECT_EQ(RootEntry(d, 77)[1], 'O');

  // An entry past the end mark (slot 3 here, behind the end at slot 2).
  disk::Disk x = Blank("2D");
  ASSERT_EQ(PutFile(x, "A", Data(1)).code, hu::Code::kOk);
  ASSERT_EQ(PutFile(x, "B", Data(1)).code, hu::Code::kOk);
  Data& root = LinearAt(x, 16, 16);
  root[3 * 32] = 0x01;
  std::memcpy(&root[3 * 32 + 1], "GHOST           ", 16);
  ASSERT_EQ(PutFile(x, "C", Data(1)).code, hu::Code::kOk);
  EXPECT_EQ(RootEntry(x, 3)[0], 0xFF);
  Listed l = List(x);
  EXPECT_EQ(l.files.size(), 3u);
  EXPECT_EQ(l.Find("GHOST"), nullptr);
}

// A disk whose chains cross, loop or run into free clusters, or whose
// system area is not in the FAT, is refused unless forced; forced, the new
// file takes none of the broken chains' clusters.
TEST(HuBasicWrite, BrokenTablesRefusedUnlessForced) {
  auto base = [] {
    disk::Disk d = Blank("2D");
    EXPECT_EQ(PutFile(d, "A", Pattern(5000, 1)).code, hu::Code::kOk);  // 2, 3
    EXPECT_EQ(PutFile(d, "B", Pattern(100, 2)).code, hu::Code::kOk);   // 4
    return d;
  };
  const struct {
    const char* what;
    int cluster, low;  // FAT low byte of cluster set to low
    int entry, first;  // or entry's first cluster set (entry >= 0)
    hu::Code code;
    long long value;
    const char* path;
  } cases[] = {
      {"B into A", 4, 3, -1, 0, hu::Code::kBrokenChain, 3, "B"},
      {"A loops", 3, 2, -1, 0, hu::Code::kBrokenChain, 2, "A"},
      {"A into free", 3, 5, -1, 0, hu::Code::kBrokenChain, 5, "A"},
      {"A outside", 3, 0x7F, -1, 0, hu::Code::kBrokenChain, 0x7F, "A"},
      {"B in the system area", -1, 0, 1, 1, hu::Code::kBrokenChain, 1, "B"},
      {"system chain gone", 0, 0, -1, 0, hu::Code::kNoVolume, 1, ""},
      {"system chain to 2", 1, 2, -1, 0, hu::Code::kNoVolume, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk::Disk d = base();
    if (c.cluster >= 0)
      LinearAt(d, 16, 14)[static_cast<std::size_t>(c.cluster)] =
          static_cast<unsigned char>(c.low);
    if (c.entry >= 0) {
      LinearAt(d, 16, 16)[static_cast<std::size_t>(c.entry * 32 + 0x1E)] =
          static_cast<unsigned char>(c.first);
    }
    const disk::Disk before = d;
    hu::Result r = PutFile(d, "NEW", Data(10, 1));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(Mkdir(d, "DIR").code, c.code);
    EXPECT_EQ(Rm(d, "B").code, c.code);
    EXPECT_TRUE(disk::SameSectors(d, before));
    hu::PutOptions o = Bin();
    o.force = true;
    ASSERT_EQ(PutFile(d, "NEW", Pattern(5000, 9), o).code, hu::Code::kOk);
    std::vector<int> got = ChainOf(d, FirstOf(RootEntry(d, 2)));
    // Nothing of A's or B's, nor the free cluster A ran into.
    int lowest = std::string(c.what) == "A into free" ? 6 : 5;
    for (int x : got) EXPECT_GE(x, lowest);
    EXPECT_EQ(Changed(before, d).count(2 * 16), 0u);  // A's data kept
    // Forced, rm frees what was B's alone: a cluster B shares is kept.
    hu::Options forced;
    forced.force = true;
    int a3 = Low(d, kShapes[0], 3);
    ASSERT_EQ(Rm(d, "B", forced).code, hu::Code::kOk);
    EXPECT_EQ(Low(d, kShapes[0], 3), a3);
    EXPECT_EQ(Low(d, kShapes[0], 1), Low(before, kShapes[0], 1));
  }
}

TEST(HuBasicWrite, WriteProtectedAndDamagedSectorsRefused) {
  disk::Disk d = Blank("2D");
  ASSERT_EQ(PutFile(d, "A", Data(10, 1)).code, hu::Code::kOk);
  d.writeProtected = true;
  const disk::Disk before = d;
  {
    Store store(d);
    EXPECT_EQ(hu::Put(store, "B", Data(10, 2), Bin()).code,
              hu::Code::kProtected);
    EXPECT_EQ(hu::MakeFolder(store, "DIR", kWhen, {}).code,
              hu::Code::kProtected);
    EXPECT_EQ(hu::Remove(store, "A", {}).code, hu::Code::kProtected);
    EXPECT_EQ(store.Pending(), 0u);
  }
  EXPECT_TRUE(disk::SameSectors(d, before));
  {
    Store store(d, true);
    ASSERT_EQ(hu::Put(store, "B", Data(10, 2), Bin()).code, hu::Code::kOk);
    store.Commit();
  }
  d.writeProtected = false;
  EXPECT_EQ(List(d).BytesOf("B"), Data(10, 2));
  // The next free cluster (4) with a CRC error in its second sector: a
  // file that needs it is refused, naming it; one that does not is taken.
  d.tracks[4].sectors[1].status = disk::kStatusDataCrc;
  hu::Result r = PutFile(d, "C", Data(300, 3));
  EXPECT_EQ(r.code, hu::Code::kSector);
  EXPECT_EQ(r.value, 4 * 16 + 1);
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kMarked));
  EXPECT_EQ(PutFile(d, "C", Data(200, 3)).code, hu::Code::kOk);
  // A directory sector missing: refused when read, nothing written.
  disk::Disk x = Blank("2D");
  x.tracks[1].sectors.erase(x.tracks[1].sectors.begin() + 5);
  r = PutFile(x, "C", Data(1));
  EXPECT_EQ(r.code, hu::Code::kSector);
  EXPECT_EQ(r.value, 16 + 5);
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kNoSector));
}

// ----------------------------------------------------------------------
// Real disks.

struct Snapshot {
  std::vector<fs::File> files;
  std::vector<Data> bytes;
};

Snapshot Take(const Listed& l) { return {l.files, l.bytes}; }

// Every file of was is in now, the same in every field and byte.
void ExpectKept(const Snapshot& was, const Listed& now,
                const std::set<std::string>& gone = {}) {
  for (std::size_t i = 0; i < was.files.size(); ++i) {
    const fs::File& f = was.files[i];
    if (gone.count(f.path) != 0) {
      EXPECT_EQ(now.Find(f.path), nullptr) << f.path;
      continue;
    }
    const fs::File* g = now.Find(f.path);
    ASSERT_NE(g, nullptr) << f.path;
    EXPECT_EQ(g->raw, f.raw);
    EXPECT_EQ(g->size, f.size) << f.path;
    EXPECT_EQ(g->load, f.load);
    EXPECT_EQ(g->exec, f.exec);
    EXPECT_EQ(g->date, f.date);
    EXPECT_EQ(g->attributes, f.attributes);
    EXPECT_EQ(g->chain, f.chain);
    EXPECT_EQ(now.BytesOf(f.path), was.bytes[i]) << f.path;
  }
}

TEST(HuBasicWrite, IntoRealDisks) {
  for (const char* file : {"SOS_TEST.d88", "HuBASIC_Format_2D.d88"}) {
    SCOPED_TRACE(file);
    Data image = Load(std::string(D88CUT_SOURCE_DIR) + "/tests/images/" + file);
    d88::DiskReadResult read = d88::ReadD88Disks(image.data(), image.size());
    ASSERT_EQ(read.disks.size(), 1u);
    disk::Disk& d = read.disks[0];
    ASSERT_EQ(D88(d), image);  // the image as read, byte for byte
    Listed l0 = List(d);
    ASSERT_EQ(l0.name, "hubasic");
    ASSERT_FALSE(l0.files.empty());
    Snapshot was = Take(l0);
    std::set<int> used;
    for (const fs::File& f : l0.files) {
      for (int c : f.chain) used.insert(c);
    }

    disk::Disk before = d;
    Data data = Pattern(9000, 11);
    ASSERT_EQ(PutFile(d, "NEW.BIN", data, Bin(0x4000, 0x4003)).code,
              hu::Code::kOk);
    Listed l1 = List(d);
    ExpectKept(was, l1);
    const fs::File* n = l1.Find("NEW.BIN");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(l1.BytesOf("NEW.BIN"), data);
    EXPECT_EQ(n->load, 0x4000);
    EXPECT_EQ(n->exec, 0x4003);
    for (int c : n->chain) EXPECT_EQ(used.count(c), 0u) << c;
    std::set<int> allowed = SectorsOf(n->chain);
    allowed.insert({14, 16, 17});
    ExpectWithin(Changed(before, d), allowed);

    before = d;
    ASSERT_EQ(Mkdir(d, "DIR").code, hu::Code::kOk);
    ASSERT_EQ(PutFile(d, "DIR/IN.TXT", Pattern(100, 12)).code, hu::Code::kOk);
    const std::string victim = l0.files[0].path;
    ASSERT_EQ(Rm(d, victim).code, hu::Code::kOk);
    ASSERT_EQ(PutFile(d, "LAST", Pattern(50, 13)).code, hu::Code::kOk);
    Listed l2 = List(d);
    ExpectKept(was, l2, {victim});
    EXPECT_EQ(l2.BytesOf("DIR/IN.TXT"), Pattern(100, 12));
    EXPECT_EQ(l2.BytesOf("LAST"), Pattern(50, 13));
    EXPECT_EQ(l2.BytesOf("NEW.BIN"), data);
    EXPECT_TRUE(l2.problems.empty());
    // The image written again: the header as it was, every sector outside
    // the change too (the disk model compared sector by sector above).
    Data after = D88(d);
    ASSERT_EQ(after.size(), image.size());
    EXPECT_TRUE(
        std::equal(image.begin(), image.begin() + 0x2B0, after.begin()));
  }
}

// The X1 disks that hold only an IPL: no Hu-BASIC there, nothing written.
TEST(HuBasicWrite, IplOnlyDisksRefused) {
  for (const char* file : {"x1t_crtcv_2d.d88", "x1t_crtcv_2hd.d88"}) {
    SCOPED_TRACE(file);
    Data image = Load(std::string(D88CUT_SOURCE_DIR) + "/tests/images/" + file);
    d88::DiskReadResult read = d88::ReadD88Disks(image.data(), image.size());
    ASSERT_EQ(read.disks.size(), 1u);
    disk::Disk& d = read.disks[0];
    hu::Result r = PutFile(d, "A", Data(10));
    EXPECT_TRUE(r.code == hu::Code::kNoVolume || r.code == hu::Code::kSector)
        << static_cast<int>(r.code);
    EXPECT_NE(Mkdir(d, "A").code, hu::Code::kOk);
    hu::PutOptions o = Bin();
    o.force = true;
    EXPECT_NE(PutFile(d, "A", Data(10), o).code, hu::Code::kOk);
    EXPECT_EQ(D88(d), image);
  }
}

}  // namespace
