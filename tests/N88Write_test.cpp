// N88-BASIC written in-process: blank disks of each form, and files put and
// removed. Every disk written is read back by d88fs's own reader, through
// the D88 bytes the image writer makes of it, and checked against the
// layout here: the system track's place, the three FAT copies, the end
// codes, the directory entry; every sector outside the FAT, the directory
// sector changed and the file's own sectors must stay as it was.
#include "fs/N88Write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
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
namespace n88 = fs::n88;

// ----------------------------------------------------------------------
// Helpers.

Data D88(const disk::Disk& d) {
  Data out;
  d88::AppendD88(d, out);
  return out;
}

// Sector (c, h, r) of the disk, or null.
disk::Sector* At(disk::Disk& d, int c, int h, int r) {
  std::size_t t = static_cast<std::size_t>(c * 2 + h);
  if (t >= d.tracks.size()) return nullptr;
  for (disk::Sector& s : d.tracks[t].sectors) {
    if (s.r == r) return &s;
  }
  return nullptr;
}

const Data& Bytes(const disk::Disk& d, int c, int h, int r) {
  static const Data none;
  disk::Sector* s = At(const_cast<disk::Disk&>(d), c, h, r);
  if (s == nullptr) return none;
  return s->data;
}

// What each form is, as the layout notes give it, written out here on its
// own.
struct FormCase {
  const char* form;
  int cylinders, heads, spt, media;
  int sysC, sysH, dirLast, fatFirst, spc, clusters;
  std::vector<int> reserved;
  int nearest;  // the cluster a first file takes
};

const FormCase kForms[] = {
    {"2D", 40, 2, 16, 0x00, 18, 1, 12, 14, 8, 160, {74, 75}, 72},
    {"2DD", 80, 2, 16, 0x10, 40, 0, 12, 14, 16, 160, {80}, 79},
    {"2HD", 77, 2, 26, 0x20, 35, 0, 22, 24, 26, 154, {0, 1, 70}, 69},
    {"1D", 35, 1, 16, 0x30, 18, 0, 12, 14, 8, 70, {36, 37}, 34},
    {"1DD", 80, 1, 16, 0x40, 37, 0, 12, 14, 8, 160, {74, 75}, 72},
};

const FormCase& CaseOf(const std::string& form) {
  for (const FormCase& k : kForms) {
    if (form == k.form) return k;
  }
  return kForms[0];
}

long long Room(const FormCase& k) {
  return static_cast<long long>(k.clusters -
                                static_cast<int>(k.reserved.size())) *
         k.spc * 256;
}

// Where sector i of cluster c lies.
void PlaceOf(const FormCase& k, int c, int i, int& cyl, int& head, int& r) {
  bool half = k.spc * 2 == k.spt;
  int track = half ? c / 2 : c;
  cyl = track / k.heads;
  head = track % k.heads;
  r = (half ? (c % 2) * k.spc : 0) + i + 1;
}

// The FAT copies are the same.
void ExpectFatsEqual(const disk::Disk& d, const FormCase& k) {
  const Data& first = Bytes(d, k.sysC, k.sysH, k.fatFirst);
  EXPECT_EQ(first, Bytes(d, k.sysC, k.sysH, k.fatFirst + 1));
  EXPECT_EQ(first, Bytes(d, k.sysC, k.sysH, k.fatFirst + 2));
}

const Data& Fat(const disk::Disk& d, const FormCase& k, int copy = 0) {
  return Bytes(d, k.sysC, k.sysH, k.fatFirst + copy);
}

// d88fs's reader on the disk, through its D88 bytes, as the tool opens it.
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
  const Data* BytesOf(const std::string& path) const {
    const fs::File* f = Find(path);
    return f != nullptr ? &bytes[static_cast<std::size_t>(f - files.data())]
                        : nullptr;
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
    if (!found->Extract(f, b, faults)) {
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

// What the reader gives back for data: every sector the file has, the last
// one's bytes after the data zeros.
Data Sectored(Data d) {
  d.resize((d.size() + 255) / 256 * 256, 0);
  return d;
}

disk::Disk Blank(const char* form) {
  disk::Disk d;
  const n88::Form* f = n88::FindForm(form);
  EXPECT_NE(f, nullptr) << form;
  if (f != nullptr) {
    EXPECT_EQ(n88::Format(*f, d).code, n88::Code::kOk);
  }
  return d;
}

n88::Result PutFile(disk::Disk& d, const std::string& name, const Data& data,
                    n88::Type type = n88::Type::kAscii, bool replace = false) {
  Store store(d);
  n88::PutOptions o;
  o.replace = replace;
  o.type = type;
  n88::Result r = n88::Put(store, name, data, o);
  if (r.code == n88::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u) << "a refusal held writes";
  }
  return r;
}

n88::Result Rm(disk::Disk& d, const std::string& name) {
  Store store(d);
  n88::Result r = n88::Remove(store, name, {});
  if (r.code == n88::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u) << "a refusal held writes";
  }
  return r;
}

using Place = std::tuple<int, int, int>;

// Every sector of before and after is the same but those allowed.
void ExpectOnlyChanged(const disk::Disk& before, const disk::Disk& after,
                       const std::set<Place>& allowed) {
  ASSERT_EQ(before.tracks.size(), after.tracks.size());
  int changed = 0;
  for (std::size_t t = 0; t < before.tracks.size(); ++t) {
    ASSERT_EQ(before.tracks[t].sectors.size(), after.tracks[t].sectors.size());
    for (std::size_t i = 0; i < before.tracks[t].sectors.size(); ++i) {
      const disk::Sector& a = before.tracks[t].sectors[i];
      const disk::Sector& b = after.tracks[t].sectors[i];
      if (allowed.count(Place{a.c, a.h, a.r}) != 0) continue;
      if (a.data != b.data) {
        ++changed;
        ADD_FAILURE() << "sector C" << int(a.c) << " H" << int(a.h) << " R"
                      << int(a.r) << " changed";
      }
    }
  }
  EXPECT_EQ(changed, 0);
}

