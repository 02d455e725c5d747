// F-BASIC written in-process: blank disks of each form, and files put and
// removed. The disks written are read back by d88fs's own reader from the
// D88 image they make, and their tables are checked byte by byte against
// the layout as F-BASIC lays it out; every sector outside the FAT, the
// directory sector changed and the file's sectors must stay as it was.
#include "fs/FBasicWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
namespace fb = fs::fbasic;

Data D88(const disk::Disk& d) {
  Data out;
  d88::AppendD88(d, out);
  return out;
}

// d88fs's reader on the disk, as the tool opens it.
struct Listed {
  std::string name;
  std::vector<fs::File> files;
  std::vector<Data> bytes;
  std::vector<fs::Problem> problems;
  const fs::File* Find(const std::string& path,
                       Data* bytes_out = nullptr) const {
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (files[k].path == path) {
        if (bytes_out != nullptr) *bytes_out = bytes[k];
        return &files[k];
      }
    }
    return nullptr;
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

disk::Disk Blank(const char* form) {
  disk::Disk d;
  const fb::Form* f = fb::FindForm(form);
  EXPECT_NE(f, nullptr) << form;
  if (f != nullptr) {
    EXPECT_EQ(fb::Format(*f, d).code, fb::Code::kOk);
  }
  return d;
}

Data& SectorOf(disk::Disk& d, int c, int h, int r) {
  for (disk::Sector& s :
       d.tracks[static_cast<std::size_t>(c * 2 + h)].sectors) {
    if (s.r == r) return s.data;
  }
  static Data none;
  return none;
}

Data& Fat(disk::Disk& d) { return SectorOf(d, 1, 0, 1); }

// Directory entry e (0-231) of the disk.
unsigned char* DirEntry(disk::Disk& d, int e) {
  int k = e / 8;
  int h = k < 13 ? 0 : 1, r = k < 13 ? 4 + k : k - 12;
  return &SectorOf(d, 1, h, r)[static_cast<std::size_t>(e % 8) * 32];
}

// Sector k of group g, laid out here on its own: groups from C2 H0 R1.
Data& GroupSector(disk::Disk& d, int spg, int g, int k) {
  int s = g * spg + k;
  return SectorOf(d, 2 + s / 32, s / 16 % 2, s % 16 + 1);
}

fb::Result PutFile(disk::Disk& d, const std::string& name, const Data& data,
                   fb::PutOptions o = {}) {
  Store store(d);
  fb::Result r = fb::Put(store, name, data, o);
  if (r.code == fb::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u) << "a refusal held writes";
  }
  return r;
}

fb::Result Rm(disk::Disk& d, const std::string& name, bool force = false) {
  Store store(d);
  fb::Options o;
  o.force = force;
  fb::Result r = fb::Remove(store, name, o);
  if (r.code == fb::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u) << "a refusal held writes";
  }
  return r;
}

// ----------------------------------------------------------------------
// Blank disks.

TEST(FBasicFormat, EachFormReadsBackAsFBasicWithNoFile) {
  const struct {
    const char* name;
    int cylinders, spg, groups;
    unsigned char media;
    char id;
  } cases[] = {{"2D", 40, 8, 152, 0x00, 'S'}, {"2DD", 80, 16, 156, 0x10, 'E'}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    disk::Disk d = Blank(k.name);
    ASSERT_EQ(d.tracks.size(), static_cast<std::size_t>(k.cylinders) * 2);
    for (const disk::Track& t : d.tracks) {
      ASSERT_TRUE(t.present);
      ASSERT_EQ(t.sectors.size(), 16u);
      for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(t.sectors[i].r, i + 1);
        EXPECT_EQ(t.sectors[i].n, 1);
        EXPECT_FALSE(t.sectors[i].fm);
        EXPECT_EQ(t.sectors[i].data.size(), 256u);
      }
    }
    Data image = D88(d);
    EXPECT_EQ(image[0x1B], k.media);
    EXPECT_EQ(image[0x1A], 0x00);  // not write-protected

    Data id = SectorOf(d, 0, 0, 3);
    Data wantId(256, 0x00);
    wantId[0] = static_cast<unsigned char>(k.id);
    wantId[1] = wantId[2] = ' ';
    EXPECT_EQ(id, wantId);
    Data fat(256, 0xFF);
    fat[0] = 0x00;
    EXPECT_EQ(Fat(d), fat);
    for (int r = 2; r <= 16; ++r)
      EXPECT_EQ(SectorOf(d, 1, 0, r), Data(256, 0xFF));
    for (int r = 1; r <= 16; ++r)
      EXPECT_EQ(SectorOf(d, 1, 1, r), Data(256, 0xFF));
    // Every other sector as a physical format leaves it.
    for (int c = 0; c < k.cylinders; ++c) {
      for (int h = 0; h < 2; ++h) {
        for (int r = 1; r <= 16; ++r) {
          if (c == 1 || (c == 0 && h == 0 && r == 3)) continue;
          ASSERT_EQ(SectorOf(d, c, h, r), Data(256, 0xE5)) << c << h << r;
        }
      }
    }

    Listed l = List(d);
    EXPECT_EQ(l.name, "fbasic");
    EXPECT_TRUE(l.files.empty());
    EXPECT_TRUE(l.problems.empty());

    // The whole disk is room: every group, one byte more refused.
    long long room = static_cast<long long>(k.groups) * k.spg * 256;
    EXPECT_EQ(
        PutFile(d, "ALL", Pattern(static_cast<std::size_t>(room), 1)).code,
        fb::Code::kOk);
    EXPECT_EQ(List(d).files.size(), 1u);
  }
  EXPECT_EQ(fb::FindForm("2dd"), &fb::Forms()[1]);
  EXPECT_EQ(fb::FindForm("2HD"), nullptr);
  EXPECT_EQ(fb::FindForm("2D "), nullptr);
}

