// F-BASIC disks (Fujitsu FM-7 and FM-77, D77 images): the ID sector C0 H0
// R3 ("S" for 2D, "E" for 2DD), the FAT in C1 H0 R1 (one byte a group from
// byte 5: 0xC0 + k ends a chain with k + 1 sectors used, 0xFE reserved,
// 0xFF free), 29 directory sectors of 32-byte entries from C1 H0 R4, and
// groups from C2 H0 R1 on. Files record no byte length: every sector the
// FAT gives a file is its; machine files carry their own length and
// addresses inside, which the listing reads.
#include <algorithm>
#include <cstring>

#include "fs/Chain.h"
#include "fs/FileSystem.h"

namespace fs {

namespace {

constexpr int kSector = 256;
constexpr int kSpt = 16;

class FBasic : public FileSystem {
 public:
  FBasic(Sectors& sectors, int spg, int groups)
      : sectors_(sectors), spg_(spg), groups_(groups) {}

  const char* Name() const override { return "fbasic"; }

  std::vector<Area> Layout() const override {
    std::vector<Area> areas{{0, 0, 3, "idSector"}, {1, 0, 1, "fat"}};
    for (int k = 0; k < 29; ++k) {
      areas.push_back(
          {1, k < 13 ? 0 : 1, k < 13 ? 4 + k : k - 12, "directory"});
    }
    return areas;
  }

  bool Load(bool forced, std::vector<Problem>& problems) {
    fat_.assign(kSector, 0);
    if (sectors_.Read(1, 0, 1, fat_.data(), kSector) ==
        Sectors::Got::kMissing) {
      problems.push_back({"fbasicNoFat", "", {}});
      return false;
    }
    if (fat_[0] != 0x00 || fat_[1] != 0xFF) {
      problems.push_back(
          {"fbasicFatHeader", "", {{"byte0", fat_[0]}, {"byte1", fat_[1]}}});
      if (!forced) return false;
    }
    for (int k = 0; k < 29; ++k) {
      int head = k < 13 ? 0 : 1, r = k < 13 ? 4 + k : k - 12;
      unsigned char sector[kSector];
      if (sectors_.Read(1, head, r, sector, kSector) ==
          Sectors::Got::kMissing) {
        problems.push_back(
            {"directorySectorMissing", "", {{"h", head}, {"r", r}}});
        if (!forced) return false;
      }
      bool end = false;
      for (int e = 0; e < kSector / 32 && !end; ++e) {
        const unsigned char* d = sector + 32 * e;
        if (d[0] == 0xFF) {
          end = true;
        } else if (d[0] != 0x00) {
          entries_.emplace_back(d, d + 32);
        }
      }
      if (end) break;
    }
    for (const Bytes& d : entries_) {
      Chain chain = ChainOf(d[14]);
      if ((chain.fault != nullptr || d[11] > 2) && !forced) {
        problems.push_back({"fbasicEntryInconsistent",
                            Joined(Jis0201(d.data(), 8), ""),
                            {{"group", d[14]}, {"type", d[11]}}});
        return false;
      }
    }
    return true;
  }

  std::vector<File> List(std::vector<Problem>& problems) override {
    std::vector<File> files;
    static const char* const kTypes[] = {"basic", "data", "machine"};
    for (const Bytes& d : entries_) {
      File f;
      f.name = Joined(Jis0201(d.data(), 8), "");
      f.path = f.name;
      f.parts = {f.name};
      f.raw.assign(d.begin(), d.begin() + 8);
      f.attributes = d[11];
      f.first = d[14];
      f.type = std::string(d[11] <= 2 ? kTypes[d[11]] : "unknown") +
               (d[12] == 0xFF ? "/ascii" : "/binary");
      Chain chain = ChainOf(d[14]);
      f.chain = chain.clusters;
      if (chain.fault != nullptr) {
        problems.push_back({chain.fault, f.path, {{"group", chain.at}}});
      }
      long long whole =
          chain.clusters.empty()
              ? 0
              : static_cast<long long>(chain.clusters.size() - 1) * spg_ *
                    kSector;
      f.size = whole + static_cast<long long>(
                           chain.fault != nullptr ? spg_ : chain.lastSectors) *
                           kSector;
      if (chain.clusters.empty()) f.size = 0;
      if (d[11] == 2) Addresses(chain, f);
      files.push_back(std::move(f));
    }
    return files;
  }