std::set<Place> FatSectors(const FormCase& k) {
  return {Place{k.sysC, k.sysH, k.fatFirst},
          Place{k.sysC, k.sysH, k.fatFirst + 1},
          Place{k.sysC, k.sysH, k.fatFirst + 2}};
}

// The sectors a file of size bytes on chain uses.
void AddFileSectors(const FormCase& k, const std::vector<int>& chain,
                    long long size, std::set<Place>& into) {
  long long sectors = (size + 255) / 256;
  for (long long s = 0; s < sectors; ++s) {
    int c, h, r;
    PlaceOf(k, chain[static_cast<std::size_t>(s / k.spc)],
            static_cast<int>(s % k.spc), c, h, r);
    into.insert(Place{c, h, r});
  }
}

// Fills every data sector of the disk with bytes of its own, so that a
// sector written where it should not be shows.
void Scribble(disk::Disk& d, const FormCase& k) {
  for (disk::Track& t : d.tracks) {
    for (disk::Sector& s : t.sectors) {
      if (s.c == k.sysC && s.h == k.sysH) continue;
      for (std::size_t i = 0; i < s.data.size(); ++i) {
        s.data[i] = static_cast<unsigned char>(
            static_cast<std::size_t>(s.c * 7 + s.h * 3 + s.r) + i);
      }
    }
  }
}

// ----------------------------------------------------------------------
// Blank disks.

TEST(N88Format, EveryFormAsTheReaderAndTheLayoutExpectIt) {
  ASSERT_EQ(n88::Forms().size(), 5u);
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    EXPECT_EQ(d.heads, k.heads);
    EXPECT_EQ(d.d88.media, k.media);
    int present = 0;
    for (std::size_t t = 0; t < d.tracks.size(); ++t) {
      const disk::Track& tr = d.tracks[t];
      int c = static_cast<int>(t / 2), h = static_cast<int>(t % 2);
      bool want = c < k.cylinders && h < k.heads;
      ASSERT_EQ(tr.present, want) << t;
      if (!want) continue;
      ++present;
      ASSERT_EQ(tr.sectors.size(), static_cast<std::size_t>(k.spt));
      bool fm = std::string(k.form) == "2HD" && t == 0;
      for (int r = 1; r <= k.spt; ++r) {
        const disk::Sector& s = tr.sectors[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(s.c, c);
        EXPECT_EQ(s.h, h);
        EXPECT_EQ(s.r, r);
        EXPECT_EQ(s.fm, fm);
        EXPECT_EQ(s.n, fm ? 0 : 1);
        EXPECT_EQ(s.data.size(), fm ? 128u : 256u);
        EXPECT_EQ(s.status, 0);
        EXPECT_FALSE(s.deleted);
      }
    }
    EXPECT_EQ(present, k.cylinders * k.heads);
    // The directory empty, the ID sector zeros, the FATs free but the
    // system's clusters, and all three the same.
    for (int r = 1; r <= k.dirLast; ++r) {
      EXPECT_EQ(Bytes(d, k.sysC, k.sysH, r), Data(256, 0xFF)) << r;
    }
    EXPECT_EQ(Bytes(d, k.sysC, k.sysH, k.dirLast + 1), Data(256, 0x00));
    ExpectFatsEqual(d, k);
    Data fat(256, 0xFF);
    for (int c : k.reserved) fat[static_cast<std::size_t>(c)] = 0xFE;
    EXPECT_EQ(Fat(d, k), fat);
    const n88::Form* f = n88::FindForm(k.form);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(n88::SystemClusters(*f), k.reserved);
    Data image = D88(d);
    EXPECT_EQ(image[0x1B], k.media);
    Listed l = List(d);
    EXPECT_EQ(l.name, "n88");
    EXPECT_TRUE(l.files.empty());
    EXPECT_TRUE(l.problems.empty());
  }
  EXPECT_EQ(n88::FindForm("2hd"), &n88::Forms()[2]);
  EXPECT_EQ(n88::FindForm("2DD720"), nullptr);
  EXPECT_EQ(n88::FindForm(""), nullptr);
}

// MAME's floptool, an independent reader of D88, takes each blank disk as
// D88 and converts it to a flat image of the same bytes (the 2HD's FM track
// aside: its flat writers hold one sector size).
TEST(N88Format, FloptoolReadsEachForm) {
  std::string tool;
  for (const char* dir : {"/usr/games/", "/usr/bin/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + "floptool";
    if (access(path.c_str(), X_OK) == 0) tool = path;
  }
  if (tool.empty()) GTEST_SKIP() << "floptool (mame-tools) is not installed";
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    ASSERT_EQ(PutFile(d, "A", Pattern(3000, 1)).code, n88::Code::kOk);
    Data image = D88(d);
    d88test::TempImage file(d88test::Bytes(image.begin(), image.end()));
    std::string cmd = "'" + tool + "' identify '" + file.path() + "' 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) text += buf;
    pclose(p);
    EXPECT_NE(text.find("d88 "), std::string::npos) << text;
  }
}

// ----------------------------------------------------------------------
// Files put and read back.

