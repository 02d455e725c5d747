// Hu-BASIC disks (Sharp X1): sectors numbered from 0 across the heads,
// clusters of 16 of them, a FAT whose entry of cluster c is split into a
// low byte (c % 128 of its sector) and a high one (128 further on); 0x80 +
// k ends a chain with k + 1 sectors used, 0 and 0 is free. 32-byte
// directory entries with the size, load and execution addresses and date;
// subdirectories are chains of entries too. BIN and BAS files have an exact
// size (0 with a chain of one sector: empty); ASC files, and other BIN and
// BAS files of size 0, take every sector the FAT gives.
#include <algorithm>
#include <cstring>

#include "fs/Chain.h"
#include "fs/FileSystem.h"
#include "image/Format.h"

namespace fs {

namespace {

constexpr int kSector = 256;
constexpr int kSpc = 16;

struct Form {
  int spt;
  bool many;
  int fatFirst, fatSectors, dirFirst;  // linear sectors
  int clusters, reserved;
};

const Form kForms[] = {
    {16, false, 14, 1, 16, 80, 2},
    {16, true, 14, 2, 16, 160, 2},
    {26, true, 28, 2, 32, 250, 3},
};

int Bcd(unsigned v) { return static_cast<int>((v >> 4) * 10 + (v & 0x0F)); }

class HuBasic : public FileSystem {
 public:
  HuBasic(Sectors& sectors, const Form& form)
      : sectors_(sectors), form_(form) {}

  const char* Name() const override { return "hubasic"; }

  bool Load(bool forced, std::vector<Problem>& problems) {
    fat_.assign(static_cast<std::size_t>(form_.fatSectors) * kSector, 0);
    for (int k = 0; k < form_.fatSectors; ++k) {
      if (ReadLinear(form_.fatFirst + k, fat_.data() + k * kSector) ==
          Sectors::Got::kMissing) {
        problems.push_back(
            {"hubasicNoFat", "", {{"sector", form_.fatFirst + k}}});
        return false;
      }
    }
    // The system area is a chain of its own: 0 -> 1 -> end. On 2HD the
    // root directory's cluster 2 is ended on its own (0x01 0x8F 0x8F, as
    // Hu-BASIC disks are formatted) or chained on from 1.
    Chain system = ChainOf(0);
    bool sane = system.fault == nullptr && system.clusters.size() >= 2;
    for (int c = 0; c < form_.reserved; ++c) {
      bool in = std::find(system.clusters.begin(), system.clusters.end(), c) !=
                system.clusters.end();
      sane = sane && (in || LinkOf(c).kind == Link::kEnd);
    }
    for (int c : system.clusters) sane = sane && c < form_.reserved;
    if (!sane && !forced) {
      problems.push_back({"hubasicSystemChain", "", {}});
      return false;
    }
    // The listing, read once: it is the evidence, and what List gives.
    claims_ = Claims(form_.clusters);
    files_ = ListRoot(listed_);
    return forced || EntriesHold(listed_, "hubasicEntryInconsistent", problems);
  }

  // Linear sector 0: 0x01 when bootable, the label the IPL shows, the
  // size, addresses and first sector of a program in consecutive sectors.
  bool BootEntry(Boot& boot) override {
    unsigned char d[kSector];
    if (ReadLinear(0, d) == Sectors::Got::kMissing || d[0] != 0x01) {
      return false;
    }
    boot.label = Joined(Jis0201(d + 1, 13), "");
    boot.size = d[0x12] | d[0x13] << 8;
    boot.load = d[0x14] | d[0x15] << 8;
    boot.exec = d[0x16] | d[0x17] << 8;
    boot.sector = d[0x1E] | d[0x1F] << 8;
    return true;
  }

  std::vector<File> List(std::vector<Problem>& problems) override {
    problems.insert(problems.end(), listed_.begin(), listed_.end());
    return files_;
  }

