// N88-BASIC disks formatted, and changed through a Store: the form found
// from the disk's sides, cylinders and system track, the three FAT copies
// read and compared, every file's chain walked (no two may share a
// cluster), then the change planned in memory: the FAT's new bytes, the
// directory's new entry, the file's sectors. Only when every sector the
// change writes is known to be writable is the first one written, and only
// the sectors whose bytes change are.
#include "fs/N88Write.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "fs/Chain.h"
#include "image/Cp932.h"

namespace fs {
namespace n88 {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kSector = 256;
constexpr int kEntry = 16;
constexpr unsigned char kFree = 0xFF;
constexpr unsigned char kSystem = 0xFE;
constexpr unsigned char kEnd = 0xC0;
constexpr unsigned char kDeleted = 0x00;
constexpr unsigned char kUnused = 0xFF;

Result Fail(Code code, long long value = 0, long long limit = 0,
            const std::string& path = "") {
  Result r;
  r.code = code;
  r.value = value;
  r.limit = limit;
  r.path = path;
  return r;
}

int SystemTrack(const Form& f) {
  return f.systemCylinder * f.heads + f.systemHead;
}

int FirstSystemCluster(const Form& f) {
  return f.halfTracks ? 2 * SystemTrack(f) : SystemTrack(f);
}

// Sector k of cluster c.
void Place(const Form& f, int c, int k, int& cylinder, int& head, int& r) {
  int track = f.halfTracks ? c / 2 : c;
  cylinder = track / f.heads;
  head = track % f.heads;
  r = (f.halfTracks ? (c % 2) * f.spc : 0) + k + 1;
}

class Volume {
 public:
  explicit Volume(Store& store) : store_(store) {}

  Result Open(const Options& options) {
    const disk::Disk& d = store_.disk();
    // The sides and cylinders the disk really holds, by its sectors' IDs
    // (a disk of one side may lie at one track a cylinder: see Store).
    int heads = 1, cylinders = 0;
    for (std::size_t t = 0; t < d.tracks.size(); ++t) {
      if (!d.tracks[t].present || d.tracks[t].sectors.empty()) continue;
      if (t % 2 == 1 && d.heads != 1) heads = 2;
      cylinders = std::max(cylinders, d.tracks[t].sectors[0].c + 1);
    }
    // 2HD before 2DD: a 2HD system track holds a 2DD's FAT sectors too.
    static const char* const kOrder[] = {"2HD", "2DD", "2D", "1DD", "1D"};
    const Form* found = nullptr;
    for (const char* name : kOrder) {
      const Form* f = FindForm(name);
      if (f->heads != heads || (f->cylinders > 42) != (cylinders > 42)) {
        continue;
      }
      bool all = true;
      for (int k = 0; k < 3; ++k) {
        std::size_t size = 0;
        all = all &&
              store_.Size(f->systemCylinder, f->systemHead, f->fatFirst + k,
                          size) == StoreCode::kOk &&
              size == kSector;
      }
      if (all) {
        found = f;
        break;
      }
    }
    if (found == nullptr) return Fail(Code::kNotN88, 0);
    form_ = *found;
    // A 1D disk has as many clusters as its cylinders give (35 or 40).
    clusters_ = form_.heads == 1 && form_.cylinders <= 42
                    ? std::min(2 * cylinders, 255)
                    : form_.clusters;
    clusters_ = std::max(clusters_, FirstSystemCluster(form_) + 2);
    system_.assign(static_cast<std::size_t>(clusters_), false);
    for (int c : SystemClusters(form_)) {
      if (c < clusters_) system_[static_cast<std::size_t>(c)] = true;
    }
    // A cluster the disk does not hold whole, or holds with a sector
    // recorded with an error or a deleted mark, is given to no file and
    // counted in no room: the file goes elsewhere, that sector as it was.
    sound_.assign(static_cast<std::size_t>(clusters_), true);
    for (int c = 0; c < clusters_; ++c) {
      for (int k = 0; k < form_.spc; ++k) {
        int cyl, head, r;
        Place(form_, c, k, cyl, head, r);
        StoreCode code = store_.Writable(cyl, head, r, kSector);
        if (code != StoreCode::kOk && code != StoreCode::kProtected) {
          sound_[static_cast<std::size_t>(c)] = false;
        }
      }
    }

    for (int k = 0; k < 3; ++k) {
      copies_[k].assign(kSector, 0);
      Result r = ReadOne(form_.systemCylinder, form_.systemHead,
                         form_.fatFirst + k, copies_[k].data());
      if (r.code != Code::kOk) return r;
    }
    for (int k = 1; k < 3 && !options.force; ++k) {
      if (copies_[k] != copies_[0]) {
        auto at = std::mismatch(copies_[k].begin(), copies_[k].end(),
                                copies_[0].begin());
        return Fail(Code::kFatsDiffer, k, at.first - copies_[k].begin());
      }
    }
    fat_ = copies_[0];
    int first = FirstSystemCluster(form_);
    int last = form_.halfTracks ? first + 1 : first;
    if (!options.force && (fat_[static_cast<std::size_t>(first)] != kSystem ||
                           fat_[static_cast<std::size_t>(last)] != kSystem)) {
      return Fail(Code::kNotN88, first);
    }

    // The directory, to its first unused entry.
    dir_.assign(static_cast<std::size_t>(form_.dirLast) * kSector, 0);
    for (int r = 1; r <= form_.dirLast; ++r) {
      Result got = ReadOne(form_.systemCylinder, form_.systemHead, r,
                           &dir_[static_cast<std::size_t>(r - 1) * kSector]);
      if (got.code != Code::kOk) return got;
    }
    before_ = dir_;
    owner_.assign(static_cast<std::size_t>(clusters_), 0);
    for (std::size_t at = 0; at < dir_.size(); at += kEntry) {
      unsigned char b = dir_[at];
      if (b == kUnused) break;
      if (b == kDeleted) continue;
      live_.push_back(at);
      Chain chain = ChainOf(dir_[at + 10]);
      int crossed = -1;
      for (int c : chain.clusters) {
        if (owner_[static_cast<std::size_t>(c)]++ != 0 && crossed < 0) {
          crossed = c;
        }
      }
      if ((chain.fault != nullptr || crossed >= 0) && !options.force) {
        return Fail(Code::kBrokenChain,
                    chain.fault != nullptr ? chain.at : crossed, 0,
                    Joined(Jis0201(&dir_[at], 6), Jis0201(&dir_[at + 6], 3)));
      }
    }
    return Fail(Code::kOk);
  }