TEST(N88Write, EachTypeAndSizeEdgeReadBackWithItsEndCode) {
  const struct {
    n88::Type type;
    const char* name;
    int attributes;
  } types[] = {{n88::Type::kAscii, "ascii", 0x00},
               {n88::Type::kBasic, "basic", 0x80},
               {n88::Type::kMachine, "machine", 0x01}};
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    std::size_t cluster = static_cast<std::size_t>(k.spc) * 256;
    const std::size_t sizes[] = {0,   1,       255,         256,
                                 257, cluster, cluster + 1, 3 * cluster - 1};
    disk::Disk d = Blank(k.form);
    Scribble(d, k);
    int serial = 0;
    for (std::size_t size : sizes) {
      for (const auto& t : types) {
        SCOPED_TRACE(std::to_string(size) + " " + t.name);
        std::string name = "F" + std::to_string(serial++) + ".DAT";
        Data data = Pattern(size, static_cast<unsigned>(serial));
        const disk::Disk before = d;
        ASSERT_EQ(PutFile(d, name, data, t.type).code, n88::Code::kOk);
        ExpectFatsEqual(d, k);
        Listed l = List(d);
        ASSERT_EQ(l.name, "n88");
        const fs::File* f = l.Find(name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, t.name);
        EXPECT_EQ(f->attributes, t.attributes);
        EXPECT_EQ(*l.BytesOf(name), Sectored(data));
        EXPECT_TRUE(l.problems.empty());
        // The chain: as many clusters as the sectors need (an empty file
        // one), the last ended 0xC0 + the sectors used in it.
        std::size_t spc = static_cast<std::size_t>(k.spc);
        std::size_t sectors = (size + 255) / 256;
        std::size_t clusters =
            std::max<std::size_t>(1, (sectors + spc - 1) / spc);
        ASSERT_EQ(f->chain.size(), clusters);
        const Data& fat = Fat(d, k);
        for (std::size_t i = 0; i + 1 < clusters; ++i) {
          EXPECT_EQ(fat[static_cast<std::size_t>(f->chain[i])],
                    f->chain[i + 1]);
        }
        EXPECT_EQ(fat[static_cast<std::size_t>(f->chain.back())],
                  0xC0 + sectors - (clusters - 1) * spc);
        // Only the FATs, the directory's first sector and the sectors the
        // file uses changed: the rest of its last cluster too stays.
        std::set<Place> allowed = FatSectors(k);
        allowed.insert(Place{k.sysC, k.sysH, 1 + serial / 16});
        allowed.insert(Place{k.sysC, k.sysH, 1 + (serial - 1) / 16});
        AddFileSectors(k, f->chain, static_cast<long long>(size), allowed);
        ExpectOnlyChanged(before, d, allowed);
        // The entry: name, extension, attribute, cluster, 0xFF after.
        const Data& dir = Bytes(d, k.sysC, k.sysH, 1 + (serial - 1) / 16);
        const unsigned char* e =
            &dir[static_cast<std::size_t>((serial - 1) % 16) * 16];
        std::string stored(reinterpret_cast<const char*>(e), 9);
        std::string want = name.substr(0, name.find('.'));
        want.resize(6, ' ');
        EXPECT_EQ(stored, want + "DAT");
        EXPECT_EQ(e[9], t.attributes);
        EXPECT_EQ(e[10], f->chain[0]);
        EXPECT_EQ(Data(e + 11, e + 16), Data(5, 0xFF));
        if (HasFailure()) return;
      }
    }
  }
}

// Clusters are taken nearest the system track, below before above, as
// N88-BASIC takes them.
TEST(N88Write, ClustersNearestTheSystemTrackFirst) {
  const struct {
    const char* form;
    std::vector<int> chain;
  } cases[] = {
      {"2D", {72, 73, 76, 77, 70}},  {"2DD", {79, 81, 78, 82, 77}},
      {"2HD", {69, 71, 68, 72, 67}}, {"1D", {34, 35, 38, 39, 32}},
      {"1DD", {72, 73, 76, 77, 70}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.form);
    const FormCase& f = CaseOf(k.form);
    disk::Disk d = Blank(k.form);
    Data data = Pattern(static_cast<std::size_t>(f.spc) * 256 * 4 + 1, 3);
    ASSERT_EQ(PutFile(d, "BIG", data).code, n88::Code::kOk);
    Listed l = List(d);
    ASSERT_NE(l.Find("BIG"), nullptr);
    EXPECT_EQ(l.Find("BIG")->chain, k.chain);
    EXPECT_EQ(*l.BytesOf("BIG"), Sectored(data));
  }
  // On 2HD the clusters of track 0 (both sides) are never taken: the disk
  // filled, they stay 0xFE.
  disk::Disk d = Blank("2HD");
  const FormCase& k = CaseOf("2HD");
  ASSERT_EQ(
      PutFile(d, "ALL", Pattern(static_cast<std::size_t>(Room(k)), 1)).code,
      n88::Code::kOk);
  EXPECT_EQ(Fat(d, k)[0], 0xFE);
  EXPECT_EQ(Fat(d, k)[1], 0xFE);
  EXPECT_EQ(Fat(d, k)[70], 0xFE);
}

TEST(N88Write, TheDiskFilledAndOneByteMoreRefusedNamingTheRoom) {
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    long long room = Room(k);
    const disk::Disk before = d;
    n88::Result r =
        PutFile(d, "FULL", Pattern(static_cast<std::size_t>(room) + 1, 1));
    EXPECT_EQ(r.code, n88::Code::kNoRoom);
    EXPECT_EQ(r.value, room);
    EXPECT_EQ(r.limit, room + 1);
    EXPECT_TRUE(disk::SameSectors(d, before));
    Data full = Pattern(static_cast<std::size_t>(room), 2);
    ASSERT_EQ(PutFile(d, "FULL", full, n88::Type::kMachine).code,
              n88::Code::kOk);
    ExpectFatsEqual(d, k);
    const disk::Disk filled = d;
    r = PutFile(d, "MORE", Data(1, 0));
    EXPECT_EQ(r.code, n88::Code::kNoRoom);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.limit, 1);
    // An empty file needs a cluster of its own too.
    r = PutFile(d, "EMPTY", {});
    EXPECT_EQ(r.code, n88::Code::kNoRoom);
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(disk::SameSectors(d, filled));
    Listed l = List(d);
    ASSERT_EQ(l.files.size(), 1u);
    EXPECT_EQ(l.bytes[0], full);
    EXPECT_EQ(l.files[0].chain.size(),
              static_cast<std::size_t>(k.clusters) - k.reserved.size());
  }
}