  bool Extract(const File& file, Bytes& out,
               std::vector<Problem>& problems) override {
    return ReadChain(
        sectors_, ChainOf(file.first), spg_,
        [this](int c, int k, int& cylinder, int& head, int& r) {
          Place(c, k, cylinder, head, r);
        },
        file.path, "group", out, problems);
  }

 private:
  // Byte at of the file whose groups are chain, as the disk holds it; -1
  // where that sector cannot be read.
  int ByteAt(const Chain& chain, long long at) {
    long long index = at / kSector;
    if (at < 0 ||
        index / spg_ >= static_cast<long long>(chain.clusters.size())) {
      return -1;
    }
    if (index != cached_) {
      int cylinder = 0, head = 0, r = 0;
      Place(chain.clusters[static_cast<std::size_t>(index / spg_)],
            static_cast<int>(index % spg_), cylinder, head, r);
      cached_ = -1;
      if (sectors_.Read(cylinder, head, r, cache_, kSector) ==
          Sectors::Got::kMissing) {
        return -1;
      }
      cached_ = index;
    }
    return cache_[at % kSector];
  }

  // A machine file starts 0x00, its length and load address (big-endian),
  // and after its bytes comes 0xFF 0x00 0x00 and its execution address.
  void Addresses(const Chain& chain, File& f) {
    cached_ = -1;
    if (ByteAt(chain, 0) != 0x00) return;
    int b[4];
    for (int i = 0; i < 4; ++i) b[i] = ByteAt(chain, 1 + i);
    if (b[2] < 0 || b[3] < 0) return;
    f.load = b[2] << 8 | b[3];
    if (b[0] < 0 || b[1] < 0) return;
    long long end = 5 + (b[0] << 8 | b[1]);
    if (end + 5 > f.size) return;
    int t[5];
    for (int i = 0; i < 5; ++i) t[i] = ByteAt(chain, end + i);
    if (t[0] == 0xFF && t[1] == 0x00 && t[2] == 0x00 && t[3] >= 0 &&
        t[4] >= 0) {
      f.exec = t[3] << 8 | t[4];
    }
  }

  Chain ChainOf(int first) const {
    return WalkChain(first, 0, groups_, [this](int g) {
      unsigned v = fat_[static_cast<std::size_t>(5 + g)];
      if (v < static_cast<unsigned>(groups_))
        return Link{Link::kNext, static_cast<int>(v)};
      if (v >= 0xC0 && v < 0xC0u + static_cast<unsigned>(spg_)) {
        return Link{Link::kEnd, static_cast<int>(v - 0xC0) + 1};
      }
      if (v == 0xFF) return Link{Link::kFree, 0};
      if (v == 0xFE) return Link{Link::kReserved, 0};
      return Link{Link::kBad, 0};
    });
  }

  void Place(int g, int k, int& cylinder, int& head, int& r) const {
    int s = g * spg_ + k;
    cylinder = 2 + s / (2 * kSpt);
    head = (s / kSpt) % 2;
    r = s % kSpt + 1;
  }

  Sectors& sectors_;
  int spg_, groups_;
  Bytes fat_;
  std::vector<Bytes> entries_;
  unsigned char cache_[kSector] = {};
  long long cached_ = -1;  // the sector of the file cache_ holds
};

}  // namespace

std::unique_ptr<FileSystem> OpenFBasic(Sectors& sectors, bool forced,
                                       std::vector<Problem>& problems) {
  const Geometry& g = sectors.geometry();
  if (sectors.sectorBytes() != kSector || g.sectorsPerTrack != kSpt ||
      sectors.heads() != 2) {
    return nullptr;
  }
  unsigned char id[kSector];
  if (sectors.Read(0, 0, 3, id, kSector) == Sectors::Got::kMissing) {
    return nullptr;
  }
  bool twoDd = g.cylinders > 42;
  if (id[0] != (twoDd ? 'E' : 'S') && !forced) return nullptr;
  auto fb =
      std::make_unique<FBasic>(sectors, twoDd ? 16 : 8, twoDd ? 156 : 152);
  if (!fb->Load(forced, problems)) return nullptr;
  return fb;
}

}  // namespace fs
