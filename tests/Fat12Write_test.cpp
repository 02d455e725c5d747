// FAT12 written in-process: the sector store, blank disks of each form, and
// files put, removed and folders made. The disks written are checked by
// independent readers where they are installed (mtools' mdir and mcopy,
// dosfstools' fsck.fat, MAME's imgtool d88_fat), and by d88fs's own reader;
// disks mtools formats and fills are written into, and every sector outside
// the FATs, the folder changed and the file's clusters must stay as it was.
#include "fs/Fat12Write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "formats/Formats.h"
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
namespace fat = fs::fat12;

// ----------------------------------------------------------------------
// Helpers: the disk as files, programs run on them.

Data Flat(const disk::Disk& d) {
  // The sectors in order: cylinder, head, then R ascending.
  Data out;
  for (const disk::Track& t : d.tracks) {
    std::vector<const disk::Sector*> s;
    for (const disk::Sector& x : t.sectors) s.push_back(&x);
    std::sort(s.begin(), s.end(),
              [](const disk::Sector* a, const disk::Sector* b) {
                return a->r < b->r;
              });
    for (const disk::Sector* x : s)
      out.insert(out.end(), x->data.begin(), x->data.end());
  }
  return out;
}

Data D88(const disk::Disk& d) {
  Data out;
  d88::AppendD88(d, out);
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = testing::TempDir() + "fat12w-XXXXXX";
    path_ = mkdtemp(&tmpl[0]) != nullptr ? tmpl : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void Save(const std::string& path, const Data& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
}

Data Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Data(std::istreambuf_iterator<char>(f),
              std::istreambuf_iterator<char>());
}