// A 1D disk of 40 cylinders has 80 clusters, as its reader counts them.
TEST(N88Write, OneSidedDiskOfFortyCylinders) {
  disk::Disk d = Blank("1D");
  for (int c = 35; c < 40; ++c) {
    disk::Track& t = d.At(c * 2);
    t = d.tracks[2];
    for (disk::Sector& s : t.sectors) s.c = static_cast<std::uint8_t>(c);
  }
  d.tracks.resize(80);
  long long room = (80 - 2) * 2048;
  n88::Result r =
      PutFile(d, "BIG", Pattern(static_cast<std::size_t>(room) + 1, 1));
  EXPECT_EQ(r.code, n88::Code::kNoRoom);
  EXPECT_EQ(r.value, room);
  Data all = Pattern(static_cast<std::size_t>(room), 2);
  ASSERT_EQ(PutFile(d, "BIG", all).code, n88::Code::kOk);
  Listed l = List(d);
  ASSERT_NE(l.BytesOf("BIG"), nullptr);
  EXPECT_EQ(*l.BytesOf("BIG"), all);
}

// A 1D disk as many D88 writers lay it out, one track-table entry a
// cylinder (not every other): read, written into and read back.
TEST(N88Write, OneSidedDiskOneTrackACylinder) {
  const FormCase& k = CaseOf("1D");
  disk::Disk d = Blank("1D");
  Scribble(d, k);
  ASSERT_EQ(PutFile(d, "OLD", Pattern(3000, 1)).code, n88::Code::kOk);
  disk::Disk packed = d;
  for (int c = 0; c < k.cylinders; ++c) {
    packed.tracks[static_cast<std::size_t>(c)] =
        d.tracks[static_cast<std::size_t>(c * 2)];
  }
  packed.tracks.resize(static_cast<std::size_t>(k.cylinders) + 1);
  Data image = D88(packed);
  ASSERT_EQ(image[0x1B], 0x30);
  ASSERT_EQ(image[0x20 + 4 * 35], 0);  // no entry past cylinder 34
  d88::DiskReadResult read = d88::ReadD88Disks(image.data(), image.size());
  ASSERT_EQ(read.disks.size(), 1u);
  disk::Disk& one = read.disks[0];
  ASSERT_EQ(one.heads, 1);
  Listed was = List(one);
  ASSERT_EQ(was.name, "n88");
  ASSERT_EQ(was.files.size(), 1u);
  const disk::Disk before = one;
  Data fresh = Pattern(5000, 2);
  ASSERT_EQ(PutFile(one, "NEW", fresh).code, n88::Code::kOk);
  Listed l = List(one);
  ASSERT_EQ(l.files.size(), 2u);
  EXPECT_EQ(*l.BytesOf("OLD"), Sectored(Pattern(3000, 1)));
  EXPECT_EQ(*l.BytesOf("NEW"), Sectored(fresh));
  EXPECT_EQ(l.Find("NEW")->chain, (std::vector<int>{38, 39, 32}));
  // The FATs and directory on C18 (entry 18), the file's sectors on C19 and
  // C16 (entries 19 and 16), nothing else.
  std::set<Place> allowed = FatSectors(k);
  allowed.insert(Place{k.sysC, k.sysH, 1});
  AddFileSectors(k, l.Find("NEW")->chain, 5000, allowed);
  ExpectOnlyChanged(before, one, allowed);
  EXPECT_EQ(one.tracks.size(), before.tracks.size());
  EXPECT_NE(one.tracks[18].sectors[13].data,
            before.tracks[18].sectors[13].data);
  ASSERT_EQ(Rm(one, "OLD").code, n88::Code::kOk);
  EXPECT_EQ(List(one).files.size(), 1u);
}

// ----------------------------------------------------------------------
// Remove, replace, reuse.

TEST(N88Write, RemoveFreesEveryCopyAndPutReusesTheSpace) {
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    Scribble(d, k);
    std::size_t cluster = static_cast<std::size_t>(k.spc) * 256;
    Data a = Pattern(cluster * 2 + 10, 1), b = Pattern(300, 2);
    ASSERT_EQ(PutFile(d, "A.BAS", a, n88::Type::kBasic).code, n88::Code::kOk);
    ASSERT_EQ(PutFile(d, "B.TXT", b).code, n88::Code::kOk);
    std::vector<int> chain = List(d).Find("A.BAS")->chain;
    ASSERT_EQ(chain.size(), 3u);
    const disk::Disk before = d;
    ASSERT_EQ(Rm(d, "A.BAS").code, n88::Code::kOk);
    std::set<Place> allowed = FatSectors(k);
    allowed.insert(Place{k.sysC, k.sysH, 1});
    ExpectOnlyChanged(before, d, allowed);
    ExpectFatsEqual(d, k);
    for (int c : chain) {
      for (int copy = 0; copy < 3; ++copy) {
        EXPECT_EQ(Fat(d, k, copy)[static_cast<std::size_t>(c)], 0xFF) << c;
      }
    }
    // The entry's first byte 0x00, the rest as it was.
    const Data& dir = Bytes(d, k.sysC, k.sysH, 1);
    const Data& was = Bytes(before, k.sysC, k.sysH, 1);
    EXPECT_EQ(dir[0], 0x00);
    EXPECT_TRUE(std::equal(dir.begin() + 1, dir.end(), was.begin() + 1));
    Listed l = List(d);
    ASSERT_EQ(l.files.size(), 1u);
    EXPECT_EQ(l.files[0].path, "B.TXT");
    EXPECT_EQ(l.bytes[0], Sectored(b));
    // The space and the entry reused, the other file untouched.
    Data c = Pattern(cluster * 2 + 10, 3);
    ASSERT_EQ(PutFile(d, "C", c).code, n88::Code::kOk);
    l = List(d);
    EXPECT_EQ(l.Find("C")->chain, chain);
    EXPECT_EQ(Bytes(d, k.sysC, k.sysH, 1)[0], 'C');
    EXPECT_EQ(*l.BytesOf("C"), Sectored(c));
    EXPECT_EQ(*l.BytesOf("B.TXT"), Sectored(b));
    EXPECT_EQ(Rm(d, "A.BAS").code, n88::Code::kNotFound);
    EXPECT_EQ(Rm(d, "b.txt").code, n88::Code::kNotFound);  // as stored
    // Everything removed: the FAT as formatted again.
    ASSERT_EQ(Rm(d, "C").code, n88::Code::kOk);
    ASSERT_EQ(Rm(d, "B.TXT").code, n88::Code::kOk);
    EXPECT_EQ(Fat(d, k), Fat(Blank(k.form), k));
    EXPECT_TRUE(List(d).files.empty());
  }
}