// ----------------------------------------------------------------------
// Files at the edges of their sizes.

TEST(FBasicPut, SizesAtTheEdgesComeBackByteExact) {
  for (const char* form : {"2D", "2DD"}) {
    SCOPED_TRACE(form);
    disk::Disk blank = Blank(form);
    const fb::Form& f = *fb::FindForm(form);
    const long long group = f.spg * 256LL;
    const long long full = group * f.groups;
    const long long sizes[] = {0,          1,         255,   256,
                               257,        group - 1, group, group + 1,
                               full - 256, full - 1,  full};
    for (long long size : sizes) {
      SCOPED_TRACE(size);
      disk::Disk d = blank;
      Data data = Pattern(static_cast<std::size_t>(size), 7);
      fb::PutOptions o;
      o.type = fb::Type::kData;
      ASSERT_EQ(PutFile(d, "EDGE", data, o).code, fb::Code::kOk);
      Listed l = List(d);
      ASSERT_EQ(l.files.size(), 1u);
      Data back;
      const fs::File* file = l.Find("EDGE", &back);
      ASSERT_NE(file, nullptr);
      long long sectors = std::max(1LL, (size + 255) / 256);
      long long groups = (sectors + f.spg - 1) / f.spg;
      EXPECT_EQ(file->size, sectors * 256);
      ASSERT_EQ(back.size(), static_cast<std::size_t>(sectors * 256));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
      EXPECT_TRUE(std::all_of(back.begin() + static_cast<long>(size),
                              back.end(),
                              [](unsigned char b) { return b == 0x00; }));
      // The chain: the lowest groups in order, the last 0xC0 + k, k + 1
      // sectors of it used; the others still free.
      ASSERT_EQ(file->chain.size(), static_cast<std::size_t>(groups));
      const Data& fat = Fat(d);
      for (long long g = 0; g < f.groups; ++g) {
        unsigned want = g + 1 < groups ? static_cast<unsigned>(g + 1)
                        : g + 1 == groups
                            ? 0xC0u + static_cast<unsigned>(
                                          sectors - 1 - (groups - 1) * f.spg)
                            : 0xFFu;
        ASSERT_EQ(fat[static_cast<std::size_t>(5 + g)], want) << "group " << g;
      }
      EXPECT_EQ(fat[0], 0x00);
      EXPECT_EQ(std::count(fat.begin() + 5 + f.groups, fat.end(), 0xFF),
                256 - 5 - f.groups);
      // The last group's sectors past the file's stay as formatted.
      for (long long k = sectors - (groups - 1) * f.spg; k < f.spg; ++k) {
        EXPECT_EQ(GroupSector(d, f.spg, static_cast<int>(groups - 1),
                              static_cast<int>(k)),
                  Data(256, 0xE5));
      }
    }
    // One byte more than fits: refused, naming the room, nothing written.
    disk::Disk d = blank;
    fb::Result r = PutFile(d, "EDGE", Data(static_cast<std::size_t>(full + 1)));
    EXPECT_EQ(r.code, fb::Code::kNoRoom);
    EXPECT_EQ(r.value, full);
    EXPECT_EQ(r.limit, full + 1);
    EXPECT_TRUE(disk::SameSectors(d, blank));
    // With a file on it, the room is what is left.
    ASSERT_EQ(PutFile(d, "ONE", Data(1)).code, fb::Code::kOk);
    r = PutFile(d, "TWO", Data(static_cast<std::size_t>(full - group + 1)));
    EXPECT_EQ(r.code, fb::Code::kNoRoom);
    EXPECT_EQ(r.value, full - group);
    EXPECT_EQ(
        PutFile(d, "TWO", Data(static_cast<std::size_t>(full - group))).code,
        fb::Code::kOk);
  }
}