bool Have(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs cmd; its exit status, with its output (both streams) in text.
int Shell(const std::string& cmd, std::string* text = nullptr) {
  std::FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  int status = pclose(p);
  if (text != nullptr) *text = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The logical sector s of a disk whose boot sector gives spt and heads.
struct Logical {
  int spt, heads;
  const Data& Of(const disk::Disk& d, int s) const {
    int c = s / (spt * heads), h = s / spt % heads, r = s % spt + 1;
    for (const disk::Sector& x :
         d.tracks[static_cast<std::size_t>(c * 2 + h)].sectors) {
      if (x.r == r) return x.data;
    }
    static const Data none;
    return none;
  }
};

// The boot sector's numbers, read here on their own.
struct Bpb {
  int bytes, spc, reserved, fats, root, total, media, spf, spt, heads;
  explicit Bpb(const Data& b)
      : bytes(b[11] | b[12] << 8),
        spc(b[13]),
        reserved(b[14] | b[15] << 8),
        fats(b[16]),
        root(b[17] | b[18] << 8),
        total(b[19] | b[20] << 8),
        media(b[21]),
        spf(b[22] | b[23] << 8),
        spt(b[24] | b[25] << 8),
        heads(b[26] | b[27] << 8) {}
  int RootFirst() const { return reserved + fats * spf; }
  int DataFirst() const {
    return RootFirst() + (root * 32 + bytes - 1) / bytes;
  }
};

Bpb BpbOf(const disk::Disk& d) { return Bpb(d.tracks[0].sectors[0].data); }

// Every FAT copy is the same as the first.
void ExpectFatsEqual(const disk::Disk& d) {
  Bpb b = BpbOf(d);
  Logical at{b.spt, b.heads};
  for (int k = 1; k < b.fats; ++k) {
    for (int s = 0; s < b.spf; ++s) {
      EXPECT_EQ(at.Of(d, b.reserved + s), at.Of(d, b.reserved + k * b.spf + s))
          << "FAT copy " << k << " sector " << s;
    }
  }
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
    // (A forced reading is of a disk left broken on purpose.)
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

disk::Disk Blank(const char* form, const std::string& label = "") {
  disk::Disk d;
  fat::FormatOptions o;
  o.label = label;
  const fat::Form* f = fat::FindForm(form);
  EXPECT_NE(f, nullptr) << form;
  if (f != nullptr) {
    EXPECT_EQ(fat::Format(*f, o, d).code, fat::Code::kOk);
  }
  return d;
}

fat::Result PutFile(disk::Disk& d, const std::string& path, const Data& data,
                    bool replace = false) {
  Store store(d);
  fat::PutOptions o;
  o.replace = replace;
  o.time = fat::Stamp{2024, 3, 15, 13, 45, 30};
  fat::Result r = fat::Put(store, path, data, o);
  if (r.code == fat::Code::kOk) {
    store.Commit();
  } else {
    EXPECT_EQ(store.Pending(), 0u) << "a refusal held writes";
  }
  ExpectFatsEqual(d);
  return r;
}

fat::Result Mkdir(disk::Disk& d, const std::string& path) {
  Store store(d);
  fat::Result r =
      fat::MakeFolder(store, path, fat::Stamp{2024, 3, 15, 9, 0, 0}, {});
  if (r.code == fat::Code::kOk) store.Commit();
  ExpectFatsEqual(d);
  return r;
}

fat::Result Rm(disk::Disk& d, const std::string& path) {
  Store store(d);
  fat::Result r = fat::Remove(store, path, {});
  if (r.code == fat::Code::kOk) store.Commit();
  ExpectFatsEqual(d);
  return r;
}

// ----------------------------------------------------------------------
// The store.

disk::Disk SmallDisk() {
  disk::Disk d;
  for (int t = 0; t < 2; ++t) {
    disk::Track& tr = d.At(t);
    tr.present = true;
    for (int r = 1; r <= 3; ++r) {
      disk::Sector s;
      s.c = 0;
      s.h = static_cast<std::uint8_t>(t);
      s.r = static_cast<std::uint8_t>(r);
      s.n = 1;
      s.data.assign(256, static_cast<unsigned char>(t * 16 + r));
      tr.sectors.push_back(s);
    }
  }
  d.tracks[1].sectors[1].status = disk::kStatusDataCrc;  // C0 H1 R2
  d.tracks[1].sectors[2].deleted = true;                 // C0 H1 R3
  d.tracks[0].sectors[2].c = 5;  // C0 H0 R3 recorded with another C
  return d;
}

TEST(Fat12Store, ReadsWhatTheDiskHoldsAndNamesWhatItDoesNot) {
  disk::Disk d = SmallDisk();
  Store store(d);
  Data b(256, 0x77);
  EXPECT_EQ(store.Read(0, 0, 2, b.data(), 256), StoreCode::kOk);
  EXPECT_EQ(b, Data(256, 0x02));
  const struct {
    int c, h, r;
    std::size_t size;
    StoreCode code;
  } cases[] = {
      {0, 0, 4, 256, StoreCode::kNoSector},  // no R4
      {0, 0, 3, 256, StoreCode::kNoSector},  // its ID says C5
      {1, 0, 1, 256, StoreCode::kNoTrack},  {0, 2, 1, 256, StoreCode::kNoTrack},
      {-1, 0, 1, 256, StoreCode::kNoTrack}, {0, 0, 1, 512, StoreCode::kSize},
      {0, 0, 1, 255, StoreCode::kSize},     {0, 1, 2, 256, StoreCode::kMarked},
      {0, 1, 3, 256, StoreCode::kMarked},
  };
  for (const auto& k : cases) {
    Data out(k.size, 0x77);
    EXPECT_EQ(store.Read(k.c, k.h, k.r, out.data(), k.size), k.code)
        << k.c << " " << k.h << " " << k.r;
    Data in(k.size, 0x99);
    EXPECT_EQ(store.Write(k.c, k.h, k.r, in.data(), k.size), k.code);
    EXPECT_EQ(store.Writable(k.c, k.h, k.r, k.size), k.code);
    if (k.code != StoreCode::kMarked) {
      EXPECT_EQ(out, Data(k.size, 0));
    }
  }
  EXPECT_EQ(store.Pending(), 0u);
  // A write-protected disk is read, and written only by a store made to.
  d.writeProtected = true;
  Data in(256, 0x99);
  EXPECT_EQ(store.Read(0, 0, 2, b.data(), 256), StoreCode::kOk);
  EXPECT_EQ(store.Write(0, 0, 2, in.data(), 256), StoreCode::kProtected);
  EXPECT_EQ(store.Writable(0, 0, 2, 256), StoreCode::kProtected);
  EXPECT_EQ(store.Pending(), 0u);
  Store forced(d, true);
  EXPECT_EQ(forced.Write(0, 0, 2, in.data(), 256), StoreCode::kOk);
  d.writeProtected = false;
  // The marked sector still gives its bytes.
  EXPECT_EQ(store.Read(0, 1, 2, b.data(), 256), StoreCode::kMarked);
  EXPECT_EQ(b, Data(256, 0x12));
}

TEST(Fat12Store, WritesAreHeldUntilCommitAndReadBack) {
  disk::Disk d = SmallDisk();
  const disk::Disk before = d;
  Data in(256, 0xAB), out(256);
  {
    Store store(d);
    ASSERT_EQ(store.Write(0, 1, 1, in.data(), 256), StoreCode::kOk);
    EXPECT_EQ(store.Pending(), 1u);
    EXPECT_EQ(store.Read(0, 1, 1, out.data(), 256), StoreCode::kOk);
    EXPECT_EQ(out, in);
    EXPECT_TRUE(disk::SameSectors(d, before));
    store.Discard();
    EXPECT_EQ(store.Read(0, 1, 1, out.data(), 256), StoreCode::kOk);
    EXPECT_EQ(out, Data(256, 0x11));
  }
  EXPECT_TRUE(disk::SameSectors(d, before));
  Store store(d);
  ASSERT_EQ(store.Write(0, 1, 1, in.data(), 256), StoreCode::kOk);
  store.Commit();
  EXPECT_EQ(store.Pending(), 0u);
  EXPECT_EQ(d.tracks[1].sectors[0].data, in);
  d.tracks[1].sectors[0].data = before.tracks[1].sectors[0].data;
  EXPECT_TRUE(disk::SameSectors(d, before));  // nothing else changed
}

// ----------------------------------------------------------------------
// Blank disks.

struct FormCase {
  const char* form;
  int cylinders, spt, bytes, rate, d88media;
  int spc, fats, root, total, media, spf;
  const char* mtoolsSize;  // what mdir counts free, in bytes
};

const FormCase kForms[] = {
    {"2DD", 80, 8, 512, 250, 0x10, 2, 2, 112, 1280, 0xFB, 2, "649 216"},
    {"2DD720", 80, 9, 512, 250, 0x10, 2, 2, 112, 1440, 0xF9, 3, "730 112"},
    {"2HD", 77, 8, 1024, 500, 0x20, 1, 2, 192, 1232, 0xFE, 2, "1 250 304"},
    {"2HD144", 80, 18, 512, 500, 0x20, 1, 2, 224, 2880, 0xF0, 9, "1 457 664"},
};

TEST(Fat12Format, EveryFormHasItsParameters) {
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form, "my disk");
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
        EXPECT_EQ(disk::NominalSize(s.n), static_cast<std::size_t>(k.bytes));
        EXPECT_EQ(s.data.size(), static_cast<std::size_t>(k.bytes));
        EXPECT_FALSE(s.fm);
        EXPECT_EQ(s.rateKbps, k.rate);
      }
    }
    const Data& boot = d.tracks[0].sectors[0].data;
    EXPECT_EQ(boot[0], 0xEB);
    EXPECT_EQ(boot[2], 0x90);
    EXPECT_EQ(boot[510], 0x55);
    EXPECT_EQ(boot[511], 0xAA);
    Bpb b(boot);
    EXPECT_EQ(b.bytes, k.bytes);
    EXPECT_EQ(b.spc, k.spc);
    EXPECT_EQ(b.reserved, 1);
    EXPECT_EQ(b.fats, 2);
    EXPECT_EQ(b.root, k.root);
    EXPECT_EQ(b.total, k.total);
    EXPECT_EQ(b.total, k.cylinders * 2 * k.spt);
    EXPECT_EQ(b.media, k.media);
    EXPECT_EQ(b.spf, k.spf);
    EXPECT_EQ(b.spt, k.spt);
    EXPECT_EQ(b.heads, 2);
    EXPECT_EQ(0, std::memcmp(&boot[43], "MY DISK    ", 11));
    Logical at{k.spt, 2};
    for (int f = 0; f < 2; ++f) {
      const Data& fat = at.Of(d, 1 + f * k.spf);
      EXPECT_EQ(fat[0], k.media);
      EXPECT_EQ(fat[1], 0xFF);
      EXPECT_EQ(fat[2], 0xFF);
      EXPECT_EQ(fat[3], 0);
    }
    const Data& root = at.Of(d, b.RootFirst());
    EXPECT_EQ(0, std::memcmp(root.data(), "MY DISK    \x08", 12));
    Data image = D88(d);
    EXPECT_EQ(image[0x1B], k.d88media);
    EXPECT_EQ(0, std::memcmp(image.data(), "MY DISK", 8));
    Listed l = List(d);
    EXPECT_EQ(l.name, "fat12");
    EXPECT_TRUE(l.files.empty());
  }
  EXPECT_EQ(fat::FindForm("2dd720"), &fat::Forms()[1]);
  EXPECT_EQ(fat::FindForm("2D"), nullptr);
}

TEST(Fat12Format, LabelsFatCannotHoldAreRefused) {
  const fat::Form& f = fat::Forms()[0];
  const struct {
    const char* label;
    fat::Code code;
  } cases[] = {
      {"TWELVE BYTES", fat::Code::kNameTooLong},
      {"A.B", fat::Code::kBadName},
      {"caf\xC3\xA9", fat::Code::kBadName},  // no é in code page 932
      {" LEAD", fat::Code::kBadName},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", fat::Code::kOk},  // 日本語
  };
  for (const auto& k : cases) {
    disk::Disk d;
    fat::FormatOptions o;
    o.label = k.label;
    EXPECT_EQ(fat::Format(f, o, d).code, k.code) << k.label;
  }
}