TEST(N88Write, ExistingNamesRefusedUnlessReplaced) {
  const FormCase& k = CaseOf("2D");
  disk::Disk d = Blank("2D");
  Data first = Pattern(5000, 1), second = Pattern(100, 2);
  ASSERT_EQ(PutFile(d, "SAVE.DAT", first).code, n88::Code::kOk);
  std::vector<int> old = List(d).Find("SAVE.DAT")->chain;
  const disk::Disk before = d;
  n88::Result r = PutFile(d, "SAVE.DAT", second);
  EXPECT_EQ(r.code, n88::Code::kExists);
  EXPECT_EQ(r.path, "SAVE.DAT");
  EXPECT_TRUE(disk::SameSectors(d, before));
  // Another case is another name on N88-BASIC.
  ASSERT_EQ(PutFile(d, "save.dat", second).code, n88::Code::kOk);
  ASSERT_EQ(Rm(d, "save.dat").code, n88::Code::kOk);
  ASSERT_EQ(PutFile(d, "SAVE.DAT", second, n88::Type::kBasic, true).code,
            n88::Code::kOk);
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 1u);
  EXPECT_EQ(l.files[0].chain, std::vector<int>{old[0]});
  EXPECT_EQ(l.files[0].type, "basic");
  EXPECT_EQ(l.bytes[0], Sectored(second));
  ExpectFatsEqual(d, k);
  // A replacement as large as the whole room, the old file's clusters
  // counted in it.
  Data all = Pattern(static_cast<std::size_t>(Room(k)), 3);
  ASSERT_EQ(PutFile(d, "SAVE.DAT", all, n88::Type::kAscii, true).code,
            n88::Code::kOk);
  EXPECT_EQ(*List(d).BytesOf("SAVE.DAT"), all);
  r = PutFile(d, "SAVE.DAT", Pattern(static_cast<std::size_t>(Room(k)) + 1, 4),
              n88::Type::kAscii, true);
  EXPECT_EQ(r.code, n88::Code::kNoRoom);
  EXPECT_EQ(r.value, Room(k));
}

// ----------------------------------------------------------------------
// Names.

TEST(N88Write, NamesAsStoredOrRefused) {
  const struct {
    const char* name;
    n88::Code code;
    const char* stored;  // 9 bytes, when kOk
    long long value;     // the characters, or the character refused
    long long limit;
  } cases[] = {
      {"PROG.BAS", n88::Code::kOk, "PROG  BAS", 0, 0},
      {"prog.bas", n88::Code::kOk, "prog  bas", 0, 0},  // kept as typed
      {"A", n88::Code::kOk, "A        ", 0, 0},
      {"ABCDEF.GHI", n88::Code::kOk, "ABCDEFGHI", 0, 0},
      {"A B.C D", n88::Code::kOk, "A B   C D", 0, 0},
      {"!#$%&'", n88::Code::kOk, "!#$%&'   ", 0, 0},
      // ¥ and ‾ are JIS X 0201's 0x5C and 0x7E; ｱｲｳ half-width katakana.
      {"\xC2\xA5"
       "100",
       n88::Code::kOk,
       "\x5C"
       "100     ",
       0, 0},
      {"A\xE2\x80\xBE", n88::Code::kOk, "A\x7E       ", 0, 0},
      {"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3.\xEF\xBE\x9F", n88::Code::kOk,
       "\xB1\xB2\xB3   \xDF  ", 0, 0},
      {"\xEF\xBD\xA1", n88::Code::kOk, "\xA1        ", 0, 0},  // ｡
      {"ABCDEFG", n88::Code::kNameTooLong, "", 7, 6},
      {"A.BASI", n88::Code::kNameTooLong, "", 4, 3},
      {"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3\xEF\xBD\xB4\xEF\xBD\xB5\xEF\xBD"
       "\xB6\xEF\xBD\xB7",
       n88::Code::kNameTooLong, "", 7, 6},  // 7 katakana: 7 bytes, not 21
      {"A\\B", n88::Code::kBadName, "", 0x5C, 0},  // no backslash in JIS X 0201
      {"A~B", n88::Code::kBadName, "", 0x7E, 0},
      {"\xE3\x82\xA2", n88::Code::kBadName, "", 0x30A2, 0},  // full-width ア
      {"\xE6\x97\xA5", n88::Code::kBadName, "", 0x65E5, 0},  // 日
      {"caf\xC3\xA9", n88::Code::kBadName, "", 0xE9, 0},
      {"\xF0\x9F\x98\x80", n88::Code::kBadName, "", 0x1F600, 0},
      {"\xFF", n88::Code::kBadName, "", 0, 0},  // not UTF-8
      {"A:B", n88::Code::kBadName, "", ':', 0},
      {"A\"B", n88::Code::kBadName, "", '"', 0},
      {"A\tB", n88::Code::kBadName, "", '\t', 0},
      {"A\x7F", n88::Code::kBadName, "", 0x7F, 0},
      {"A.B.C", n88::Code::kBadName, "", '.', 0},
      {"A ", n88::Code::kBadName, "", ' ', 0},
      {"A.B ", n88::Code::kBadName, "", ' ', 0},
      {".BAS", n88::Code::kBadName, "", 0, 0},
      {"NAME.", n88::Code::kBadName, "", 0, 0},
      {"", n88::Code::kBadName, "", 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    unsigned char out[9];
    n88::Result r = n88::EntryName(k.name, out);
    EXPECT_EQ(r.code, k.code);
    if (k.code == n88::Code::kOk) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 9), k.stored);
    } else {
      EXPECT_EQ(r.path, k.name);
      EXPECT_EQ(r.value, k.value);
      EXPECT_EQ(r.limit, k.limit);
    }
    // And through Put and Remove, which then write nothing.
    disk::Disk d = Blank("2DD");
    const disk::Disk before = d;
    r = PutFile(d, k.name, Pattern(10, 1));
    EXPECT_EQ(r.code, k.code);
    if (k.code != n88::Code::kOk) {
      EXPECT_TRUE(disk::SameSectors(d, before));
      EXPECT_EQ(Rm(d, k.name).code, k.code);
      continue;
    }
    Listed l = List(d);
    ASSERT_EQ(l.files.size(), 1u);
    EXPECT_EQ(std::string(l.files[0].raw.begin(), l.files[0].raw.end()),
              k.stored);
    EXPECT_EQ(Rm(d, k.name).code, n88::Code::kOk);
  }
}