TEST(FBasicPut, TypesAndModesAreTheEntrysBytes) {
  const struct {
    fb::Type type;
    fb::Mode mode;
    unsigned char b11, b12, b13, fill;
    const char* listed;
  } cases[] = {
      {fb::Type::kBasic, fb::Mode::kBinary, 0, 0x00, 0x00, 0x00,
       "basic/binary"},
      {fb::Type::kBasic, fb::Mode::kAscii, 0, 0xFF, 0x00, 0x1A, "basic/ascii"},
      {fb::Type::kData, fb::Mode::kAscii, 1, 0xFF, 0x00, 0x1A, "data/ascii"},
      {fb::Type::kData, fb::Mode::kRandom, 1, 0xFF, 0xFF, 0x00, "data/ascii"},
      {fb::Type::kMachine, fb::Mode::kBinary, 2, 0x00, 0x00, 0x00,
       "machine/binary"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.listed);
    disk::Disk d = Blank("2D");
    ASSERT_EQ(PutFile(d, "X", Data(10, 0x41)).code, fb::Code::kOk);
    // The entry taken was a file's, deleted: every byte of it made afresh.
    std::memset(DirEntry(d, 1), 0x77, 32);
    DirEntry(d, 1)[0] = 0x00;
    fb::PutOptions o;
    o.type = k.type;
    o.mode = k.mode;
    Data text = {'1', '0', ' ', 'E', 'N', 'D', 0x0D, 0x0A};
    ASSERT_EQ(PutFile(d, "PROG", text, o).code, fb::Code::kOk);
    const unsigned char* e = DirEntry(d, 1);
    unsigned char want[32];
    std::memcpy(want, "PROG    ", 8);
    std::memset(want + 8, 0x00, 8);
    std::memset(want + 16, 0xFF, 16);
    want[11] = k.b11;
    want[12] = k.b12;
    want[13] = k.b13;
    want[14] = 1;  // group 0 is X's
    EXPECT_EQ(Data(e, e + 32), Data(want, want + 32));
    EXPECT_EQ(DirEntry(d, 2)[0], 0xFF);  // the directory still ends
    Listed l = List(d);
    Data back;
    const fs::File* f = l.Find("PROG", &back);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, k.listed);
    Data want_back = text;
    want_back.resize(256, k.fill);
    EXPECT_EQ(back, want_back);
  }
}

TEST(FBasicPut, MachineFilesCarryTheirAddresses) {
  disk::Disk d = Blank("2D");
  Data body = Pattern(3000, 3);
  fb::PutOptions o;
  o.type = fb::Type::kMachine;
  o.addresses = true;
  o.load = 0x1234;
  o.exec = 0xFEDC;
  ASSERT_EQ(PutFile(d, "GAME", body, o).code, fb::Code::kOk);
  // Stored as given: the bytes of a file F-BASIC saved, its header kept.
  Data saved;
  ASSERT_EQ(fb::MachineFile(Data(5, 0x11), 0x6000, 0x6002, saved).code,
            fb::Code::kOk);
  const Data savedWant = {0x00, 0x00, 0x05, 0x60, 0x00, 0x11, 0x11, 0x11,
                          0x11, 0x11, 0xFF, 0x00, 0x00, 0x60, 0x02};
  EXPECT_EQ(saved, savedWant);
  fb::PutOptions asGiven;
  asGiven.type = fb::Type::kMachine;
  ASSERT_EQ(PutFile(d, "SAVED", saved, asGiven).code, fb::Code::kOk);
  ASSERT_EQ(PutFile(d, "EDGE", Data(0xFFFF, 0x22), o).code, fb::Code::kOk);

  Listed l = List(d);
  Data back;
  const fs::File* f = l.Find("GAME", &back);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->load, 0x1234);
  EXPECT_EQ(f->exec, 0xFEDC);
  Data want = {0x00, 3000 >> 8, 3000 & 0xFF, 0x12, 0x34};
  want.insert(want.end(), body.begin(), body.end());
  for (int b : {0xFF, 0x00, 0x00, 0xFE, 0xDC}) {
    want.push_back(static_cast<unsigned char>(b));
  }
  ASSERT_GE(back.size(), want.size());
  EXPECT_EQ(Data(back.begin(), back.begin() + static_cast<long>(want.size())),
            want);
  EXPECT_EQ(back.size(), 12u * 256);  // 3010 bytes in 12 sectors
  f = l.Find("SAVED", &back);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->load, 0x6000);
  EXPECT_EQ(f->exec, 0x6002);
  EXPECT_EQ(Data(back.begin(), back.begin() + 15), saved);
  f = l.Find("EDGE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->exec, 0xFEDC);

  // A body too long for the header's length, an address past 16 bits.
  fb::Result r = PutFile(d, "BIG", Data(0x10000), o);
  EXPECT_EQ(r.code, fb::Code::kTooLong);
  EXPECT_EQ(r.value, 0x10000);
  EXPECT_EQ(r.limit, 0xFFFF);
  for (long bad : {-1L, 0x10000L}) {
    fb::PutOptions b = o;
    b.load = bad;
    EXPECT_EQ(PutFile(d, "BAD", Data(4), b).code, fb::Code::kBadAddress);
    b = o;
    b.exec = bad;
    r = PutFile(d, "BAD", Data(4), b);
    EXPECT_EQ(r.code, fb::Code::kBadAddress);
    EXPECT_EQ(r.value, bad);
  }
}