// ----------------------------------------------------------------------
// Against the independent implementations.

// What mtools, fsck.fat and imgtool make of the disk: every file of
// expected read back the same by each. imgtool (0.251) is left out where
// it fails on disks mtools writes too: (a file in the last two clusters
// reads as "Corrupt file"; a full root directory is read on past its end).
void ExpectOthersRead(const disk::Disk& d,
                      const std::vector<std::pair<std::string, Data>>& expected,
                      bool imgtool = true) {
  TempDir dir;
  std::string flat = dir.File("flat.img"), d88 = dir.File("disk.d88");
  Save(flat, Flat(d));
  Save(d88, D88(d));
  std::string text;
  if (Have("mdir")) {
    EXPECT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + flat + "' ::", &text), 0)
        << text;
    for (const auto& [path, bytes] : expected) {
      std::string out = dir.File("m.out");
      std::remove(out.c_str());
      EXPECT_EQ(Shell("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + flat +
                          "' '::" + path + "' '" + out + "'",
                      &text),
                0)
          << path << ": " << text;
      EXPECT_EQ(Load(out), bytes) << "mcopy " << path;
    }
  }
  if (Have("fsck.fat")) {
    EXPECT_EQ(Shell("fsck.fat -n '" + flat + "'", &text), 0) << text;
    EXPECT_EQ(text.find("differ"), std::string::npos) << text;
    EXPECT_EQ(text.find("Free cluster summary wrong"), std::string::npos)
        << text;
  }
  // imgtool's FAT module reads 512-byte sectors only.
  if (imgtool && Have("imgtool") && BpbOf(d).bytes == 512) {
    EXPECT_EQ(Shell("imgtool dir d88_fat '" + d88 + "'", &text), 0) << text;
    for (const auto& [path, bytes] : expected) {
      std::string out = dir.File("i.out");
      std::remove(out.c_str());
      EXPECT_EQ(Shell("imgtool get d88_fat '" + d88 + "' '" + path + "' '" +
                          out + "'",
                      &text),
                0)
          << path << ": " << text;
      EXPECT_EQ(Load(out), bytes) << "imgtool get " << path;
    }
  }
  // And d88fs's own reader.
  Listed l = List(d);
  EXPECT_EQ(l.name, "fat12");
  for (const auto& [path, bytes] : expected) {
    const fs::File* f = l.Find(path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(l.bytes[static_cast<std::size_t>(f - l.files.data())], bytes)
        << path;
  }
}

TEST(Fat12Write, BlankDisksReadCleanByOthers) {
  if (!Have("mdir") && !Have("fsck.fat") && !Have("imgtool")) {
    GTEST_SKIP() << "none of mtools, dosfstools, mame-tools is installed";
  }
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form, "BLANK");
    ExpectOthersRead(d, {});
    if (Have("mdir")) {
      TempDir dir;
      Save(dir.File("f.img"), Flat(d));
      std::string text;
      Shell("MTOOLS_SKIP_CHECK=1 mdir -i '" + dir.File("f.img") + "' ::",
            &text);
      EXPECT_NE(text.find("Volume in drive : is BLANK"), std::string::npos)
          << text;
      EXPECT_NE(text.find(std::string(k.mtoolsSize) + " bytes free"),
                std::string::npos)
          << text;
    }
  }
}

TEST(Fat12Write, FilesAndFoldersPutReadByOthers) {
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    int cluster = k.spc * k.bytes;
    std::vector<std::pair<std::string, Data>> files = {
        {"README.TXT", Pattern(1000, 1)},
        {"EMPTY.DAT", {}},
        {"ONE.BIN", Pattern(static_cast<std::size_t>(cluster), 2)},
        {"BIG.BIN", Pattern(static_cast<std::size_t>(cluster) * 3 + 1, 3)},
        {"SUB/INNER.TXT", Pattern(700, 4)},
        {"SUB/DEEP/X.BIN", Pattern(5000, 5)},
        {"NOEXT", Pattern(10, 6)},
    };
    ASSERT_EQ(Mkdir(d, "SUB").code, fat::Code::kOk);
    ASSERT_EQ(Mkdir(d, "SUB/DEEP").code, fat::Code::kOk);
    for (const auto& [path, bytes] : files) {
      ASSERT_EQ(PutFile(d, path, bytes).code, fat::Code::kOk) << path;
    }
    ExpectOthersRead(d, files);
    Listed l = List(d);
    const fs::File* f = l.Find("README.TXT");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->date, "2024-03-15 13:45");
    EXPECT_EQ(f->attributes, 0x20);
    ASSERT_NE(l.Find("SUB/DEEP"), nullptr);
    EXPECT_TRUE(l.Find("SUB/DEEP")->folder);
    EXPECT_EQ(l.Find("BIG.BIN")->chain.size(), 4u);
    EXPECT_TRUE(l.problems.empty());
  }
}

// A folder's "." and ".." entries, and the end code of each chain.
TEST(Fat12Write, FolderEntriesAndEndCodes) {
  disk::Disk d = Blank("2HD");
  ASSERT_EQ(Mkdir(d, "A").code, fat::Code::kOk);
  ASSERT_EQ(Mkdir(d, "A/B").code, fat::Code::kOk);
  ASSERT_EQ(PutFile(d, "A/B/F.BIN", Pattern(2049, 9)).code, fat::Code::kOk);
  Bpb b = BpbOf(d);
  Logical at{b.spt, b.heads};
  // Clusters 2 (A), 3 (A/B), 4, 5, 6 (the file): lowest first.
  const Data& a = at.Of(d, b.DataFirst());
  const Data& ab = at.Of(d, b.DataFirst() + 1);
  EXPECT_EQ(0, std::memcmp(a.data(), ".          \x10", 12));
  EXPECT_EQ(a[26], 2);
  EXPECT_EQ(0, std::memcmp(a.data() + 32, "..         \x10", 12));
  EXPECT_EQ(a[32 + 26], 0);  // the parent is the root
  EXPECT_EQ(0, std::memcmp(a.data() + 64, "B          \x10", 12));
  EXPECT_EQ(ab[26], 3);
  EXPECT_EQ(ab[32 + 26], 2);
  EXPECT_EQ(0, std::memcmp(ab.data() + 64, "F       BIN\x20", 12));
  EXPECT_EQ(ab[64 + 26], 4);
  EXPECT_EQ(ab[64 + 28] | ab[64 + 29] << 8, 2049);
  const Data& fat = at.Of(d, 1);
  // Entries 2..6: FFF FFF 005 006 FFF, packed two to three bytes.
  const unsigned char want[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0x05, 0x60, 0x00, 0xFF, 0x0F};
  EXPECT_EQ(0, std::memcmp(fat.data(), want, sizeof want));
  EXPECT_EQ(fat[11], 0);
}

// ----------------------------------------------------------------------
// Disks mtools writes, written into without damage.

