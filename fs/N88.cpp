// N88-BASIC and N66-BASIC disks (PC-8801, PC-9801, PC-6001): a system
// track holding the directory, the ID sector and three copies of a FAT of
// one byte a cluster. 0xC0 + n ends a chain with n sectors used in its last
// cluster, 0xFE reserves, 0xFF is free. Files record no byte length: every
// sector the FAT gives a file is its.
#include <cstring>

#include "fs/Chain.h"
#include "fs/FileSystem.h"

namespace fs {

namespace {

constexpr int kSector = 256;

struct Form {
  const char* name;
  int heads, spt;
  bool many;  // more than 42 cylinders
  int systemCylinder, systemHead;
  int dirLast, idSector, fatFirst;  // sector numbers on the system track
  int spc;                          // sectors a cluster
  int clusters;                     // 0: two a cylinder
  bool halfTracks;                  // two clusters a track
};

const Form kForms[] = {
    {"2D", 2, 16, false, 18, 1, 12, 13, 14, 8, 160, true},
    {"2DD", 2, 16, true, 40, 0, 12, 13, 14, 16, 160, false},
    {"2HD", 2, 26, true, 35, 0, 22, 23, 24, 26, 154, false},
    {"1D", 1, 16, false, 18, 0, 12, 13, 14, 8, 0, true},
    {"1DD", 1, 16, true, 37, 0, 12, 13, 14, 8, 160, true},
};

class N88 : public FileSystem {
 public:
  N88(Sectors& sectors, const Form& form, int clusters)
      : sectors_(sectors), form_(form), clusters_(clusters) {}

  const char* Name() const override { return "n88"; }

  // The system track: the directory from R1, the ID sector, the FAT's
  // three copies.
  std::vector<Area> Layout() const override {
    std::vector<Area> areas;
    int c = form_.systemCylinder, h = form_.systemHead;
    for (int r = 1; r <= form_.dirLast; ++r)
      areas.push_back({c, h, r, "directory"});
    areas.push_back({c, h, form_.idSector, "idSector"});
    for (int k = 0; k < 3; ++k)
      areas.push_back({c, h, form_.fatFirst + k, "fat"});
    return areas;
  }

  // Reads the FATs and the directory; false where the disk cannot be this
  // file system, with why in problems.
  bool Load(bool forced, std::vector<Problem>& problems) {
    for (int k = 0; k < 3; ++k) {
      fats_[k].assign(kSector, 0);
      Sectors::Got got =
          sectors_.Read(form_.systemCylinder, form_.systemHead,
                        form_.fatFirst + k, fats_[k].data(), kSector);
      if (got == Sectors::Got::kMissing && k == 0) {
        problems.push_back({"n88NoFat", "", {{"r", form_.fatFirst}}});
        return false;
      }
    }
    if (fats_[1] != fats_[0] || fats_[2] != fats_[0]) {
      problems.push_back({"fatCopiesDiffer", "", {}});
    }
    // The system track is reserved in the FAT.
    int systemTrack = form_.systemCylinder * form_.heads + form_.systemHead;
    int first = form_.halfTracks ? 2 * systemTrack : systemTrack;
    int last = form_.halfTracks ? first + 1 : first;
    bool reserved = last < clusters_ &&
                    fats_[0][static_cast<std::size_t>(first)] == 0xFE &&
                    fats_[0][static_cast<std::size_t>(last)] == 0xFE;
    if (!reserved && !forced) {
      problems.push_back({"n88SystemNotReserved", "", {{"cluster", first}}});
      return false;
    }
    for (int r = 1; r <= form_.dirLast && !ended_; ++r) {
      unsigned char sector[kSector];
      if (sectors_.Read(form_.systemCylinder, form_.systemHead, r, sector,
                        kSector) == Sectors::Got::kMissing) {
        problems.push_back({"directorySectorMissing", "", {{"r", r}}});
        if (!forced) return false;
        continue;
      }
      for (int e = 0; e < kSector / 16 && !ended_; ++e) {
        const unsigned char* d = sector + 16 * e;
        if (d[0] == 0xFF) {
          ended_ = true;
        } else if (d[0] != 0x00) {
          entries_.emplace_back(d, d + 16);
        }
      }
    }
    // Every entry's chain must hold, and its attribute be one the format has.
    for (const Bytes& d : entries_) {
      Chain chain = ChainOf(d[10]);
      bool odd = (d[9] & 0x0E) != 0;
      if ((chain.fault != nullptr || odd) && !forced) {
        problems.push_back({"n88EntryInconsistent",
                            EntryName(d),
                            {{"cluster", d[10]}, {"attributes", d[9]}}});
        return false;
      }
    }
    return true;
  }

