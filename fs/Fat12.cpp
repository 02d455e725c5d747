// FAT12 as D88 images carry it (PC-98 and FM TOWNS 1.2 MB disks of
// 1024-byte sectors, 640 KB and 720 KB 2DD, MSX-DOS, X68000's Human68k):
// the boot sector's parameters, or, where it has none, those the media
// descriptor (the FAT's first byte) stands for. Logical sectors run through
// the heads, then the cylinders. A file is as long as its size field says.
#include <algorithm>
#include <cstring>

#include "fs/Chain.h"
#include "fs/FileSystem.h"
#include "image/Format.h"

namespace fs {

namespace {

struct Params {
  int bytes = 0, spc = 0, reserved = 0, fats = 0, rootEntries = 0;
  long total = 0;
  int media = 0, spf = 0, spt = 0, heads = 0;
};

// Where there is no boot sector: the media descriptor's disk.
struct Known {
  int media, cylinders, heads, spt, bytes, spc, reserved, fats, spf, root;
};

const Known kKnown[] = {
    {0xFE, 77, 2, 8, 1024, 1, 1, 2, 2, 192},
    {0xFE, 40, 1, 8, 512, 1, 1, 2, 1, 64},
    {0xFC, 40, 1, 9, 512, 1, 1, 2, 2, 64},
    {0xFF, 40, 2, 8, 512, 2, 1, 2, 1, 112},
    {0xFD, 40, 2, 9, 512, 2, 1, 2, 2, 112},
    {0xFB, 80, 2, 8, 512, 2, 1, 2, 2, 112},
    {0xF9, 80, 2, 9, 512, 2, 1, 2, 3, 112},
    {0xF9, 80, 2, 15, 512, 1, 1, 2, 7, 224},
    {0xF0, 80, 2, 18, 512, 1, 1, 2, 9, 224},
    {0xF8, 80, 1, 9, 512, 2, 1, 2, 2, 112},
    {0xFA, 80, 1, 8, 512, 2, 1, 2, 1, 112},
};

int U16(const unsigned char* p) { return p[0] | p[1] << 8; }

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

class Fat12 : public FileSystem {
 public:
  Fat12(Sectors& sectors, const Params& p, bool human)
      : sectors_(sectors), p_(p), human_(human) {
    const Geometry& g = sectors.geometry();
    spt_ = g.sectorsPerTrack;
    heads_ = sectors.heads();
  }

  const char* Name() const override { return "fat12"; }

  bool Load(bool forced, std::vector<Problem>& problems) {
    fat_.assign(
        static_cast<std::size_t>(p_.spf) * static_cast<std::size_t>(p_.bytes),
        0);
    for (int k = 0; k < p_.spf; ++k) {
      if (ReadLogical(p_.reserved + k,
                      fat_.data() + static_cast<std::size_t>(k) *
                                        static_cast<std::size_t>(p_.bytes)) ==
          Sectors::Got::kMissing) {
        problems.push_back({"fat12NoFat", "", {{"sector", p_.reserved + k}}});
        return false;
      }
    }
    if (fat_[0] != p_.media || fat_[1] != 0xFF || fat_[2] != 0xFF) {
      problems.push_back(
          {"fat12FatStart", "", {{"media", p_.media}, {"byte0", fat_[0]}}});
      if (!forced) return false;
    }
    if (p_.fats > 1) {
      Bytes second(fat_.size());
      for (int k = 0; k < p_.spf; ++k) {
        ReadLogical(p_.reserved + p_.spf + k,
                    second.data() + static_cast<std::size_t>(k) *
                                        static_cast<std::size_t>(p_.bytes));
      }
      if (second != fat_) problems.push_back({"fatCopiesDiffer", "", {}});
    }
    rootFirst_ = p_.reserved + p_.fats * p_.spf;
    int rootSectors = (p_.rootEntries * 32 + p_.bytes - 1) / p_.bytes;
    dataFirst_ = rootFirst_ + rootSectors;
    long dataSectors = p_.total - dataFirst_;
    clusters_ =
        dataSectors > 0 ? static_cast<int>(dataSectors / p_.spc) + 2 : 2;
    int tableEntries = static_cast<int>(fat_.size() * 2 / 3);
    clusters_ = std::min(clusters_, tableEntries);
    if (clusters_ >= 4085 && !forced) return false;
    // The listing, read once: it is the evidence, and what List gives.
    claims_ = Claims(clusters_);
    files_ = ListRoot(listed_);
    return forced || EntriesHold(listed_, "fat12EntryInconsistent", problems);
  }