  bool Extract(const File& file, Bytes& out,
               std::vector<Problem>& problems) override {
    out.clear();
    Chain chain = ChainOf(file.first);
    bool sound = chain.fault == nullptr;
    if (!sound) {
      problems.push_back({chain.fault, file.path, {{"cluster", chain.at}}});
    }
    long long want = file.size;
    for (std::size_t i = 0; i < chain.clusters.size(); ++i) {
      int c = chain.clusters[i];
      for (int k = 0; k < kSpc && static_cast<long long>(out.size()) < want;
           ++k) {
        unsigned char sector[kSector];
        int cylinder = 0, head = 0, r = 0;
        PlaceOfLinear(c * kSpc + k, cylinder, head, r);
        if (ReadFileSector(sectors_, cylinder, head, r, sector, kSector,
                           file.path, problems,
                           sound) == Sectors::Got::kMissing) {
          return false;
        }
        long long take = std::min<long long>(
            kSector, want - static_cast<long long>(out.size()));
        out.insert(out.end(), sector,
                   sector + static_cast<std::ptrdiff_t>(take));
      }
    }
    if (static_cast<long long>(out.size()) < want) {
      problems.push_back(
          {"chainShort",
           file.path,
           {{"bytes", static_cast<long long>(out.size())}, {"size", want}}});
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
    root.runs = {form_.dirFirst};
    root.run = 16;
    // The system area's clusters hold the root: a folder there comes back.
    std::vector<bool> taken(static_cast<std::size_t>(form_.clusters), false);
    for (int c = 0; c < form_.reserved; ++c) {
      taken[static_cast<std::size_t>(c)] = true;
    }
    std::vector<std::string> leftOut = WalkTree(
        root, kSector, 32, static_cast<std::size_t>(form_.clusters),
        [this, &problems](long s, const std::vector<std::string>& parts,
                          unsigned char* out) {
          // A sector not there reads as deleted entries: the rest of the
          // folder is still read.
          if (ReadLinear(static_cast<int>(s), out) == Sectors::Got::kMissing) {
            problems.push_back(
                {"directorySectorMissing", PathOf(parts), {{"sector", s}}});
          }
          return true;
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
    auto add = [this, &areas](int s, const char* what) {
      Area a{0, 0, 0, what};
      PlaceOfLinear(s, a.cylinder, a.head, a.r);
      areas.push_back(a);
    };
    for (int k = 0; k < form_.fatSectors; ++k) add(form_.fatFirst + k, "fat");
    for (int k = 0; k < 16; ++k) add(form_.dirFirst + k, "directory");
    return areas;
  }

  void PlaceOfLinear(int s, int& cylinder, int& head, int& r) const {
    int track = s / form_.spt;
    cylinder = track / 2;
    head = track % 2;
    r = s % form_.spt + 1;
  }

  Sectors::Got ReadLinear(int s, unsigned char* out) {
    int cylinder = 0, head = 0, r = 0;
    PlaceOfLinear(s, cylinder, head, r);
    return sectors_.Read(cylinder, head, r, out, kSector);
  }

  Link LinkOf(int c) const {
    int k = c / 128, j = c % 128;
    if (k >= form_.fatSectors) return Link{Link::kBad, 0};
    unsigned low = fat_[static_cast<std::size_t>(k * kSector + j)];
    unsigned high = fat_[static_cast<std::size_t>(k * kSector + 128 + j)];
    if (low >= 0x80 && low <= 0x8F) {
      return Link{Link::kEnd, static_cast<int>(low & 0x0F) + 1};
    }
    if (low == 0 && high == 0) return Link{Link::kFree, 0};
    if (low >= 0x80 || high >= 0x80) return Link{Link::kBad, 0};
    return Link{Link::kNext, static_cast<int>(high * 128 + low)};
  }

  Chain ChainOf(int first) const {
    return WalkChain(first, 0, form_.clusters,
                     [this](int c) { return LinkOf(c); });
  }

  // One entry of a folder: a file or folder listed, a folder to read next.
  Step Visit(const unsigned char* d, const std::vector<std::string>& parents,
             std::vector<bool>& taken, std::vector<File>& files,
             std::vector<Problem>& problems, Folder& sub) {
    if (d[0] == 0xFF) return Step::kEnd;
    if (d[0] == 0x00) return Step::kNext;
    File f;
    f.name = DotsEscaped(Joined(Jis0201(d + 1, 13), Jis0201(d + 14, 3)));
    f.parts = parents;
    f.parts.push_back(f.name);
    f.path = PathOf(f.parts);
    f.raw.assign(d + 1, d + 17);
    f.attributes = d[0];
    f.first = d[0x1E] | d[0x1F] << 7 | d[0x1D] << 14;
    f.folder = (d[0] & 0x80) != 0;
    f.type = f.folder             ? "dir"
             : (d[0] & 0x01) != 0 ? "bin"
             : (d[0] & 0x02) != 0 ? "bas"
                                  : "asc";
    f.load = d[0x14] | d[0x15] << 8;
    f.exec = d[0x16] | d[0x17] << 8;
    int month = d[0x19] >> 4;
    if (month >= 1 && month <= 12) {
      f.date = Format("%d-%02d-%02d %02d:%02d",
                      1900 + Bcd(d[0x18]) + (Bcd(d[0x18]) < 80 ? 100 : 0),
                      month, Bcd(d[0x1A]), Bcd(d[0x1B]), Bcd(d[0x1C]));
    }
    int size = d[0x12] | d[0x13] << 8;
    Chain chain = ChainOf(f.first);
    f.chain = claims_.Keep(chain.clusters);
    if (chain.fault != nullptr) {
      problems.push_back(
          {"entryInconsistent", f.path, {{"cluster", chain.at}}});
      problems.push_back({chain.fault, f.path, {{"cluster", chain.at}}});
    }
    long long all =
        chain.clusters.empty()
            ? 0
            : static_cast<long long>(chain.clusters.size() - 1) * kSpc *
                      kSector +
                  (chain.fault != nullptr ? kSpc : chain.lastSectors) * kSector;
    // BIN and BAS files are as long as their size; ASC files take every
    // sector (Hu-BASIC leaves their size 0). A BIN or BAS file of size 0
    // is empty when its chain is one cluster of one sector, the least a
    // file is given; a longer one is a program of 64 KiB whose size
    // wrapped, or the work of a writer that left the size out, and takes
    // every sector. A size the chain cannot hold is kept, and extraction
    // says how much it found.
    bool typed = !f.folder && (d[0] & 0x03) != 0;
    bool empty = typed && size == 0 && chain.fault == nullptr &&
                 chain.clusters.size() == 1 && chain.lastSectors == 1;
    bool exact = typed && (size > 0 || empty);
    f.size = f.folder ? 0 : exact ? size : all;
    files.push_back(f);
    if (!f.folder) return Step::kNext;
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
    sub.run = kSpc;
    for (int c : chain.clusters) {
      taken[static_cast<std::size_t>(c)] = true;
      sub.runs.push_back(c * kSpc);
    }
    return Step::kEnter;
  }

  Sectors& sectors_;
  std::vector<File> files_;
  std::vector<Problem> listed_;
  Claims claims_{0};
  Form form_;
  Bytes fat_;
};

}  // namespace

std::unique_ptr<FileSystem> OpenHuBasic(Sectors& sectors, bool forced,
                                        std::vector<Problem>& problems) {
  const Geometry& g = sectors.geometry();
  if (sectors.sectorBytes() != kSector || sectors.heads() != 2) {
    return nullptr;
  }
  for (const Form& f : kForms) {
    if (f.spt == g.sectorsPerTrack && f.many == (g.cylinders > 42)) {
      auto hu = std::make_unique<HuBasic>(sectors, f);
      if (!hu->Load(forced, problems)) return nullptr;
      return hu;
    }
  }
  return nullptr;
}

}  // namespace fs