  const Form& form() const { return form_; }
  Bytes& dir() { return dir_; }
  const std::vector<std::size_t>& live() const { return live_; }

  Chain ChainOf(int first) const {
    return WalkChain(first, 0, clusters_, [this](int c) {
      unsigned v = fat_[static_cast<std::size_t>(c)];
      if (v < static_cast<unsigned>(clusters_)) {
        return Link{Link::kNext, static_cast<int>(v)};
      }
      if (v >= kEnd && v <= kEnd + static_cast<unsigned>(form_.spc)) {
        return Link{Link::kEnd, static_cast<int>(v - kEnd)};
      }
      if (v == kFree) return Link{Link::kFree, 0};
      if (v == kSystem) return Link{Link::kReserved, 0};
      return Link{Link::kBad, 0};
    });
  }

  bool Takeable(int c) const {
    std::size_t i = static_cast<std::size_t>(c);
    return fat_[i] == kFree && !system_[i] && owner_[i] == 0 && sound_[i];
  }

  // The clusters a file may take, in the order N88-BASIC takes them: the
  // track next below the system track, then the one next above, then two
  // below, two above, and so on; within a track its lower cluster first.
  std::vector<int> Order() const {
    std::vector<int> order;
    int perTrack = form_.halfTracks ? 2 : 1;
    int start = FirstSystemCluster(form_);
    for (int k = 1; k * perTrack <= clusters_; ++k) {
      for (int side = 0; side < 2; ++side) {
        int base = side == 0 ? start - k * perTrack : start + k * perTrack;
        for (int i = 0; i < perTrack; ++i) {
          int c = base + i;
          if (c >= 0 && c < clusters_) order.push_back(c);
        }
      }
    }
    return order;
  }