  std::vector<File> List(std::vector<Problem>& problems) override {
    problems.insert(problems.end(), listed_.begin(), listed_.end());
    return files_;
  }

  bool Extract(const File& file, Bytes& out,
               std::vector<Problem>& problems) override {
    out.clear();
    if (file.size == 0) return true;
    Chain chain = ChainOf(file.first);
    bool sound = chain.fault == nullptr;
    if (!sound) {
      problems.push_back({chain.fault, file.path, {{"cluster", chain.at}}});
    }
    Bytes sector(static_cast<std::size_t>(p_.bytes));
    for (int c : chain.clusters) {
      for (int k = 0;
           k < p_.spc && static_cast<long long>(out.size()) < file.size; ++k) {
        int cylinder = 0, head = 0, r = 0;
        PlaceOfLogical(dataFirst_ + static_cast<long>(c - 2) * p_.spc + k,
                       cylinder, head, r);
        if (ReadFileSector(sectors_, cylinder, head, r, sector.data(), p_.bytes,
                           file.path, problems,
                           sound) == Sectors::Got::kMissing) {
          return false;
        }
        long long take = std::min<long long>(
            p_.bytes, file.size - static_cast<long long>(out.size()));
        out.insert(out.end(), sector.begin(),
                   sector.begin() + static_cast<std::ptrdiff_t>(take));
      }
    }
    if (static_cast<long long>(out.size()) < file.size) {
      problems.push_back({"chainShort",
                          file.path,
                          {{"bytes", static_cast<long long>(out.size())},
                           {"size", file.size}}});
      sound = false;
    }
    return sound;
  }

 private:
  // Every file of the root directory and the folders under it, to any
  // depth: a folder is read once, and one whose chain runs into a cluster
  // a folder already read took is named and not read again.
  std::vector<File> ListRoot(std::vector<Problem>& problems) {
    std::vector<File> files;
    Folder root;
    int rootSectors = (p_.rootEntries * 32 + p_.bytes - 1) / p_.bytes;
    root.runs = {rootFirst_};
    root.run = rootSectors;
    std::vector<bool> taken(static_cast<std::size_t>(clusters_), false);
    std::vector<std::string> leftOut = WalkTree(
        root, p_.bytes, 32, static_cast<std::size_t>(clusters_),
        [this, &problems](long s, const std::vector<std::string>& parts,
                          unsigned char* out) {
          if (ReadLogical(s, out) != Sectors::Got::kMissing) return true;
          problems.push_back(
              {"directorySectorMissing", PathOf(parts), {{"sector", s}}});
          return false;
        },
        [this, &files, &problems, &taken](
            const unsigned char* d, const std::vector<std::string>& parents,
            Folder& sub) {
          return Visit(d, parents, taken, files, problems, sub);
        });
    if (!leftOut.empty()) {
      problems.push_back({"tooManyFolders", PathOf(leftOut), {}});
    }
    return files;
  }

  std::vector<Area> Layout() const override {
    std::vector<Area> areas;
    auto add = [this, &areas](long s, const char* what) {
      Area a{0, 0, 0, what};
      PlaceOfLogical(s, a.cylinder, a.head, a.r);
      areas.push_back(a);
    };
    add(0, "bootSector");
    for (long k = 0; k < static_cast<long>(p_.fats) * p_.spf; ++k) {
      add(p_.reserved + k, "fat");
    }
    int rootSectors = (p_.rootEntries * 32 + p_.bytes - 1) / p_.bytes;
    for (int k = 0; k < rootSectors; ++k) add(rootFirst_ + k, "directory");
    return areas;
  }