struct Sectors {
  std::set<int> s;
  void Run(int first, int count) {
    for (int k = 0; k < count; ++k) s.insert(first + k);
  }
  void Clusters(const Bpb& b, const std::vector<int>& chain) {
    for (int c : chain) Run(b.DataFirst() + (c - 2) * b.spc, b.spc);
  }
};

// Every logical sector of before and after is the same but those allowed.
void ExpectOnlyChanged(const disk::Disk& before, const disk::Disk& after,
                       const std::set<int>& allowed) {
  Bpb b = BpbOf(before);
  Logical at{b.spt, b.heads};
  int changed = 0;
  for (int s = 0; s < b.total; ++s) {
    if (allowed.count(s) != 0) continue;
    EXPECT_EQ(at.Of(before, s), at.Of(after, s)) << "sector " << s;
    changed += at.Of(before, s) != at.Of(after, s) ? 1 : 0;
  }
  EXPECT_EQ(changed, 0);
}

std::set<int> FatSectors(const Bpb& b) {
  Sectors s;
  s.Run(b.reserved, b.fats * b.spf);
  return s.s;
}

const struct MtoolsCase {
  const char* label;
  const char* mformat;
  std::size_t size;
} kMtools[] = {
    {"640k", "-t 80 -h 2 -s 8 -m 0xfb", 655360},
    {"720k", "-f 720", 737280},
    {"pc98", "-T 1232 -h 2 -s 8 -M 1024 -S 3 -m 0xfe -r 6 -c 1 -L 2", 1261568},
    {"1440k", "-f 1440", 1474560},
};

TEST(Fat12Write, IntoDisksMtoolsWrote) {
  if (!Have("mformat") || !Have("mcopy"))
    GTEST_SKIP() << "mtools is not installed";
  for (const MtoolsCase& k : kMtools) {
    SCOPED_TRACE(k.label);
    TempDir dir;
    std::string img = dir.File("m.img");
    Data one = Pattern(3000, 11), two = Pattern(40, 12),
         low = Pattern(1500, 13);
    Save(dir.File("ONE.BIN"), one);
    Save(dir.File("TWO.TXT"), two);
    Save(dir.File("lower.txt"), low);         // kept with a lowercase flag
    Save(dir.File("longfilename.txt"), low);  // kept with a long name
    std::string m = "MTOOLS_SKIP_CHECK=1 ";
    std::string text;
    ASSERT_EQ(
        Shell("truncate -s " + std::to_string(k.size) + " '" + img + "' && " +
                  m + "mformat -i '" + img + "' " + k.mformat + " :: && " + m +
                  "mmd -i '" + img + "' ::OLD && " + m + "mcopy -i '" + img +
                  "' '" + dir.File("ONE.BIN") + "' '" + dir.File("lower.txt") +
                  "' '" + dir.File("longfilename.txt") + "' :: && " + m +
                  "mcopy -i '" + img + "' '" + dir.File("TWO.TXT") + "' ::OLD",
              &text),
        0)
        << text;
    Data bytes = Load(img);
    formats::ReadResult read =
        formats::Find("flat")->read(bytes.data(), bytes.size());
    ASSERT_EQ(read.status.code, formats::Code::kOk);
    ASSERT_EQ(read.disks.size(), 1u);
    disk::Disk d = read.disks[0];
    ASSERT_EQ(Flat(d), bytes);
    Bpb b = BpbOf(d);

    // A file into the root: the FATs, the root's sectors, its clusters.
    disk::Disk before = d;
    Data fresh = Pattern(2500, 14);
    ASSERT_EQ(PutFile(d, "NEW.BIN", fresh).code, fat::Code::kOk);
    Listed l = List(d);
    ASSERT_NE(l.Find("NEW.BIN"), nullptr);
    Sectors allowed;
    allowed.s = FatSectors(b);
    allowed.Run(b.RootFirst(), b.DataFirst() - b.RootFirst());
    allowed.Clusters(b, l.Find("NEW.BIN")->chain);
    ExpectOnlyChanged(before, d, allowed.s);

    // Into the folder mtools made: the FATs, that folder, the file.
    before = d;
    Data inner = Pattern(1200, 15);
    ASSERT_EQ(PutFile(d, "OLD/IN.DAT", inner).code, fat::Code::kOk);
    l = List(d);
    Sectors folder;
    folder.s = FatSectors(b);
    folder.Clusters(b, l.Find("OLD")->chain);
    folder.Clusters(b, l.Find("OLD/IN.DAT")->chain);
    ExpectOnlyChanged(before, d, folder.s);

    // The file with a long name removed: its entry and its pieces.
    before = d;
    ASSERT_EQ(Rm(d, "LONGFI~1.TXT").code, fat::Code::kOk);
    Sectors root;
    root.s = FatSectors(b);
    root.Run(b.RootFirst(), b.DataFirst() - b.RootFirst());
    ExpectOnlyChanged(before, d, root.s);
    ASSERT_EQ(Mkdir(d, "OLD/NEWDIR").code, fat::Code::kOk);

    std::string out = dir.File("after.img");
    Save(out, Flat(d));
    ExpectOthersRead(d, {{"ONE.BIN", one},
                         {"OLD/TWO.TXT", two},
                         {"NEW.BIN", fresh},
                         {"OLD/IN.DAT", inner},
                         {"LOWER.TXT", low}});
    EXPECT_EQ(Shell(m + "mdir -i '" + out + "' ::", &text), 0);
    EXPECT_EQ(text.find("longfilename"), std::string::npos) << text;
    EXPECT_NE(text.find("lower    txt"), std::string::npos) << text;
    EXPECT_EQ(Shell(m + "mdir -i '" + out + "' ::OLD/NEWDIR", &text), 0)
        << text;
  }
}

// ----------------------------------------------------------------------
// Room, names, existing names, reuse.

TEST(Fat12Write, OneByteMoreThanFitsIsRefusedNamingTheRoom) {
  for (const FormCase& k : kForms) {
    SCOPED_TRACE(k.form);
    disk::Disk d = Blank(k.form);
    Bpb b = BpbOf(d);
    long long room = static_cast<long long>((b.total - b.DataFirst()) / b.spc) *
                     b.spc * b.bytes;
    const disk::Disk before = d;
    fat::Result r =
        PutFile(d, "FULL.BIN", Pattern(static_cast<std::size_t>(room) + 1, 1));
    EXPECT_EQ(r.code, fat::Code::kNoRoom);
    EXPECT_EQ(r.value, room);
    EXPECT_EQ(r.limit, room + 1);
    EXPECT_TRUE(disk::SameSectors(d, before));
    Data full = Pattern(static_cast<std::size_t>(room), 2);
    ASSERT_EQ(PutFile(d, "FULL.BIN", full).code, fat::Code::kOk);
    r = PutFile(d, "MORE.BIN", Data(1, 0));
    EXPECT_EQ(r.code, fat::Code::kNoRoom);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(PutFile(d, "ZERO.BIN", {}).code, fat::Code::kOk);  // no cluster
    EXPECT_EQ(Mkdir(d, "DIR").code, fat::Code::kNoRoom);
    ExpectOthersRead(d, {{"FULL.BIN", full}, {"ZERO.BIN", {}}}, false);
  }
}