  int FreeClusters() const {
    int n = 0;
    for (int c : Order()) n += Takeable(c) ? 1 : 0;
    return n;
  }

  // Frees the clusters of a chain that are its alone.
  void Free(const Chain& chain) {
    for (int c : chain.clusters) {
      std::size_t i = static_cast<std::size_t>(c);
      if (system_[i] || owner_[i] != 1) continue;
      fat_[i] = kFree;
      owner_[i] = 0;
    }
  }

  // n clusters taken, chained and ended with last sectors used in the last.
  std::vector<int> Allocate(int n, int lastSectors) {
    std::vector<int> got;
    for (int c : Order()) {
      if (static_cast<int>(got.size()) == n) break;
      if (Takeable(c)) got.push_back(c);
    }
    for (std::size_t k = 0; k < got.size(); ++k) {
      fat_[static_cast<std::size_t>(got[k])] = static_cast<unsigned char>(
          k + 1 < got.size() ? got[k + 1] : kEnd + lastSectors);
    }
    return got;
  }

  void StageData(const std::vector<int>& chain, const Bytes& data) {
    std::size_t sectors = (data.size() + kSector - 1) / kSector;
    unsigned char sector[kSector];
    for (std::size_t s = 0; s < sectors; ++s) {
      std::memset(sector, 0, kSector);
      std::size_t at = s * kSector;
      std::memcpy(sector, data.data() + at,
                  std::min<std::size_t>(kSector, data.size() - at));
      int c, h, r;
      Place(form_, chain[s / static_cast<std::size_t>(form_.spc)],
            static_cast<int>(s % static_cast<std::size_t>(form_.spc)), c, h, r);
      Stage(c, h, r, sector);
    }
  }

  // The directory's sectors that changed, and each FAT copy that differs
  // from the table as changed.
  void StageTables() {
    for (int r = 1; r <= form_.dirLast; ++r) {
      std::size_t off = static_cast<std::size_t>(r - 1) * kSector;
      if (std::memcmp(&dir_[off], &before_[off], kSector) != 0) {
        Stage(form_.systemCylinder, form_.systemHead, r, &dir_[off]);
      }
    }
    for (int k = 0; k < 3; ++k) {
      if (fat_ != copies_[k]) {
        Stage(form_.systemCylinder, form_.systemHead, form_.fatFirst + k,
              fat_.data());
      }
    }
  }

  // Writes what was staged, or nothing when any sector of it cannot be.
  Result Write() {
    int failed = 0;
    StoreCode code = StoreCode::kOk;
    if (!WriteAll(
            store_, staged_,
            [](int key, int& c, int& h, int& r) {
              c = key / 512;
              h = key / 256 % 2;
              r = key % 256;
            },
            failed, code)) {
      if (code == StoreCode::kProtected) return Fail(Code::kProtected);
      return Fail(Code::kSector, failed, static_cast<long long>(code));
    }
    return Fail(Code::kOk);
  }

 private:
  void Stage(int c, int h, int r, const unsigned char* p) {
    staged_[static_cast<int>(SectorOf(c, h, r))].assign(p, p + kSector);
  }

  Result ReadOne(int c, int h, int r, unsigned char* out) {
    StoreCode got = store_.Read(c, h, r, out, kSector);
    if (got != StoreCode::kOk) {
      return Fail(Code::kSector, SectorOf(c, h, r),
                  static_cast<long long>(got));
    }
    return Fail(Code::kOk);
  }