  void PlaceOfLogical(long s, int& cylinder, int& head, int& r) const {
    long perCylinder = static_cast<long>(spt_) * heads_;
    if (spt_ <= 0 || s < 0) {
      cylinder = head = r = -1;
      return;
    }
    cylinder = static_cast<int>(s / perCylinder);
    head = static_cast<int>((s / spt_) % heads_);
    r = static_cast<int>(s % spt_) + 1;
  }

  Sectors::Got ReadLogical(long s, unsigned char* out) {
    int cylinder = 0, head = 0, r = 0;
    PlaceOfLogical(s, cylinder, head, r);
    return sectors_.Read(cylinder, head, r, out, p_.bytes);
  }

  Link LinkOf(int c) const {
    std::size_t at = static_cast<std::size_t>(c) * 3 / 2;
    if (at + 1 >= fat_.size()) return Link{Link::kBad, 0};
    int v = U16(fat_.data() + at);
    v = (c & 1) != 0 ? v >> 4 : v & 0xFFF;
    if (v == 0) return Link{Link::kFree, 0};
    if (v == 0xFF7) return Link{Link::kReserved, 0};
    if (v >= 0xFF8) return Link{Link::kEnd, p_.spc};
    return Link{Link::kNext, v};
  }

  Chain ChainOf(int first) const {
    return WalkChain(first, 2, clusters_, [this](int c) { return LinkOf(c); });
  }

  // One entry of a folder: a file or folder listed, a folder to read next.
  Step Visit(const unsigned char* d, const std::vector<std::string>& parents,
             std::vector<bool>& taken, std::vector<File>& files,
             std::vector<Problem>& problems, Folder& sub) {
    if (d[0] == 0x00) return Step::kEnd;
    int attributes = d[11];
    if (d[0] == 0xE5 || attributes == 0x0F || (attributes & 0x08) != 0) {
      return Step::kNext;
    }
    unsigned char name[18];
    std::memcpy(name, d, 8);
    if (name[0] == 0x05) name[0] = 0xE5;
    int nameBytes = 8;
    if (human_) {
      // Human68k continues the name in bytes 12 to 21, zero-padded.
      std::memcpy(name + 8, d + 12, 10);
      nameBytes = 18;
      while (nameBytes > 8 && name[nameBytes - 1] == 0) --nameBytes;
    }
    bool folder = (attributes & 0x10) != 0;
    std::string joined =
        Joined(Cp932Text(name, nameBytes), Cp932Text(d + 8, 3));
    if (joined == "." || joined == "..") {
      // A folder's links to itself and to the one above it. The root has
      // none: such a folder there is named and left out; a file so named
      // is listed under its bytes' escapes, which no host takes for a
      // folder of the path.
      if (folder) {
        if (parents.empty()) {
          problems.push_back({"dotFolder", joined, {{"cluster", U16(d + 26)}}});
        }
        return Step::kNext;
      }
      joined = DotsEscaped(joined);
    }
    File f;
    f.name = joined;
    f.parts = parents;
    f.parts.push_back(f.name);
    f.path = PathOf(f.parts);
    f.raw.assign(d, d + 11);
    f.attributes = attributes;
    f.folder = folder;
    f.type = f.folder ? "dir" : "file";
    f.first = U16(d + 26);
    f.size = f.folder ? 0
                      : static_cast<long long>(d[28]) |
                            static_cast<long long>(d[29]) << 8 |
                            static_cast<long long>(d[30]) << 16 |
                            static_cast<long long>(d[31]) << 24;
    int date = U16(d + 24), time = U16(d + 22);
    if (date != 0) {
      f.date =
          Format("%d-%02d-%02d %02d:%02d", 1980 + (date >> 9), date >> 5 & 0x0F,
                 date & 0x1F, time >> 11, time >> 5 & 0x3F);
    }
    bool empty = !f.folder && f.size == 0;
    Chain chain;
    if (!empty) {
      chain = ChainOf(f.first);
      f.chain = claims_.Keep(chain.clusters);
      long long room =
          static_cast<long long>(chain.clusters.size()) * p_.spc * p_.bytes;
      if (chain.fault != nullptr || (!f.folder && room < f.size)) {
        problems.push_back(
            {"entryInconsistent", f.path, {{"cluster", chain.at}}});
        if (chain.fault != nullptr) {
          problems.push_back({chain.fault, f.path, {{"cluster", chain.at}}});
        }
      }
    }
    files.push_back(f);
    if (!folder) return Step::kNext;
    if (chain.fault != nullptr) {
      problems.push_back({"folderNotRead", f.path, {{"cluster", f.first}}});
      return Step::kNext;
    }
    for (int c : chain.clusters) {
      if (taken[static_cast<std::size_t>(c)]) {
        problems.push_back({"folderLoop", f.path, {{"cluster", c}}});
        return Step::kNext;
      }
    }
    sub.parts = f.parts;
    sub.run = p_.spc;
    for (int c : chain.clusters) {
      taken[static_cast<std::size_t>(c)] = true;
      sub.runs.push_back(dataFirst_ + static_cast<long>(c - 2) * p_.spc);
    }
    return Step::kEnter;
  }