TEST(N88Write, TypesByName) {
  n88::Type t = n88::Type::kAscii;
  EXPECT_TRUE(n88::TypeNamed("BASIC", t));
  EXPECT_EQ(t, n88::Type::kBasic);
  EXPECT_TRUE(n88::TypeNamed("machine", t));
  EXPECT_EQ(t, n88::Type::kMachine);
  EXPECT_TRUE(n88::TypeNamed("Ascii", t));
  EXPECT_EQ(t, n88::Type::kAscii);
  EXPECT_FALSE(n88::TypeNamed("bin", t));
  EXPECT_FALSE(n88::TypeNamed("", t));
  // Write protection is an attribute bit of its own.
  disk::Disk d = Blank("2D");
  Store store(d);
  n88::PutOptions o;
  o.type = n88::Type::kBasic;
  o.writeProtect = true;
  ASSERT_EQ(n88::Put(store, "LOCKED", Pattern(10, 1), o).code, n88::Code::kOk);
  store.Commit();
  EXPECT_EQ(List(d).Find("LOCKED")->attributes, 0x90);
}

// ----------------------------------------------------------------------
// The directory.

TEST(N88Write, EntriesPastTheEndStayPastIt) {
  const FormCase& k = CaseOf("2DD");
  disk::Disk d = Blank("2DD");
  ASSERT_EQ(PutFile(d, "A", Pattern(10, 1)).code, n88::Code::kOk);
  Data& dir = At(d, k.sysC, k.sysH, 1)->data;
  // Entry 2 looks like a file, but lies past the end mark of entry 1.
  std::memcpy(&dir[32], "GHOST TXT", 9);
  dir[32 + 9] = 0;
  dir[32 + 10] = 5;
  ASSERT_EQ(List(d).files.size(), 1u);
  ASSERT_EQ(PutFile(d, "NEW", Pattern(10, 2)).code, n88::Code::kOk);
  EXPECT_EQ(dir[32], 0xFF);
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 2u);
  EXPECT_NE(l.Find("NEW"), nullptr);
}

TEST(N88Write, DirectoryFullRefused) {
  // Every entry live: only a disk whose chains cross (forced) can hold
  // more entries than clusters.
  const FormCase& k = CaseOf("2D");
  disk::Disk d = Blank("2D");
  ASSERT_EQ(PutFile(d, "F", Pattern(10, 1)).code, n88::Code::kOk);
  for (int r = 1; r <= k.dirLast; ++r) {
    Data& dir = At(d, k.sysC, k.sysH, r)->data;
    for (int e = 0; e < 16; ++e) {
      unsigned char* p = &dir[static_cast<std::size_t>(e) * 16];
      std::memcpy(p, "F        ", 9);
      p[0] = static_cast<unsigned char>('A' + (r - 1) % 26);
      p[1] = static_cast<unsigned char>('A' + e);
      p[9] = 0;
      p[10] = 72;
    }
  }
  const disk::Disk before = d;
  Store store(d);
  n88::PutOptions o;
  EXPECT_EQ(n88::Put(store, "NEW", {}, o).code, n88::Code::kBrokenChain);
  o.force = true;
  n88::Result r = n88::Put(store, "NEW", {}, o);
  EXPECT_EQ(r.code, n88::Code::kDirectoryFull);
  EXPECT_EQ(r.value, 192);
  EXPECT_EQ(store.Pending(), 0u);
  EXPECT_TRUE(disk::SameSectors(d, before));
}

// ----------------------------------------------------------------------
// Broken disks: refused unless forced.