TEST(Fat12Write, RootFullAndFoldersGrow) {
  disk::Disk d = Blank("2DD");
  for (int i = 0; i < 112; ++i) {
    ASSERT_EQ(PutFile(d, "F" + std::to_string(i), {}).code, fat::Code::kOk)
        << i;
  }
  fat::Result r = PutFile(d, "ONEMORE", {});
  EXPECT_EQ(r.code, fat::Code::kRootFull);
  EXPECT_EQ(r.value, 112);
  ASSERT_EQ(Rm(d, "F0").code, fat::Code::kOk);
  ASSERT_EQ(Mkdir(d, "SUB").code, fat::Code::kOk);  // into F0's entry
  EXPECT_EQ(PutFile(d, "ONEMORE", {}).code, fat::Code::kRootFull);
  ASSERT_EQ(PutFile(d, "SUB/IN", Pattern(10, 1)).code, fat::Code::kOk);
  ExpectOthersRead(d, {{"F1", {}}, {"F111", {}}, {"SUB/IN", Pattern(10, 1)}},
                   false);

  // A folder of one 1 KB cluster holds 32 entries: the 31st file makes it
  // grow by a cluster of zeros.
  disk::Disk e = Blank("2DD");
  ASSERT_EQ(Mkdir(e, "SUB").code, fat::Code::kOk);
  std::vector<std::pair<std::string, Data>> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back({"SUB/G" + std::to_string(i) + ".DAT",
                     Pattern(10, static_cast<unsigned>(i))});
    ASSERT_EQ(PutFile(e, files.back().first, files.back().second).code,
              fat::Code::kOk)
        << i;
  }
  Listed l = List(e);
  ASSERT_EQ(l.Find("SUB")->chain.size(), 2u);
  // The cluster added is zeros past its entries (".", "..", G0-G29 fill
  // the first; G30-G39 begin the second).
  Bpb b = BpbOf(e);
  Logical at{b.spt, b.heads};
  int second = b.DataFirst() + (l.Find("SUB")->chain[1] - 2) * b.spc;
  const Data& head = at.Of(e, second);
  EXPECT_EQ(0, std::memcmp(head.data() + 9 * 32, "G39     DAT", 11));
  EXPECT_TRUE(std::all_of(head.begin() + 10 * 32, head.end(),
                          [](unsigned char x) { return x == 0; }));
  EXPECT_EQ(at.Of(e, second + 1), Data(512, 0));
  ExpectOthersRead(e, files);
}

TEST(Fat12Write, NamesAsStoredOrRefused) {
  const struct {
    const char* name;
    fat::Code code;
    const char* stored;  // 11 bytes, when kOk
    long long value;     // the bytes, when too long
  } cases[] = {
      {"README.TXT", fat::Code::kOk, "README  TXT", 0},
      {"readme.txt", fat::Code::kOk, "README  TXT", 0},  // as DOS stores it
      {"A", fat::Code::kOk, "A          ", 0},
      {"12345678.ABC", fat::Code::kOk, "12345678ABC", 0},
      {"!#$%&'()-@^_`{}~.X", fat::Code::kNameTooLong, "", 16},
      {"{}~.X", fat::Code::kOk, "{}~     X  ", 0},
      {"123456789.TXT", fat::Code::kNameTooLong, "", 9},
      {"A.TEXT", fat::Code::kNameTooLong, "", 4},
      // 日本語.TXT, ｱｲｳ.TXT (half-width katakana), ヂャ (trail bytes 0x61 and
      // 0x83: not uppercased), 蕁 (lead byte 0xE5, stored as 0x05)
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT", fat::Code::kOk,
       "\x93\xFA\x96\x7B\x8C\xEA  TXT", 0},
      {"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3.TXT", fat::Code::kOk,
       "\xB1\xB2\xB3     TXT", 0},
      {"\xE3\x83\x82\xE3\x83\xA3", fat::Code::kOk, "\x83\x61\x83\x83       ",
       0},
      {"\xE8\x95\x81", fat::Code::kOk, "\x05\x40         ", 0},
      // 日本語です: 10 bytes
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99",
       fat::Code::kNameTooLong, "", 10},
      {"caf\xC3\xA9.TXT", fat::Code::kBadName, "", 0},  // é: no such character
      {"\xF0\x9F\x98\x80", fat::Code::kBadName, "", 0},  // an emoji
      {"\xFF.TXT", fat::Code::kBadName, "", 0},          // not UTF-8
      {"A B.TXT", fat::Code::kBadName, "", 0},
      {"A.B.C", fat::Code::kBadName, "", 0},
      {".PROFILE", fat::Code::kBadName, "", 0},
      {"NAME.", fat::Code::kBadName, "", 0},
      {"A+B", fat::Code::kBadName, "", 0},
      {"A*", fat::Code::kBadName, "", 0},
      {"A\\B", fat::Code::kBadName, "", 0},
      {"A\tB", fat::Code::kBadName, "", 0},
      {"", fat::Code::kBadName, "", 0},
      {".", fat::Code::kBadName, "", 0},
      {"..", fat::Code::kBadName, "", 0},
      {"con.txt", fat::Code::kBadName, "", 0},
      {"LPT1", fat::Code::kBadName, "", 0},
      {"CONS.TXT", fat::Code::kOk, "CONS    TXT", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    unsigned char out[11];
    fat::Result r = fat::EntryName(k.name, out);
    EXPECT_EQ(r.code, k.code);
    if (k.code == fat::Code::kOk) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 11), k.stored);
    } else {
      EXPECT_EQ(r.path, k.name);
    }
    if (k.code == fat::Code::kNameTooLong) {
      EXPECT_EQ(r.value, k.value);
    }
    // And through Put, which then writes nothing.
    disk::Disk d = Blank("2DD720");
    const disk::Disk before = d;
    r = PutFile(d, k.name, Pattern(10, 1));
    EXPECT_EQ(r.code, k.code);
    if (k.code != fat::Code::kOk) {
      EXPECT_TRUE(disk::SameSectors(d, before));
    }
  }
}

TEST(Fat12Write, PathsThroughFolders) {
  disk::Disk d = Blank("2DD720");
  ASSERT_EQ(PutFile(d, "FILE.TXT", Pattern(5, 1)).code, fat::Code::kOk);
  const disk::Disk before = d;
  fat::Result r = PutFile(d, "NODIR/X.TXT", Pattern(5, 1));
  EXPECT_EQ(r.code, fat::Code::kNotFound);
  EXPECT_EQ(r.path, "NODIR");
  r = PutFile(d, "FILE.TXT/X.TXT", Pattern(5, 1));
  EXPECT_EQ(r.code, fat::Code::kNotFolder);
  EXPECT_EQ(r.path, "FILE.TXT");
  EXPECT_EQ(PutFile(d, "/X.TXT", {}).code, fat::Code::kBadName);
  EXPECT_EQ(PutFile(d, "X.TXT/", {}).code, fat::Code::kBadName);
  EXPECT_EQ(Mkdir(d, "A/B").code, fat::Code::kNotFound);
  EXPECT_EQ(Rm(d, "GONE.TXT").code, fat::Code::kNotFound);
  EXPECT_TRUE(disk::SameSectors(d, before));
  ASSERT_EQ(Mkdir(d, "a").code, fat::Code::kOk);
  ASSERT_EQ(PutFile(d, "a/b.txt", Pattern(5, 2)).code, fat::Code::kOk);
  ExpectOthersRead(d, {{"A/B.TXT", Pattern(5, 2)}});
}