  Sectors& sectors_;
  std::vector<File> files_;
  std::vector<Problem> listed_;
  Claims claims_{0};
  Params p_;
  bool human_;
  int spt_ = 0, heads_ = 1;
  Bytes fat_;
  int rootFirst_ = 0, dataFirst_ = 0, clusters_ = 0;
};

}  // namespace

std::unique_ptr<FileSystem> OpenFat12(Sectors& sectors, bool forced,
                                      std::vector<Problem>& problems) {
  const Geometry& g = sectors.geometry();
  int bytes = sectors.sectorBytes();
  if (bytes < 256 || g.sectorsPerTrack == 0) return nullptr;
  Bytes boot(static_cast<std::size_t>(bytes));
  if (sectors.Read(0, 0, g.firstSector, boot.data(), bytes) ==
      Sectors::Got::kMissing) {
    return nullptr;
  }
  Params p;
  p.bytes = U16(boot.data() + 11);
  p.spc = boot[13];
  p.reserved = U16(boot.data() + 14);
  p.fats = boot[16];
  p.rootEntries = U16(boot.data() + 17);
  p.total = U16(boot.data() + 19);
  if (p.total == 0) {
    p.total = static_cast<long>(boot[32] | boot[33] << 8 | boot[34] << 16) |
              static_cast<long>(boot[35]) << 24;
  }
  p.media = boot[21];
  p.spf = U16(boot.data() + 22);
  p.spt = U16(boot.data() + 24);
  p.heads = U16(boot.data() + 26);
  bool bpb = p.bytes == bytes && PowerOfTwo(p.spc) && p.spc <= 64 &&
             p.reserved >= 1 && p.reserved < 64 &&
             (p.fats == 1 || p.fats == 2) && p.rootEntries > 0 &&
             p.rootEntries <= 4096 && p.spf >= 1 && p.spf <= 12 &&
             p.media >= 0xF0 && p.total > 0;
  if (!bpb) {
    // The media descriptor of the first FAT sector, on the disk it names.
    Bytes fat(static_cast<std::size_t>(bytes));
    if (sectors.Read(0, 0, g.firstSector + 1, fat.data(), bytes) ==
        Sectors::Got::kMissing) {
      return nullptr;
    }
    const Known* known = nullptr;
    int heads = sectors.heads();
    for (const Known& k : kKnown) {
      if (k.media == fat[0] && k.bytes == bytes && k.spt == g.sectorsPerTrack &&
          k.heads == heads) {
        known = &k;
      }
    }
    if (known == nullptr) return nullptr;
    p = Params{known->bytes,
               known->spc,
               known->reserved,
               known->fats,
               known->root,
               static_cast<long>(known->cylinders) * known->heads * known->spt,
               known->media,
               known->spf,
               known->spt,
               known->heads};
  }
  bool human = boot[0] == 0x60;  // a 68000 branch: Human68k's boot sector
  auto fat = std::make_unique<Fat12>(sectors, p, human);
  if (!fat->Load(forced, problems)) return nullptr;
  return fat;
}

}  // namespace fs