TEST(N88Write, BrokenTablesRefusedUnlessForced) {
  enum Break {
    kCopy2,
    kCopy3,
    kCross,
    kLoop,
    kOutside,
    kIntoFree,
    kBadEnd,
    kSystemFree
  };
  const struct {
    const char* label;
    Break what;
    n88::Code code;
  } cases[] = {
      {"copy 2", kCopy2, n88::Code::kFatsDiffer},
      {"copy 3", kCopy3, n88::Code::kFatsDiffer},
      {"crossed", kCross, n88::Code::kBrokenChain},
      {"loop", kLoop, n88::Code::kBrokenChain},
      {"outside", kOutside, n88::Code::kBrokenChain},
      {"into free", kIntoFree, n88::Code::kBrokenChain},
      {"bad end", kBadEnd, n88::Code::kBrokenChain},
      {"system free", kSystemFree, n88::Code::kNotN88},
  };
  const FormCase& k = CaseOf("2D");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    disk::Disk d = Blank("2D");
    // A: 72, 73, 76 (ends 0xC1); B: 77.
    ASSERT_EQ(PutFile(d, "A", Pattern(2 * 2048 + 10, 1)).code, n88::Code::kOk);
    ASSERT_EQ(PutFile(d, "B", Pattern(10, 2)).code, n88::Code::kOk);
    ASSERT_EQ(List(d).Find("A")->chain, (std::vector<int>{72, 73, 76}));
    ASSERT_EQ(List(d).Find("B")->chain, (std::vector<int>{77}));
    Data& dir = At(d, k.sysC, k.sysH, 1)->data;
    auto fats = [&](std::size_t at, unsigned char v) {
      for (int copy = 0; copy < 3; ++copy) {
        At(d, k.sysC, k.sysH, k.fatFirst + copy)->data[at] = v;
      }
    };
    long long value = 0;
    switch (c.what) {
      case kCopy2:
        At(d, k.sysC, k.sysH, k.fatFirst + 1)->data[100] = 0x12;
        value = 1;
        break;
      case kCopy3:
        At(d, k.sysC, k.sysH, k.fatFirst + 2)->data[200] = 0x12;
        value = 2;
        break;
      case kCross:
        dir[16 + 10] = 73;  // B starts inside A's chain
        value = 73;
        break;
      case kLoop:
        fats(76, 72);  // A's last cluster back to its first
        value = 72;
        break;
      case kOutside:
        dir[10] = 170;
        value = 170;
        break;
      case kIntoFree:
        fats(73, 90);  // 90 is free
        value = 90;
        break;
      case kBadEnd:
        fats(77, 0xC9);  // 9 sectors in a cluster of 8
        value = 77;
        break;
      case kSystemFree:
        fats(74, 0xFF);
        value = 74;
        break;
    }
    const disk::Disk before = d;
    Store store(d);
    n88::PutOptions o;
    n88::Result r = n88::Put(store, "C", Pattern(10, 3), o);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.value, value);
    if (c.what == kCopy2 || c.what == kCopy3) {
      EXPECT_EQ(r.limit, c.what == kCopy2 ? 100 : 200);
    }
    if (c.code == n88::Code::kBrokenChain) {
      EXPECT_EQ(r.path, c.what == kCross || c.what == kBadEnd ? "B" : "A");
    }
    EXPECT_EQ(n88::Remove(store, "B", o).code, c.code);
    EXPECT_EQ(store.Pending(), 0u);
    EXPECT_TRUE(disk::SameSectors(d, before));
    // Forced: the file goes in, in none of the clusters the broken chains
    // hold nor the system's, and all three copies are written from the
    // first.
    o.force = true;
    ASSERT_EQ(n88::Put(store, "C", Pattern(3000, 3), o).code, n88::Code::kOk);
    store.Commit();
    ExpectFatsEqual(d, k);
    Listed l = List(d, "n88");
    ASSERT_NE(l.Find("C"), nullptr);
    EXPECT_EQ(l.Find("C")->chain, (std::vector<int>{70, 71}));
    EXPECT_EQ(*l.BytesOf("C"), Sectored(Pattern(3000, 3)));
    EXPECT_EQ(Fat(d, k)[74], c.what == kSystemFree ? 0xFF : 0xFE);
    // Removing a file whose chain another shares frees none of the shared
    // clusters.
    if (c.what == kCross) {
      ASSERT_EQ(n88::Remove(store, "B", o).code, n88::Code::kOk);
      store.Commit();
      EXPECT_EQ(Fat(d, k)[73], 76);
      EXPECT_EQ(Fat(d, k)[76], 0xC1);
    }
  }
}

TEST(N88Write, NotN88AndDamagedSectorsNamedAndNothingWritten) {
  const FormCase& k = CaseOf("2DD");
  disk::Disk d = Blank("2DD");
  ASSERT_EQ(PutFile(d, "A", Pattern(10, 1)).code, n88::Code::kOk);
  // The third FAT copy gone: no form's system track is there.
  disk::Disk cut = d;
  std::vector<disk::Sector>& track =
      cut.tracks[static_cast<std::size_t>(k.sysC * 2 + k.sysH)].sectors;
  track.erase(track.begin() + k.fatFirst + 1);
  Store store(cut);
  n88::Result r = n88::Put(store, "B", Pattern(10, 2), {});
  EXPECT_EQ(r.code, n88::Code::kNotN88);
  EXPECT_EQ(r.value, 0);
  // A directory sector with a CRC error.
  disk::Disk marked = d;
  At(marked, k.sysC, k.sysH, 5)->status = disk::kStatusDataCrc;
  Store store2(marked);
  r = n88::Put(store2, "B", Pattern(10, 2), {});
  EXPECT_EQ(r.code, n88::Code::kSector);
  EXPECT_EQ(r.value, n88::SectorOf(k.sysC, k.sysH, 5));
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kMarked));
  // A free cluster holding a sector with a deleted mark, or with a CRC
  // error, is passed over: the file goes to the next, that sector as it
  // was (the next free cluster is 81, C40 H1; then 78, 82).
  disk::Disk deleted = d;
  At(deleted, 40, 1, 2)->deleted = true;
  At(deleted, 39, 0, 16)->status = disk::kStatusDataCrc;
  const disk::Disk before = deleted;
  Store store3(deleted);
  r = n88::Put(store3, "B", Pattern(300, 2), {});
  ASSERT_EQ(r.code, n88::Code::kOk);
  store3.Commit();
  Listed l = List(deleted);
  EXPECT_EQ(l.Find("B")->chain, std::vector<int>{82});
  EXPECT_EQ(*l.BytesOf("B"), Sectored(Pattern(300, 2)));
  EXPECT_EQ(Bytes(deleted, 40, 1, 2), Bytes(before, 40, 1, 2));
  // Nor counted as room.
  long long room = (160 - 1 - 1 - 3) * 4096LL;  // A, 81, 78, 82 taken
  r = PutFile(deleted, "C", Pattern(static_cast<std::size_t>(room) + 1, 3));
  EXPECT_EQ(r.code, n88::Code::kNoRoom);
  EXPECT_EQ(r.value, room);
  // A disk cut short: the clusters past its end are no room either.
  disk::Disk shortened = Blank("2D");
  shortened.tracks.resize(70);  // cylinders 0-34
  r = PutFile(shortened, "BIG", Pattern((140 - 2) * 2048 + 1, 4));
  EXPECT_EQ(r.code, n88::Code::kNoRoom);
  EXPECT_EQ(r.value, (140 - 2) * 2048LL);
  ASSERT_EQ(PutFile(shortened, "BIG", Pattern((140 - 2) * 2048, 4)).code,
            n88::Code::kOk);
  // A disk of no tracks is not N88-BASIC.
  disk::Disk none;
  Store store4(none);
  EXPECT_EQ(n88::Put(store4, "B", {}, {}).code, n88::Code::kNotN88);
}