  std::vector<File> List(std::vector<Problem>& problems) override {
    std::vector<File> files;
    for (const Bytes& d : entries_) {
      File f;
      f.name = EntryName(d);
      f.path = f.name;
      f.parts = {f.name};
      f.raw.assign(d.begin(), d.begin() + 9);
      f.attributes = d[9];
      f.first = d[10];
      f.type = (d[9] & 0x01) != 0   ? "machine"
               : (d[9] & 0x80) != 0 ? "basic"
                                    : "ascii";
      f.encrypted = (d[9] & 0x20) != 0;
      Chain chain = ChainOf(d[10]);
      f.chain = chain.clusters;
      if (chain.fault != nullptr) {
        problems.push_back({chain.fault, f.path, {{"cluster", chain.at}}});
      }
      f.size = SizeOf(chain);
      files.push_back(std::move(f));
    }
    return files;
  }

  bool Extract(const File& file, Bytes& out,
               std::vector<Problem>& problems) override {
    return ReadChain(
        sectors_, ChainOf(file.first), form_.spc,
        [this](int c, int k, int& cylinder, int& head, int& r) {
          Place(c, k, cylinder, head, r);
        },
        file.path, "cluster", out, problems);
  }

 private:
  std::string EntryName(const Bytes& d) const {
    return Joined(Jis0201(d.data(), 6), Jis0201(d.data() + 6, 3));
  }

  Chain ChainOf(int first) const {
    const Bytes& fat = fats_[0];
    return WalkChain(first, 0, clusters_, [this, &fat](int c) {
      unsigned v = fat[static_cast<std::size_t>(c)];
      if (v < static_cast<unsigned>(clusters_))
        return Link{Link::kNext, static_cast<int>(v)};
      if (v >= 0xC0 && v <= 0xC0u + static_cast<unsigned>(form_.spc)) {
        return Link{Link::kEnd, static_cast<int>(v - 0xC0)};
      }
      if (v == 0xFF) return Link{Link::kFree, 0};
      if (v == 0xFE) return Link{Link::kReserved, 0};
      return Link{Link::kBad, 0};
    });
  }

  long long SizeOf(const Chain& chain) const {
    if (chain.clusters.empty()) return 0;
    long long whole =
        static_cast<long long>(chain.clusters.size() - 1) * form_.spc * kSector;
    return chain.fault != nullptr
               ? whole + static_cast<long long>(form_.spc) * kSector
               : whole + static_cast<long long>(chain.lastSectors) * kSector;
  }

  // Sector k of cluster c.
  void Place(int c, int k, int& cylinder, int& head, int& r) const {
    int track = form_.halfTracks ? c / 2 : c;
    cylinder = track / form_.heads;
    head = track % form_.heads;
    r = (form_.halfTracks ? (c % 2) * form_.spc : 0) + k + 1;
  }

  Sectors& sectors_;
  Form form_;
  int clusters_;
  Bytes fats_[3];
  std::vector<Bytes> entries_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<FileSystem> OpenN88(Sectors& sectors, bool forced,
                                    std::vector<Problem>& problems) {
  const Geometry& g = sectors.geometry();
  if (sectors.sectorBytes() != kSector) return nullptr;
  int heads = sectors.heads();
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    if (f.heads == heads && f.spt == g.sectorsPerTrack &&
        f.many == (g.cylinders > 42)) {
      form = &f;
    }
  }
  if (form == nullptr) return nullptr;
  int clusters = form->clusters > 0 ? form->clusters : 2 * g.cylinders;
  clusters = std::min(clusters, 255);
  auto n88 = std::make_unique<N88>(sectors, *form, clusters);
  if (!n88->Load(forced, problems)) return nullptr;
  return n88;
}

}  // namespace fs