  Store& store_;
  Form form_{};
  int clusters_ = 0;
  Bytes copies_[3];
  Bytes fat_, dir_, before_;
  std::vector<bool> system_, sound_;
  std::vector<int> owner_;
  std::vector<std::size_t> live_;
  std::map<int, Bytes> staged_;
};

// The live entry stored as name, or -1.
long FindEntry(Volume& v, const unsigned char* name) {
  for (std::size_t at : v.live()) {
    if (std::memcmp(&v.dir()[at], name, 9) == 0) return static_cast<long>(at);
  }
  return -1;
}

}  // namespace

const std::vector<Form>& Forms() {
  // name, what, cylinders, heads, spt, rate, media, system C/H, last
  // directory sector, ID sector, first FAT sector, sectors a cluster,
  // clusters, half tracks, FM track 0, fill, reserved below.
  static const std::vector<Form> forms = {
      {"2D", "320 KB (PC-8801, PC-9801)", 40, 2, 16, 250, 0x00, 18, 1, 12, 13,
       14, 8, 160, true, false, 0xE5, 0},
      {"2DD", "640 KB (PC-8801, PC-9801)", 80, 2, 16, 250, 0x10, 40, 0, 12, 13,
       14, 16, 160, false, false, 0x40, 0},
      {"2HD", "1 MB (PC-9801, PC-8801; track 0 of side 0 in FM)", 77, 2, 26,
       500, 0x20, 35, 0, 22, 23, 24, 26, 154, false, true, 0x40, 2},
      {"1D", "140 KB (PC-8001, PC-6001)", 35, 1, 16, 250, 0x30, 18, 0, 12, 13,
       14, 8, 70, true, false, 0xE5, 0},
      {"1DD", "320 KB (PC-6601SR)", 80, 1, 16, 250, 0x40, 37, 0, 12, 13, 14, 8,
       160, true, false, 0xE5, 0},
  };
  return forms;
}

const Form* FindForm(const std::string& name) {
  for (const Form& f : Forms()) {
    std::string want = f.name;
    if (want.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char ch = name[i];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      same = same && ch == want[i];
    }
    if (same) return &f;
  }
  return nullptr;
}

std::vector<int> SystemClusters(const Form& form) {
  std::vector<int> out;
  for (int c = 0; c < form.reservedBelow; ++c) out.push_back(c);
  int first = FirstSystemCluster(form);
  out.push_back(first);
  if (form.halfTracks) out.push_back(first + 1);
  return out;
}

Result Format(const Form& form, disk::Disk& out) {
  disk::Disk d;
  d.heads = form.heads;
  d.d88.media = form.d88Media;
  d.tracks.resize(static_cast<std::size_t>(form.cylinders) * 2);
  for (int c = 0; c < form.cylinders; ++c) {
    for (int h = 0; h < form.heads; ++h) {
      disk::Track& t = d.tracks[static_cast<std::size_t>(c * 2 + h)];
      t.present = true;
      bool fm = form.fmTrackZero && c == 0 && h == 0;
      bool system = c == form.systemCylinder && h == form.systemHead;
      for (int r = 1; r <= form.spt; ++r) {
        disk::Sector s;
        s.c = static_cast<std::uint8_t>(c);
        s.h = static_cast<std::uint8_t>(h);
        s.r = static_cast<std::uint8_t>(r);
        s.n = fm ? 0 : 1;
        s.fm = fm;
        s.rateKbps = form.rateKbps;
        unsigned char fill = form.fill;
        if (system) fill = r == form.idSector ? 0x00 : 0xFF;
        s.data.assign(fm ? 128 : kSector, fill);
        t.sectors.push_back(std::move(s));
      }
    }
  }
  disk::Track& system = d.tracks[static_cast<std::size_t>(
      form.systemCylinder * 2 + form.systemHead)];
  for (int k = 0; k < 3; ++k) {
    Bytes& fat =
        system.sectors[static_cast<std::size_t>(form.fatFirst - 1 + k)].data;
    for (int c : SystemClusters(form)) {
      fat[static_cast<std::size_t>(c)] = kSystem;
    }
  }
  out = std::move(d);
  return Result{};
}

bool TypeNamed(const std::string& word, Type& type) {
  std::string w;
  for (char ch : word) {
    w += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  if (w == "ascii") {
    type = Type::kAscii;
  } else if (w == "basic") {
    type = Type::kBasic;
  } else if (w == "machine") {
    type = Type::kMachine;
  } else {
    return false;
  }
  return true;
}

Result EntryName(const std::string& utf8, unsigned char out[9]) {
  std::string base, ext;
  bool dot = false;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, i, cp)) return Fail(Code::kBadName, 0, 0, utf8);
    unsigned char b;
    if (cp == 0xA5) {
      b = 0x5C;
    } else if (cp == 0x203E) {
      b = 0x7E;
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      b = static_cast<unsigned char>(cp - 0xFF61 + 0xA1);
    } else if (cp >= 0x20 && cp < 0x7F && cp != 0x5C && cp != 0x7E &&
               cp != ':' && cp != '"') {
      b = static_cast<unsigned char>(cp);
    } else {
      return Fail(Code::kBadName, static_cast<long long>(cp), 0, utf8);
    }
    if (b == '.') {
      if (dot) return Fail(Code::kBadName, '.', 0, utf8);
      dot = true;
      continue;
    }
    (dot ? ext : base) += static_cast<char>(b);
  }
  if (base.empty() || (dot && ext.empty())) {
    return Fail(Code::kBadName, 0, 0, utf8);
  }
  if (base.back() == ' ' || (!ext.empty() && ext.back() == ' ')) {
    return Fail(Code::kBadName, ' ', 0, utf8);
  }
  if (base.size() > 6) {
    return Fail(Code::kNameTooLong, static_cast<long long>(base.size()), 6,
                utf8);
  }
  if (ext.size() > 3) {
    return Fail(Code::kNameTooLong, static_cast<long long>(ext.size()), 3,
                utf8);
  }
  std::memset(out, ' ', 9);
  std::memcpy(out, base.data(), base.size());
  std::memcpy(out + 6, ext.data(), ext.size());
  return Fail(Code::kOk);
}