// A D88 image read, written into and written again: the same bytes but the
// sectors changed; a write-protected disk is refused unless the store is
// made to write into it.
TEST(N88Write, ThroughD88AndWriteProtection) {
  const FormCase& k = CaseOf("2HD");
  disk::Disk d = Blank("2HD");
  Scribble(d, k);
  ASSERT_EQ(PutFile(d, "A", Pattern(700, 1)).code, n88::Code::kOk);
  Data image = D88(d), locked = image;
  locked[0x1A] = 0x10;
  d88::DiskReadResult open = d88::ReadD88Disks(image.data(), image.size());
  d88::DiskReadResult shut = d88::ReadD88Disks(locked.data(), locked.size());
  ASSERT_EQ(open.disks.size(), 1u);
  ASSERT_EQ(shut.disks.size(), 1u);
  disk::Disk& plain = open.disks[0];
  disk::Disk& held = shut.disks[0];
  ASSERT_TRUE(held.writeProtected);
  const disk::Disk before = held;
  n88::PutOptions o;
  {
    Store store(held);
    EXPECT_EQ(n88::Put(store, "B", Pattern(3000, 2), o).code,
              n88::Code::kProtected);
    EXPECT_EQ(n88::Remove(store, "A", {}).code, n88::Code::kProtected);
    EXPECT_EQ(store.Pending(), 0u);
  }
  EXPECT_TRUE(disk::SameSectors(held, before));
  Store unlocked(held, true);
  ASSERT_EQ(n88::Put(unlocked, "B", Pattern(3000, 2), o).code, n88::Code::kOk);
  unlocked.Commit();
  Store store(plain);
  ASSERT_EQ(n88::Put(store, "B", Pattern(3000, 2), o).code, n88::Code::kOk);
  store.Commit();
  Data after = D88(held), written = D88(plain);
  ASSERT_EQ(after.size(), image.size());
  EXPECT_EQ(after[0x1A], 0x10);
  after[0x1A] = 0;
  EXPECT_EQ(after, written);
  Listed l = List(plain);
  std::set<Place> allowed = FatSectors(k);
  allowed.insert(Place{k.sysC, k.sysH, 1});
  AddFileSectors(k, l.Find("B")->chain, 3000, allowed);
  ExpectOnlyChanged(d, plain, allowed);
  EXPECT_EQ(*l.BytesOf("A"), Sectored(Pattern(700, 1)));
  EXPECT_EQ(*l.BytesOf("B"), Sectored(Pattern(3000, 2)));
}

// A disk laid out by hand as another machine left it (files in clusters
// N88-BASIC would not have chosen, deleted entries, every data sector
// holding bytes of its own) written into: every other file byte-identical.
TEST(N88Write, IntoADiskLaidOutByHand) {
  const FormCase& k = CaseOf("2D");
  disk::Disk d = Blank("2D");
  Scribble(d, k);
  Data& dir = At(d, k.sysC, k.sysH, 1)->data;
  Data& fat = At(d, k.sysC, k.sysH, k.fatFirst)->data;
  auto entry = [&](int e, const char* name, int attr, int first) {
    unsigned char* p = &dir[static_cast<std::size_t>(e) * 16];
    std::memcpy(p, name, 9);
    p[9] = static_cast<unsigned char>(attr);
    p[10] = static_cast<unsigned char>(first);
    std::memset(p + 11, 0, 5);
  };
  entry(0, "GAME  BAS", 0x80, 10);  // 10 -> 150 -> 11 (3 sectors)
  fat[10] = 150;
  fat[150] = 11;
  fat[11] = 0xC3;
  entry(1, "\0LD   TXT", 0x00, 20);  // deleted; its cluster free again
  entry(2, "DATA  DAT", 0x01, 159);  // 159 (8 sectors)
  fat[159] = 0xC8;
  At(d, k.sysC, k.sysH, k.fatFirst + 1)->data = fat;
  At(d, k.sysC, k.sysH, k.fatFirst + 2)->data = fat;
  Listed was = List(d);
  ASSERT_EQ(was.name, "n88");
  ASSERT_EQ(was.files.size(), 2u);
  const disk::Disk before = d;
  Data fresh = Pattern(5000, 7);
  ASSERT_EQ(PutFile(d, "NEW", fresh).code, n88::Code::kOk);
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 3u);
  EXPECT_EQ(*l.BytesOf("GAME.BAS"), *was.BytesOf("GAME.BAS"));
  EXPECT_EQ(*l.BytesOf("DATA.DAT"), *was.BytesOf("DATA.DAT"));
  EXPECT_EQ(*l.BytesOf("NEW"), Sectored(fresh));
  // The deleted entry taken, the entry's tail made 0xFF.
  EXPECT_EQ(0, std::memcmp(&dir[16], "NEW      \x00", 10));
  EXPECT_EQ(Data(&dir[16 + 11], &dir[16 + 16]), Data(5, 0xFF));
  std::set<Place> allowed = FatSectors(k);
  allowed.insert(Place{k.sysC, k.sysH, 1});
  AddFileSectors(k, l.Find("NEW")->chain, 5000, allowed);
  ExpectOnlyChanged(before, d, allowed);
  ExpectFatsEqual(d, k);
  // Removing one leaves the other as it was.
  const disk::Disk put = d;
  ASSERT_EQ(Rm(d, "GAME.BAS").code, n88::Code::kOk);
  l = List(d);
  ASSERT_EQ(l.files.size(), 2u);
  EXPECT_EQ(*l.BytesOf("DATA.DAT"), *was.BytesOf("DATA.DAT"));
  EXPECT_EQ(*l.BytesOf("NEW"), Sectored(fresh));
  EXPECT_EQ(Fat(d, k)[10], 0xFF);
  EXPECT_EQ(Fat(d, k)[150], 0xFF);
  EXPECT_EQ(Fat(d, k)[11], 0xFF);
  EXPECT_EQ(Fat(d, k)[159], 0xC8);
  std::set<Place> tables = FatSectors(k);
  tables.insert(Place{k.sysC, k.sysH, 1});
  ExpectOnlyChanged(put, d, tables);
}

}  // namespace