// What lies past a folder's end mark stays past it when the mark's entry
// is taken: the next entry becomes the mark.
TEST(Fat12Write, EntriesPastTheEndStayPastIt) {
  disk::Disk d = Blank("2DD720");
  ASSERT_EQ(PutFile(d, "GHOST.TXT", {}).code, fat::Code::kOk);
  ASSERT_EQ(PutFile(d, "GHOST2.TXT", {}).code, fat::Code::kOk);
  Bpb b = BpbOf(d);
  Data& root =
      d.tracks[0].sectors[static_cast<std::size_t>(b.RootFirst())].data;
  root[0] = 0x00;  // the end: GHOST2 lies past it
  ASSERT_EQ(PutFile(d, "NEW.TXT", Pattern(3, 1)).code, fat::Code::kOk);
  EXPECT_EQ(root[32], 0x00);
  Listed l = List(d);
  ASSERT_EQ(l.files.size(), 1u);
  EXPECT_EQ(l.files[0].path, "NEW.TXT");
  ExpectOthersRead(d, {{"NEW.TXT", Pattern(3, 1)}});
}

TEST(Fat12Write, ExistingNamesRefusedUnlessReplaced) {
  disk::Disk d = Blank("2DD");
  Data first = Pattern(5000, 1), second = Pattern(100, 2);
  ASSERT_EQ(PutFile(d, "SAVE.DAT", first).code, fat::Code::kOk);
  ASSERT_EQ(Mkdir(d, "DIR").code, fat::Code::kOk);
  std::vector<int> old = List(d).Find("SAVE.DAT")->chain;
  const disk::Disk before = d;
  fat::Result r = PutFile(d, "save.dat", second);
  EXPECT_EQ(r.code, fat::Code::kExists);
  EXPECT_EQ(r.path, "save.dat");
  EXPECT_EQ(PutFile(d, "DIR", second, true).code, fat::Code::kIsFolder);
  EXPECT_EQ(Mkdir(d, "DIR").code, fat::Code::kExists);
  EXPECT_EQ(Mkdir(d, "SAVE.DAT").code, fat::Code::kExists);
  EXPECT_TRUE(disk::SameSectors(d, before));
  ASSERT_EQ(PutFile(d, "SAVE.DAT", second, true).code, fat::Code::kOk);
  Listed l = List(d);
  EXPECT_EQ(l.files.size(), 2u);
  EXPECT_EQ(l.Find("SAVE.DAT")->chain, std::vector<int>{old[0]});
  ExpectOthersRead(d, {{"SAVE.DAT", second}});
  // A replacement as large as the room with the old file's clusters freed.
  Bpb b = BpbOf(d);
  long long room =
      static_cast<long long>((b.total - b.DataFirst()) / b.spc - 1) * b.spc *
      b.bytes;  // DIR holds one cluster
  EXPECT_EQ(
      PutFile(d, "SAVE.DAT", Pattern(static_cast<std::size_t>(room), 3), true)
          .code,
      fat::Code::kOk);
}

TEST(Fat12Write, RemoveFreesEveryCopyAndPutReusesTheSpace) {
  disk::Disk d = Blank("2DD720");
  ASSERT_EQ(PutFile(d, "A.BIN", Pattern(3000, 1)).code, fat::Code::kOk);
  ASSERT_EQ(PutFile(d, "B.BIN", Pattern(3000, 2)).code, fat::Code::kOk);
  std::vector<int> a = List(d).Find("A.BIN")->chain;
  ASSERT_EQ(a.size(), 3u);
  Bpb b = BpbOf(d);
  Logical at{b.spt, b.heads};
  const disk::Disk before = d;
  ASSERT_EQ(Rm(d, "a.bin").code, fat::Code::kOk);
  Sectors allowed;
  allowed.s = FatSectors(b);
  allowed.Run(b.RootFirst(), 1);
  ExpectOnlyChanged(before, d, allowed.s);
  EXPECT_EQ(at.Of(d, b.RootFirst())[0], 0xE5);
  for (int k = 0; k < b.fats; ++k) {
    const Data& fat = at.Of(d, b.reserved + k * b.spf);
    EXPECT_EQ(fat[3], 0);  // clusters 2, 3
    EXPECT_EQ(fat[4], 0);
    EXPECT_EQ(fat[5], 0);
    EXPECT_EQ(fat[6], 0);  // cluster 4, low byte
  }
  ASSERT_EQ(List(d).files.size(), 1u);
  Data c = Pattern(3000, 3);
  ASSERT_EQ(PutFile(d, "C.BIN", c).code, fat::Code::kOk);
  EXPECT_EQ(List(d).Find("C.BIN")->chain, a);
  EXPECT_EQ(at.Of(d, b.RootFirst())[0], 'C');  // the freed entry taken
  ExpectOthersRead(d, {{"B.BIN", Pattern(3000, 2)}, {"C.BIN", c}});
  // Folders: refused while they hold a file, removed when empty.
  ASSERT_EQ(Mkdir(d, "D").code, fat::Code::kOk);
  ASSERT_EQ(PutFile(d, "D/E", Pattern(1, 1)).code, fat::Code::kOk);
  EXPECT_EQ(Rm(d, "D").code, fat::Code::kIsFolder);
  ASSERT_EQ(Rm(d, "D/E").code, fat::Code::kOk);
  ASSERT_EQ(Rm(d, "D").code, fat::Code::kOk);
  ExpectOthersRead(d, {{"B.BIN", Pattern(3000, 2)}, {"C.BIN", c}});
  EXPECT_EQ(List(d).files.size(), 2u);
}

// ----------------------------------------------------------------------
// Broken volumes: refused unless forced.