// ----------------------------------------------------------------------
// Names.

TEST(FBasicNames, StoredInJisX0201OrRefused) {
  const struct {
    const char* utf8;
    fb::Code code;
    const char* stored;  // 8 bytes when kOk
    long long value;
  } cases[] = {
      {"A", fb::Code::kOk, "A       ", 0},
      {"abc.BAS", fb::Code::kOk, "abc.BAS ", 0},
      {"12345678", fb::Code::kOk, "12345678", 0},
      {"A B", fb::Code::kOk, "A B     ", 0},
      {"\xEF\xBD\xB1\xEF\xBE\x9F", fb::Code::kOk, "\xB1\xDF      ", 0},  // ｱﾟ
      {"\xC2\xA5"
       "100",
       fb::Code::kOk,
       "\x5C"
       "100    ",
       0},                                                // ¥100
      {"\xE2\x80\xBE", fb::Code::kOk, "\x7E       ", 0},  // ‾
      {"123456789", fb::Code::kNameTooLong, nullptr, 9},
      {"\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF"
       "\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1",
       fb::Code::kNameTooLong, nullptr, 9},
      {"", fb::Code::kBadName, nullptr, 0},
      {" A", fb::Code::kBadName, nullptr, 0},
      {"A ", fb::Code::kBadName, nullptr, 0},
      {"A:B", fb::Code::kBadName, nullptr, 0},
      {"A\"B", fb::Code::kBadName, nullptr, 0},
      {"A(B", fb::Code::kBadName, nullptr, 0},
      {"A)B", fb::Code::kBadName, nullptr, 0},
      {"A\\B", fb::Code::kBadName, nullptr, 0},
      {"A~B", fb::Code::kBadName, nullptr, 0},
      {"A\tB", fb::Code::kBadName, nullptr, 0},
      {"A\x7F", fb::Code::kBadName, nullptr, 0},
      {"\xE6\xBC\xA2", fb::Code::kBadName, nullptr, 0},  // 漢
      {"\xE3\x81\x82", fb::Code::kBadName, nullptr, 0},  // あ (full width)
      {"\xC3\xA9", fb::Code::kBadName, nullptr, 0},      // é
      {"A\xC3", fb::Code::kBadName, nullptr, 0},         // cut short
      {"\xC0\xAF", fb::Code::kBadName, nullptr, 0},      // overlong /
      {"\xED\xA0\x80", fb::Code::kBadName, nullptr, 0},  // a surrogate
      {"\xEF\xBD\xA0", fb::Code::kBadName, nullptr, 0},  // U+FF60
      {"\xEF\xBE\xA0", fb::Code::kBadName, nullptr, 0},  // U+FFA0
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.utf8);
    unsigned char out[8] = {};
    fb::Result r = fb::EntryName(k.utf8, out);
    EXPECT_EQ(r.code, k.code);
    disk::Disk d = Blank("2D");
    const disk::Disk before = d;
    fb::Result put = PutFile(d, k.utf8, Data(3, 0x33));
    EXPECT_EQ(put.code, k.code);
    if (k.code == fb::Code::kOk) {
      EXPECT_EQ(Data(out, out + 8), Data(k.stored, k.stored + 8));
      EXPECT_EQ(Data(DirEntry(d, 0), DirEntry(d, 0) + 8),
                Data(k.stored, k.stored + 8));
      Listed l = List(d);
      ASSERT_EQ(l.files.size(), 1u);
      EXPECT_EQ(l.files[0].name, k.utf8);  // comes back as given
    } else {
      EXPECT_EQ(put.path, k.utf8);
      EXPECT_EQ(put.value, k.value);
      if (k.code == fb::Code::kNameTooLong) {
        EXPECT_EQ(put.limit, 8);
      }
      EXPECT_TRUE(disk::SameSectors(d, before));
      EXPECT_EQ(Rm(d, k.utf8).code, k.code);
    }
  }
}