Result Put(Store& store, const std::string& name,
           const std::vector<unsigned char>& data, const PutOptions& options) {
  unsigned char stored[9];
  Result r = EntryName(name, stored);
  if (r.code != Code::kOk) return r;
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;
  const Form& f = v.form();

  long at = FindEntry(v, stored);
  if (at >= 0) {
    if (!options.replace) return Fail(Code::kExists, 0, 0, name);
    Chain old = v.ChainOf(v.dir()[static_cast<std::size_t>(at) + 10]);
    v.Free(old);
  }
  long long clusterBytes = static_cast<long long>(f.spc) * kSector;
  long long room = static_cast<long long>(v.FreeClusters()) * clusterBytes;
  long long size = static_cast<long long>(data.size());
  // An empty file takes a cluster all the same.
  if (size > room || room == 0) return Fail(Code::kNoRoom, room, size);
  int sectors = static_cast<int>((size + kSector - 1) / kSector);
  int needed = std::max(1, (sectors + f.spc - 1) / f.spc);
  int last = sectors - (needed - 1) * f.spc;

  Bytes& dir = v.dir();
  if (at < 0) {
    for (std::size_t e = 0; e < dir.size() && at < 0; e += kEntry) {
      if (dir[e] == kDeleted) at = static_cast<long>(e);
      if (dir[e] == kUnused) {
        at = static_cast<long>(e);
        // What lies past the directory's end stays past it.
        if (e + kEntry < dir.size()) dir[e + kEntry] = kUnused;
      }
    }
    if (at < 0) {
      return Fail(Code::kDirectoryFull,
                  static_cast<long long>(dir.size() / kEntry));
    }
  }
  std::vector<int> chain = v.Allocate(needed, last);
  unsigned char* d = &dir[static_cast<std::size_t>(at)];
  std::memcpy(d, stored, 9);
  int attributes = options.type == Type::kBasic     ? 0x80
                   : options.type == Type::kMachine ? 0x01
                                                    : 0x00;
  if (options.writeProtect) attributes |= 0x10;
  d[9] = static_cast<unsigned char>(attributes);
  d[10] = static_cast<unsigned char>(chain[0]);
  std::memset(d + 11, 0xFF, 5);
  v.StageData(chain, data);
  v.StageTables();
  return v.Write();
}

Result Remove(Store& store, const std::string& name, const Options& options) {
  unsigned char stored[9];
  Result r = EntryName(name, stored);
  if (r.code != Code::kOk) return r;
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;
  long at = FindEntry(v, stored);
  if (at < 0) return Fail(Code::kNotFound, 0, 0, name);
  unsigned char* d = &v.dir()[static_cast<std::size_t>(at)];
  v.Free(v.ChainOf(d[10]));
  d[0] = kDeleted;
  v.StageTables();
  return v.Write();
}

}  // namespace n88
}  // namespace fs