TEST(Fat12Write, BrokenTablesRefusedUnlessForced) {
  enum Break { kCopies, kCross, kLoop, kOutside };
  const struct {
    const char* label;
    Break what;
    fat::Code code;
  } cases[] = {
      {"copies", kCopies, fat::Code::kFatsDiffer},
      {"crossed", kCross, fat::Code::kBrokenChain},
      {"loop", kLoop, fat::Code::kBrokenChain},
      {"outside", kOutside, fat::Code::kBrokenChain},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    disk::Disk d = Blank("2HD");
    ASSERT_EQ(PutFile(d, "A.BIN", Pattern(3000, 1)).code,
              fat::Code::kOk);  // 2, 3, 4
    ASSERT_EQ(PutFile(d, "B.BIN", Pattern(10, 2)).code, fat::Code::kOk);  // 5
    Bpb b = BpbOf(d);
    auto sector = [&](int s) -> Data& {
      int c = s / (b.spt * b.heads), h = s / b.spt % b.heads, r = s % b.spt;
      return d.tracks[static_cast<std::size_t>(c * 2 + h)]
          .sectors[static_cast<std::size_t>(r)]
          .data;
    };
    Data& root = sector(b.RootFirst());
    Data& fat1 = sector(1);
    switch (k.what) {
      case kCopies:
        sector(1 + b.spf)[100] = 0x12;
        break;
      case kCross:
        root[32 + 26] = 3;  // B starts inside A's chain
        break;
      case kLoop:
        fat1[4] = 0x20;  // cluster 3 -> 2 (low nibble of 4 kept)
        fat1[4] = static_cast<unsigned char>((fat1[4] & 0x0F) | 0x20);
        fat1[5] = 0x00;
        sector(1 + b.spf) = fat1;
        break;
      case kOutside:
        root[26] = 0xF0;
        root[27] = 0x0F;
        break;
    }
    const disk::Disk before = d;
    Store store(d);
    fat::PutOptions o;
    fat::Result r = fat::Put(store, "C.BIN", Pattern(10, 3), o);
    EXPECT_EQ(r.code, k.code);
    if (k.what == kCopies) {
      EXPECT_EQ(r.value, 1);
      EXPECT_EQ(r.limit, 100);
    } else {
      EXPECT_EQ(r.path, k.what == kCross ? "B.BIN" : "A.BIN");
    }
    EXPECT_EQ(store.Pending(), 0u);
    EXPECT_EQ(fat::Remove(store, "B.BIN", {}).code, k.code);
    EXPECT_EQ(fat::MakeFolder(store, "D", {}, {}).code, k.code);
    EXPECT_EQ(store.Pending(), 0u);
    EXPECT_TRUE(disk::SameSectors(d, before));
    o.force = true;
    ASSERT_EQ(fat::Put(store, "C.BIN", Pattern(10, 3), o).code, fat::Code::kOk);
    store.Commit();
    ExpectFatsEqual(d);
    // The new file takes none of the clusters the broken chains hold.
    Listed l = List(d, "fat12");
    ASSERT_NE(l.Find("C.BIN"), nullptr);
    EXPECT_EQ(l.Find("C.BIN")->chain, std::vector<int>{6});
  }
}

TEST(Fat12Write, MissingSectorsNamedAndNothingWritten) {
  disk::Disk d = Blank("2DD720");
  ASSERT_EQ(PutFile(d, "A.BIN", Pattern(10, 1)).code, fat::Code::kOk);
  Bpb b = BpbOf(d);
  // The second FAT copy's first sector gone (logical 4: C0 H0 R5).
  disk::Disk cut = d;
  cut.tracks[0].sectors.erase(cut.tracks[0].sectors.begin() + 4);
  Store store(cut);
  fat::Result r = fat::Put(store, "B.BIN", Pattern(10, 2), {});
  EXPECT_EQ(r.code, fat::Code::kSector);
  EXPECT_EQ(r.value, b.reserved + b.spf);
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kNoSector));
  // A data sector the file would take recorded with a CRC error: nothing
  // written at all.
  disk::Disk marked = d;
  int s = b.DataFirst() + 2;  // cluster 3, the next free
  marked
      .tracks[static_cast<std::size_t>(s / b.spt / b.heads * 2 +
                                       s / b.spt % b.heads)]
      .sectors[static_cast<std::size_t>(s % b.spt)]
      .status = disk::kStatusDataCrc;
  const disk::Disk before = marked;
  Store store2(marked);
  r = fat::Put(store2, "B.BIN", Pattern(10, 2), {});
  EXPECT_EQ(r.code, fat::Code::kSector);
  EXPECT_EQ(r.value, s);
  EXPECT_EQ(r.limit, static_cast<long long>(StoreCode::kMarked));
  EXPECT_EQ(store2.Pending(), 0u);
  // No boot sector parameters, or numbers the disk does not have: the
  // field at fault.
  const struct {
    int at;
    bool wide;  // a 16-bit field
    int value;
  } fields[] = {
      {11, true, 256}, {13, false, 3}, {14, true, 0},     {16, false, 0},
      {17, true, 0},   {19, true, 10}, {21, false, 0x12}, {22, true, 0},
      {22, true, 13},  {24, true, 8},  // 8 sectors a track on a disk of 9
      {24, true, 10},  {26, true, 1},  // one side of two
  };
  for (const auto& k : fields) {
    disk::Disk broken = d;
    Data& boot = broken.tracks[0].sectors[0].data;
    boot[static_cast<std::size_t>(k.at)] = static_cast<unsigned char>(k.value);
    if (k.wide) {
      boot[static_cast<std::size_t>(k.at + 1)] =
          static_cast<unsigned char>(k.value >> 8);
    }
    Store s3(broken);
    r = fat::Put(s3, "B.BIN", {}, {});
    EXPECT_EQ(r.code, fat::Code::kNoVolume) << k.at;
    EXPECT_EQ(r.value, k.at) << k.at;
  }
  disk::Disk none = d;
  none.tracks[0].sectors.erase(none.tracks[0].sectors.begin());
  Store s4(none);
  EXPECT_EQ(fat::Put(s4, "B.BIN", {}, {}).code, fat::Code::kNoVolume);
}