TEST(FBasicPut, AnExistingNameIsRefusedUnlessReplaced) {
  disk::Disk d = Blank("2D");
  ASSERT_EQ(PutFile(d, "SAVE", Data(5000, 0x01)).code, fb::Code::kOk);
  ASSERT_EQ(PutFile(d, "OTHER", Data(10, 0x02)).code, fb::Code::kOk);
  const disk::Disk before = d;
  fb::Result r = PutFile(d, "SAVE", Data(10, 0x03));
  EXPECT_EQ(r.code, fb::Code::kExists);
  EXPECT_EQ(r.path, "SAVE");
  EXPECT_TRUE(disk::SameSectors(d, before));
  // Names differ in their case.
  EXPECT_EQ(PutFile(d, "save", Data(10, 0x04)).code, fb::Code::kOk);
  d = before;
  // Replaced: the same entry, the old groups the new file's to take, the
  // rest freed; the room counted with the old file's own.
  const long long full = 152LL * 2048;
  fb::PutOptions o;
  o.replace = true;
  r = PutFile(d, "SAVE", Data(static_cast<std::size_t>(full - 2048 + 1)), o);
  EXPECT_EQ(r.code, fb::Code::kNoRoom);
  EXPECT_EQ(r.value, full - 2048);
  ASSERT_EQ(PutFile(d, "SAVE", Data(300, 0x05), o).code, fb::Code::kOk);
  EXPECT_EQ(DirEntry(d, 0)[14], 0);
  EXPECT_EQ(Fat(d)[5 + 0], 0xC1);
  EXPECT_EQ(Fat(d)[5 + 1], 0xFF);
  EXPECT_EQ(Fat(d)[5 + 2], 0xFF);
  EXPECT_EQ(Fat(d)[5 + 3], 0xC0);  // OTHER's
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 2u);
  Data back;
  ASSERT_NE(l.Find("SAVE", &back), nullptr);
  Data want(300, 0x05);
  want.resize(512, 0x00);
  EXPECT_EQ(back, want);
}

// ----------------------------------------------------------------------
// Removed files.

TEST(FBasicRemove, FreesTheGroupsAndTheSpaceIsReused) {
  disk::Disk d = Blank("2D");
  ASSERT_EQ(PutFile(d, "A", Data(100, 0x0A)).code, fb::Code::kOk);
  ASSERT_EQ(PutFile(d, "B", Data(5000, 0x0B)).code, fb::Code::kOk);  // 1-3
  ASSERT_EQ(PutFile(d, "C", Data(100, 0x0C)).code, fb::Code::kOk);   // 4
  const long long left = (152LL - 5) * 2048;
  EXPECT_EQ(PutFile(d, "D", Data(static_cast<std::size_t>(left + 1))).code,
            fb::Code::kNoRoom);
  Data entry(DirEntry(d, 1), DirEntry(d, 1) + 32);
  ASSERT_EQ(Rm(d, "B").code, fb::Code::kOk);
  // The entry's first byte 0x00, the rest as it was; its groups free.
  Data wantEntry = entry;
  wantEntry[0] = 0x00;
  EXPECT_EQ(Data(DirEntry(d, 1), DirEntry(d, 1) + 32), wantEntry);
  for (int g = 1; g <= 3; ++g)
    EXPECT_EQ(Fat(d)[static_cast<std::size_t>(5 + g)], 0xFF);
  EXPECT_EQ(Fat(d)[5 + 0], 0xC0);
  EXPECT_EQ(Fat(d)[5 + 4], 0xC0);
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 2u);
  EXPECT_EQ(l.Find("B"), nullptr);
  EXPECT_EQ(Rm(d, "B").code, fb::Code::kNotFound);

  // The room is B's again, its entry the next one's, its groups lowest.
  EXPECT_EQ(
      PutFile(d, "D", Data(static_cast<std::size_t>(left + 3 * 2048 + 1))).code,
      fb::Code::kNoRoom);
  Data big = Pattern(static_cast<std::size_t>(left + 3 * 2048), 5);
  ASSERT_EQ(PutFile(d, "D", big).code, fb::Code::kOk);
  EXPECT_EQ(DirEntry(d, 1)[0], 'D');
  EXPECT_EQ(DirEntry(d, 1)[14], 1);
  EXPECT_EQ(DirEntry(d, 3)[0], 0xFF);
  const Data& fat = Fat(d);
  EXPECT_EQ(fat[5 + 1], 2);
  EXPECT_EQ(fat[5 + 2], 3);
  EXPECT_EQ(fat[5 + 3], 5);  // past C's group 4
  EXPECT_EQ(fat[5 + 151], 0xC7);
  l = List(d);
  Data back;
  ASSERT_NE(l.Find("D", &back), nullptr);
  EXPECT_EQ(back, big);
  ASSERT_NE(l.Find("C", &back), nullptr);
  EXPECT_EQ(back[99], 0x0C);
  // Everything removed, the disk is as blank as formatted but for the
  // entries' bytes after their first.
  for (const char* n : {"A", "C", "D"}) ASSERT_EQ(Rm(d, n).code, fb::Code::kOk);
  Data blankFat(256, 0xFF);
  blankFat[0] = 0x00;
  EXPECT_EQ(Fat(d), blankFat);
  EXPECT_TRUE(List(d).files.empty());
}

TEST(FBasicPut, OnlyTheTablesAndTheFilesSectorsChange) {
  disk::Disk d = Blank("2DD");
  // Every sector outside the system track holds its own bytes.
  unsigned seed = 100;
  for (disk::Track& t : d.tracks) {
    for (disk::Sector& s : t.sectors) {
      if (s.c != 1 && !(s.c == 0 && s.h == 0 && s.r == 3)) {
        s.data = Pattern(256, seed++);
      }
    }
  }
  for (int k = 0; k < 9; ++k) {
    ASSERT_EQ(PutFile(d, "F" + std::to_string(k), Data(4096, 0x40)).code,
              fb::Code::kOk);
  }
  ASSERT_EQ(Rm(d, "F3").code, fb::Code::kOk);
  // A directory sector the change does not need, damaged: still written.
  d.tracks[3].sectors[15].status = disk::kStatusDataCrc;  // C1 H1 R16
  const disk::Disk before = d;
  // 5000 bytes: 20 sectors, group 3 (F3's) whole and 4 sectors of group 9.
  Data data = Pattern(5000, 9);
  {
    Store store(d);
    ASSERT_EQ(fb::Put(store, "NEW", data, {}).code, fb::Code::kOk);
    EXPECT_EQ(store.Pending(), 22u);  // the FAT, a directory sector, 20
    store.Commit();
  }
  std::set<std::tuple<int, int, int>> changed;
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    for (std::size_t i = 0; i < d.tracks[t].sectors.size(); ++i) {
      const disk::Sector& s = d.tracks[t].sectors[i];
      if (s.data != before.tracks[t].sectors[i].data)
        changed.insert({s.c, s.h, s.r});
    }
  }
  std::set<std::tuple<int, int, int>> want = {{1, 0, 1}, {1, 0, 4}};
  for (int k = 0; k < 20; ++k) {
    int g = k < 16 ? 3 : 9, s = g * 16 + k % 16;
    want.insert({2 + s / 32, s / 16 % 2, s % 16 + 1});
  }
  EXPECT_EQ(changed, want);
  Data back;
  Listed l = List(d);
  ASSERT_NE(l.Find("NEW", &back), nullptr);
  EXPECT_EQ(Data(back.begin(), back.begin() + 5000), data);
  EXPECT_EQ(l.files.size(), 9u);

  // The ninth entry's is the directory's second sector.
  const disk::Disk before2 = d;
  ASSERT_EQ(Rm(d, "F8").code, fb::Code::kOk);
  changed.clear();
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    for (std::size_t i = 0; i < d.tracks[t].sectors.size(); ++i) {
      const disk::Sector& s = d.tracks[t].sectors[i];
      if (s.data != before2.tracks[t].sectors[i].data)
        changed.insert({s.c, s.h, s.r});
    }
  }
  EXPECT_EQ(changed,
            (std::set<std::tuple<int, int, int>>{{1, 0, 1}, {1, 0, 5}}));
}