// A D88 image read, written into and written again: the same bytes but
// the sectors changed, header and all; a write-protected disk is refused
// unless the store is made to write into it.
TEST(Fat12Write, ThroughD88AndWriteProtection) {
  disk::Disk d = Blank("2HD144", "D88");
  ASSERT_EQ(PutFile(d, "A.BIN", Pattern(700, 1)).code, fat::Code::kOk);
  Data image = D88(d), locked = image;
  locked[0x1A] = 0x10;
  d88::DiskReadResult open = d88::ReadD88Disks(image.data(), image.size());
  d88::DiskReadResult shut = d88::ReadD88Disks(locked.data(), locked.size());
  ASSERT_EQ(open.disks.size(), 1u);
  ASSERT_EQ(shut.disks.size(), 1u);
  ASSERT_TRUE(shut.disks[0].writeProtected);
  disk::Disk& plain = open.disks[0];
  disk::Disk& held = shut.disks[0];
  const disk::Disk before = held;
  fat::PutOptions o;
  {
    Store store(held);
    EXPECT_EQ(fat::Put(store, "B.BIN", Pattern(3000, 2), o).code,
              fat::Code::kProtected);
    EXPECT_EQ(fat::MakeFolder(store, "DIR", {}, {}).code,
              fat::Code::kProtected);
    EXPECT_EQ(fat::Remove(store, "A.BIN", {}).code, fat::Code::kProtected);
    EXPECT_EQ(store.Pending(), 0u);
  }
  EXPECT_TRUE(disk::SameSectors(held, before));
  Store unlocked(held, true);
  ASSERT_EQ(fat::Put(unlocked, "B.BIN", Pattern(3000, 2), o).code,
            fat::Code::kOk);
  unlocked.Commit();
  Store store(plain);
  ASSERT_EQ(fat::Put(store, "B.BIN", Pattern(3000, 2), o).code, fat::Code::kOk);
  store.Commit();
  Data after = D88(held), written = D88(plain);
  ASSERT_EQ(after.size(), locked.size());
  EXPECT_EQ(after[0x1A], 0x10);
  after[0x1A] = 0;
  EXPECT_EQ(after, written);
  // Only the sectors of the FATs, the root and B's clusters differ from the
  // image read: every header and every other sector's bytes as they were.
  std::size_t differ = 0;
  for (std::size_t i = 0; i < image.size(); ++i)
    differ += image[i] != written[i];
  EXPECT_GT(differ, 0u);
  Bpb b = BpbOf(plain);
  Listed l = List(plain);
  Sectors allowed;
  allowed.s = FatSectors(b);
  allowed.Run(b.RootFirst(), b.DataFirst() - b.RootFirst());
  allowed.Clusters(b, l.Find("B.BIN")->chain);
  ExpectOnlyChanged(d, plain, allowed.s);
  ExpectOthersRead(plain,
                   {{"A.BIN", Pattern(700, 1)}, {"B.BIN", Pattern(3000, 2)}});
}

// Hostile tables: a disk with files and folders, its boot sector, FATs and
// directories damaged at random, then written into, forced and not. Nothing
// may read or write out of bounds (the sanitizer runs see to it), a refusal
// holds no write, and whatever is written leaves the FAT copies equal.
TEST(Fat12Write, DamagedVolumesNeverBreakTheWriter) {
  disk::Disk base = Blank("2DD");
  ASSERT_EQ(Mkdir(base, "DIR").code, fat::Code::kOk);
  ASSERT_EQ(Mkdir(base, "DIR/SUB").code, fat::Code::kOk);
  ASSERT_EQ(PutFile(base, "A.BIN", Pattern(3000, 1)).code, fat::Code::kOk);
  ASSERT_EQ(PutFile(base, "DIR/B.BIN", Pattern(5000, 2)).code, fat::Code::kOk);
  ASSERT_EQ(PutFile(base, "DIR/SUB/C", Pattern(100, 3)).code, fat::Code::kOk);
  Bpb b = BpbOf(base);
  // Logical sectors 0 .. the data area's first clusters (the folders).
  const int span = b.DataFirst() + 4 * b.spc;
  unsigned x = 12345;
  auto next = [&x]() {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  int written = 0;
  for (int round = 0; round < 300; ++round) {
    disk::Disk d = base;
    int flips = 1 + static_cast<int>(next() % 8);
    for (int k = 0; k < flips; ++k) {
      int s = static_cast<int>(next() % static_cast<unsigned>(span));
      Data& data = d.tracks[static_cast<std::size_t>(s / b.spt / b.heads * 2 +
                                                     s / b.spt % b.heads)]
                       .sectors[static_cast<std::size_t>(s % b.spt)]
                       .data;
      data[next() % data.size()] = static_cast<unsigned char>(next());
    }
    for (bool force : {false, true}) {
      fat::PutOptions o;
      o.force = force;
      o.replace = true;
      for (int op = 0; op < 6; ++op) {
        Store store(d);
        fat::Result r;
        switch (op) {
          case 0:
            r = fat::Put(store, "DIR/SUB/NEW", Pattern(2000, 4), o);
            break;
          case 1:
            r = fat::Put(store, "A.BIN", Pattern(100, 5), o);
            break;
          case 2:
            r = fat::Remove(store, "DIR/B.BIN", o);
            break;
          case 3:
            r = fat::Remove(store, "DIR/SUB", o);
            break;
          case 4:
            r = fat::MakeFolder(store, "DIR/SUB/X", {}, o);
            break;
          default:
            r = fat::Put(store, "Z", {}, o);
            break;
        }
        if (r.code != fat::Code::kOk) {
          EXPECT_EQ(store.Pending(), 0u) << round << " " << op;
          continue;
        }
        store.Commit();
        ++written;
        if (BpbOf(d).fats == 2 && BpbOf(d).spf == b.spf &&
            BpbOf(d).reserved == b.reserved) {
          ExpectFatsEqual(d);
        }
      }
    }
  }
  EXPECT_GT(written, 0);

  // A folder whose first cluster the FAT calls free: even forced, nothing
  // is written into a folder that cannot be followed.
  disk::Disk d = base;
  Logical at{b.spt, b.heads};
  for (int k = 0; k < b.fats; ++k) {
    Data& fat =
        d.tracks[0].sectors[static_cast<std::size_t>(1 + k * b.spf)].data;
    fat[3] = 0;  // cluster 2 (DIR), low byte
    fat[4] = static_cast<unsigned char>(fat[4] & 0xF0);
  }
  ASSERT_EQ(at.Of(d, b.DataFirst())[0], '.');
  for (bool force : {false, true}) {
    Store store(d);
    fat::PutOptions o;
    o.force = force;
    fat::Result r = fat::Put(store, "DIR/NEW", Pattern(10, 1), o);
    EXPECT_EQ(r.code, fat::Code::kBrokenChain);
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(store.Pending(), 0u);
  }
}

TEST(Fat12Write, DatesAsDosKeepsThem) {
  const struct {
    fat::Stamp in;
    unsigned time, date;
  } cases[] = {
      {{2024, 3, 15, 13, 45, 31},
       13 << 11 | 45 << 5 | 15,
       44 << 9 | 3 << 5 | 15},
      {{1980, 1, 1, 0, 0, 0}, 0, 1 << 5 | 1},
      {{1970, 6, 1, 12, 0, 0}, 0, 1 << 5 | 1},
      {{2107, 12, 31, 23, 59, 59},
       23 << 11 | 59 << 5 | 29,
       127 << 9 | 12 << 5 | 31},
      {{2200, 1, 1, 0, 0, 0}, 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},
  };
  for (const auto& k : cases) {
    std::uint16_t t, dt;
    fat::StampFields(k.in, t, dt);
    EXPECT_EQ(t, k.time) << k.in.year;
    EXPECT_EQ(dt, k.date) << k.in.year;
  }
  disk::Disk d = Blank("2DD");
  Store store(d);
  fat::PutOptions o;
  o.time = {1999, 12, 31, 23, 58, 0};
  o.attributes = 0x21;  // read-only, archive
  ASSERT_EQ(fat::Put(store, "OLD.TXT", Pattern(3, 1), o).code, fat::Code::kOk);
  store.Commit();
  Listed l = List(d);
  EXPECT_EQ(l.Find("OLD.TXT")->date, "1999-12-31 23:58");
  EXPECT_EQ(l.Find("OLD.TXT")->attributes, 0x21);
}

}  // namespace