// ----------------------------------------------------------------------
// Disks not written into.

// Two files whose chains meet in group 2.
disk::Disk Crossed() {
  disk::Disk d = Blank("2D");
  EXPECT_EQ(PutFile(d, "A", Data(3 * 2048, 0xAA)).code, fb::Code::kOk);  // 0-2
  EXPECT_EQ(PutFile(d, "B", Data(2 * 2048, 0xBB)).code, fb::Code::kOk);  // 3-4
  Fat(d)[5 + 3] = 2;  // B: 3 -> 2 (A's last)
  return d;
}

TEST(FBasicBroken, CrossedChainsAndBadTablesAreRefusedUnlessForced) {
  const struct {
    const char* what;
    void (*spoil)(disk::Disk&);
    fb::Code code;
    long long value;
    const char* path;
  } cases[] = {
      {"crossed", [](disk::Disk&) {}, fb::Code::kBrokenChain, 2, "B"},
      {"loop",
       [](disk::Disk& d) {
         Fat(d)[5 + 4] = 3;
         Fat(d)[5 + 3] = 4;
       },
       fb::Code::kBrokenChain, 3, "B"},
      {"into a free group", [](disk::Disk& d) { Fat(d)[5 + 3] = 5; },
       fb::Code::kBrokenChain, 5, "B"},
      {"past the groups", [](disk::Disk& d) { Fat(d)[5 + 3] = 152; },
       fb::Code::kBrokenChain, 3, "B"},
      {"an end past the group", [](disk::Disk& d) { Fat(d)[5 + 3] = 0xC8; },
       fb::Code::kBrokenChain, 3, "B"},
      {"reserved", [](disk::Disk& d) { Fat(d)[5 + 3] = 0xFE; },
       fb::Code::kBrokenChain, 3, "B"},
      {"not F-BASIC's ID", [](disk::Disk& d) { SectorOf(d, 0, 0, 3)[0] = 'E'; },
       fb::Code::kNoVolume, 0, ""},
      {"FAT header", [](disk::Disk& d) { Fat(d)[1] = 0x00; },
       fb::Code::kNoVolume, 1, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    disk::Disk d = Crossed();
    if (std::strcmp(k.what, "crossed") != 0) Fat(d)[5 + 3] = 4;  // mended
    k.spoil(d);
    const disk::Disk before = d;
    fb::Result r = PutFile(d, "NEW", Data(10));
    EXPECT_EQ(r.code, k.code);
    EXPECT_EQ(r.value, k.value);
    EXPECT_EQ(r.path, k.path);
    EXPECT_EQ(Rm(d, "A").code, k.code);
    EXPECT_TRUE(disk::SameSectors(d, before));
    // Forced, the groups any chain reaches are never given.
    fb::PutOptions o;
    o.force = true;
    ASSERT_EQ(PutFile(d, "NEW", Data(10), o).code, fb::Code::kOk);
    // (Group 5 is the one B's chain runs into when it runs into a free
    // one.)
    unsigned char first = DirEntry(d, 2)[14];
    EXPECT_EQ(first, k.value == 5 ? 6 : 5) << "a broken chain's group given";
  }
  // Forced rm of a file whose chain another reaches frees only its own.
  disk::Disk d = Crossed();
  ASSERT_EQ(Rm(d, "B", true).code, fb::Code::kOk);
  EXPECT_EQ(Fat(d)[5 + 3], 0xFF);
  EXPECT_EQ(Fat(d)[5 + 2], 0xC7);  // A's still
  EXPECT_EQ(Fat(d)[5 + 4], 0xC7);  // no chain reached it: left as it was
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 1u);
  EXPECT_EQ(l.files[0].chain, (std::vector<int>{0, 1, 2}));
  // So does a forced replace: B's chain freed but where A's reaches.
  d = Crossed();
  fb::PutOptions o;
  o.force = true;
  o.replace = true;
  ASSERT_EQ(PutFile(d, "B", Data(10, 0x0B), o).code, fb::Code::kOk);
  EXPECT_EQ(DirEntry(d, 1)[14], 3);
  EXPECT_EQ(Fat(d)[5 + 3], 0xC0);
  EXPECT_EQ(Fat(d)[5 + 2], 0xC7);
  l = List(d);
  ASSERT_EQ(l.files.size(), 2u);
  EXPECT_EQ(l.Find("A")->chain, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(l.Find("B")->chain, (std::vector<int>{3}));
}

TEST(FBasicBroken, WriteProtectedDamagedSectorsAndAFullDirectory) {
  disk::Disk d = Blank("2D");
  d.writeProtected = true;
  {
    Store store(d);
    EXPECT_EQ(fb::Put(store, "A", Data(1), {}).code, fb::Code::kProtected);
    EXPECT_EQ(store.Pending(), 0u);
    Store unprotected(d, true);
    EXPECT_EQ(fb::Put(unprotected, "A", Data(1), {}).code, fb::Code::kOk);
  }
  d.writeProtected = false;
  // A sector the file would take recorded with a CRC error: nothing held.
  d.tracks[4].sectors[1].status = disk::kStatusDataCrc;  // C2 H0 R2
  const disk::Disk before = d;
  fb::Result r = PutFile(d, "B", Data(300));
  EXPECT_EQ(r.code, fb::Code::kSector);
  EXPECT_EQ(r.value, 2 * 32 + 1);
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kMarked));
  EXPECT_TRUE(disk::SameSectors(d, before));
  EXPECT_EQ(PutFile(d, "B", Data(256)).code, fb::Code::kOk);  // R1 only
  // The FAT so recorded: read as it stands, but never written.
  d.tracks[2].sectors[0].status = disk::kStatusDataCrc;  // C1 H0 R1
  const disk::Disk marked = d;
  r = PutFile(d, "C", Data(1));
  EXPECT_EQ(r.code, fb::Code::kSector);
  EXPECT_EQ(r.value, 1 * 32);
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kMarked));
  EXPECT_EQ(Rm(d, "B").code, fb::Code::kSector);
  EXPECT_TRUE(disk::SameSectors(d, marked));

  // Every entry live (forced: they all share group 0).
  disk::Disk full = Blank("2D");
  ASSERT_EQ(PutFile(full, "A", Data(1)).code, fb::Code::kOk);
  for (int e = 1; e < 232; ++e) {
    std::memcpy(DirEntry(full, e), DirEntry(full, 0), 32);
    DirEntry(full, e)[1] = static_cast<unsigned char>('0' + e % 10);
    DirEntry(full, e)[2] = static_cast<unsigned char>('0' + e / 10 % 10);
    DirEntry(full, e)[3] = static_cast<unsigned char>('0' + e / 100);
  }
  fb::PutOptions o;
  o.force = true;
  r = PutFile(full, "NEW", Data(1), o);
  EXPECT_EQ(r.code, fb::Code::kDirectoryFull);
  EXPECT_EQ(r.value, 232);
  ASSERT_EQ(Rm(full, "A   ", true).code, fb::Code::kBadName);
  ASSERT_EQ(Rm(full, "A", true).code, fb::Code::kOk);
  EXPECT_EQ(Fat(full)[5], 0xC0) << "a group others reach freed";
  ASSERT_EQ(PutFile(full, "NEW", Data(1), o).code, fb::Code::kOk);
  EXPECT_EQ(DirEntry(full, 0)[0], 'N');
  EXPECT_EQ(DirEntry(full, 0)[14], 1);
}

TEST(FBasicPut, WhatLayPastTheDirectorysEndStaysPastIt) {
  disk::Disk d = Blank("2D");
  // Entry 0 ends the directory; entry 1 and the next sector's first hold
  // the remains of files F-BASIC no longer lists.
  std::memcpy(DirEntry(d, 1), "GHOST   ", 8);
  DirEntry(d, 1)[14] = 0;
  for (int e = 2; e < 8; ++e) DirEntry(d, e)[0] = 0xFF;
  std::memcpy(DirEntry(d, 8), "GHOST2  ", 8);
  ASSERT_EQ(PutFile(d, "NEW", Data(10)).code, fb::Code::kOk);
  EXPECT_EQ(DirEntry(d, 1)[0], 0xFF);
  EXPECT_EQ(DirEntry(d, 1)[1], 'H');
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 1u);
  EXPECT_EQ(l.files[0].name, "NEW");
  // Seven entries on, the end moves into the next sector.
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(PutFile(d, "N" + std::to_string(k), Data(10)).code,
              fb::Code::kOk);
  }
  EXPECT_EQ(DirEntry(d, 8)[0], 'G');
  ASSERT_EQ(PutFile(d, "LAST", Data(10)).code, fb::Code::kOk);
  EXPECT_EQ(DirEntry(d, 8)[0], 0xFF);
  EXPECT_EQ(List(d).files.size(), 8u);
}

}  // namespace
