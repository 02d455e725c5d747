// FAT12 changed through a Store: the boot sector's parameters read and
// checked, every FAT copy read and compared, every chain of every folder
// walked (no two may share a cluster), then the change planned in memory:
// the FAT's new bytes, the folder's new entries, the file's clusters. Only
// when every sector the change writes is known to be writable is the first
// one written, and only the sectors whose bytes change are.
#include "fs/Fat12Write.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "fs/Chain.h"
#include "fs/FileSystem.h"
#include "fs/FolderWalk.h"
#include "image/Cp932.h"

namespace fs {
namespace fat12 {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kEntry = 32;
constexpr int kEnd = 0xFFF;
constexpr int kMostFolders = 4096;

int U16(const unsigned char* p) { return p[0] | p[1] << 8; }

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8 & 0xFF);
}

void Put32(unsigned char* p, unsigned long v) {
  for (int k = 0; k < 4; ++k) {
    p[k] = static_cast<unsigned char>(v >> (8 * k) & 0xFF);
  }
}

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

bool Lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

Result Fail(Code code, long long value = 0, long long limit = 0,
            const std::string& path = "") {
  Result r;
  r.code = code;
  r.value = value;
  r.limit = limit;
  r.path = path;
  return r;
}

// A folder's entries: the root's sectors, or a folder's clusters.
struct Folder {
  int cluster = 0;            // 0: the root
  std::vector<int> chain;     // a folder's clusters
  std::vector<long> sectors;  // the logical sectors, in order
  Bytes bytes, before;
};

class Volume {
 public:
  explicit Volume(Store& store) : store_(store) {}

  Result Open(const Options& options) {
    std::size_t size = 0;
    StoreCode got = store_.Size(0, 0, 1, size);
    if (got != StoreCode::kOk || size < 512 || size > 4096) {
      return Fail(Code::kNoVolume, 0);
    }
    Bytes boot(size);
    got = store_.Read(0, 0, 1, boot.data(), size);
    if (got != StoreCode::kOk) {
      return Fail(Code::kSector, 0, static_cast<long long>(got));
    }
    bytes_ = U16(&boot[11]);
    spc_ = boot[13];
    reserved_ = U16(&boot[14]);
    fats_ = boot[16];
    rootEntries_ = U16(&boot[17]);
    total_ = U16(&boot[19]);
    if (total_ == 0) {
      total_ = static_cast<long>(boot[32] | boot[33] << 8 | boot[34] << 16) |
               static_cast<long>(boot[35]) << 24;
    }
    media_ = boot[21];
    spf_ = U16(&boot[22]);
    spt_ = U16(&boot[24]);
    heads_ = U16(&boot[26]);
    const std::pair<int, bool> checks[] = {
        {11, static_cast<std::size_t>(bytes_) == size},
        {13, PowerOfTwo(spc_) && spc_ <= 128},
        {14, reserved_ >= 1 && reserved_ < 64},
        {16, fats_ >= 1 && fats_ <= 4},
        {17, rootEntries_ >= 1 && rootEntries_ <= 4096},
        {19, total_ > 0},
        {21, media_ >= 0xF0},
        {22, spf_ >= 1 && spf_ <= 12},
        {24, spt_ >= 1 && spt_ <= 255},
        {26, heads_ == 1 || heads_ == 2},
    };
    for (const auto& [at, ok] : checks) {
      if (!ok) return Fail(Code::kNoVolume, at);
    }
    // d88fs's reader takes the disk's own sectors a track and sides where
    // they differ from these: a writer that followed other numbers would
    // write where the reader does not look.
    std::size_t ignored = 0;
    bool side = store_.Size(0, 1, 1, ignored) == StoreCode::kOk;
    if (store_.Size(0, 0, spt_, ignored) != StoreCode::kOk ||
        store_.Size(0, 0, spt_ + 1, ignored) == StoreCode::kOk) {
      return Fail(Code::kNoVolume, 24);
    }
    if (side != (heads_ == 2)) return Fail(Code::kNoVolume, 26);
    rootFirst_ = reserved_ + fats_ * spf_;
    rootSectors_ = (rootEntries_ * kEntry + bytes_ - 1) / bytes_;
    dataFirst_ = rootFirst_ + rootSectors_;
    if (total_ <= dataFirst_ || (total_ - dataFirst_) / spc_ < 1) {
      return Fail(Code::kNoVolume, 19);
    }
    long count = (total_ - dataFirst_) / spc_;
    if (count >= 4085) return Fail(Code::kNoVolume, 19);
    clusters_ = static_cast<int>(count) + 2;
    if (static_cast<long>(spf_) * bytes_ * 2 / 3 < clusters_) {
      return Fail(Code::kNoVolume, 22);
    }

    // Every copy of the FAT; the first is the one changed and written to
    // all.
    copies_.assign(static_cast<std::size_t>(fats_), Bytes());
    for (int k = 0; k < fats_; ++k) {
      Result r = ReadRun(reserved_ + static_cast<long>(k) * spf_, spf_,
                         copies_[static_cast<std::size_t>(k)]);
      if (r.code != Code::kOk) return r;
    }
    for (int k = 1; k < fats_ && !options.force; ++k) {
      const Bytes& copy = copies_[static_cast<std::size_t>(k)];
      if (copy != copies_[0]) {
        auto at = std::mismatch(copy.begin(), copy.end(), copies_[0].begin());
        return Fail(Code::kFatsDiffer, k, at.first - copy.begin());
      }
    }
    fat_ = copies_[0];

    // Every chain of every folder: none may leave the table, end badly or
    // share a cluster with another.
    owner_.assign(static_cast<std::size_t>(clusters_), 0);
    Folder root;
    Result r = LoadFolder(0, root);
    if (r.code != Code::kOk) return r;
    std::set<int> seen;
    auto kind = [](const unsigned char* d) {
      if (d[0] == 0x00) return EntryKind::kEnd;
      if (d[0] == 0xE5 || d[11] == 0x0F || (d[11] & 0x08) != 0 ||
          (d[0] == '.' && (d[1] == ' ' || d[1] == '.'))) {
        return EntryKind::kSkip;
      }
      return EntryKind::kLive;
    };
    auto named = [](const unsigned char* d) {
      return Joined(Cp932Text(d, 8), Cp932Text(d + 8, 3));
    };
    auto visit = [&](const unsigned char* d, const std::string& path,
                     bool& enter, int& first) {
      first = U16(d + 26);
      if (first == 0) return Fail(Code::kOk);
      Chain chain = ChainOf(first);
      int crossed = -1;
      for (int c : chain.clusters) {
        if (owner_[static_cast<std::size_t>(c)]++ != 0 && crossed < 0) {
          crossed = c;
        }
      }
      if (chain.fault != nullptr || crossed >= 0) {
        if (!options.force) {
          return Fail(Code::kBrokenChain,
                      chain.fault != nullptr ? chain.at : crossed, 0, path);
        }
        return Fail(Code::kOk);
      }
      if ((d[11] & 0x10) == 0) return Fail(Code::kOk);
      if (!seen.insert(first).second ||
          static_cast<int>(seen.size()) > kMostFolders) {
        if (!options.force) return Fail(Code::kBrokenChain, first, 0, path);
        return Fail(Code::kOk);
      }
      enter = true;
      return Fail(Code::kOk);
    };
    return WalkFolders<Result>(
        std::move(root), kind, named, visit,
        [this](int first, Folder& sub) { return LoadFolder(first, sub); });
  }

  int ClusterBytes() const { return spc_ * bytes_; }
  int Clusters() const { return clusters_; }

  int Get(int c) const {
    std::size_t at = static_cast<std::size_t>(c) * 3 / 2;
    int v = U16(&fat_[at]);
    return (c & 1) != 0 ? v >> 4 : v & 0xFFF;
  }

  void Set(int c, int v) {
    std::size_t at = static_cast<std::size_t>(c) * 3 / 2;
    if ((c & 1) != 0) {
      fat_[at] =
          static_cast<unsigned char>((fat_[at] & 0x0F) | (v << 4 & 0xF0));
      fat_[at + 1] = static_cast<unsigned char>(v >> 4 & 0xFF);
    } else {
      fat_[at] = static_cast<unsigned char>(v & 0xFF);
      fat_[at + 1] =
          static_cast<unsigned char>((fat_[at + 1] & 0xF0) | (v >> 8 & 0x0F));
    }
  }

  Chain ChainOf(int first) const {
    return WalkChain(first, 2, clusters_, [this](int c) {
      if (c < 2) return Link{Link::kBad, 0};
      int v = Get(c);
      if (v == 0) return Link{Link::kFree, 0};
      if (v == 0xFF7) return Link{Link::kReserved, 0};
      if (v >= 0xFF8) return Link{Link::kEnd, spc_};
      return Link{Link::kNext, v};
    });
  }

  int FreeClusters() const {
    int n = 0;
    for (int c = 2; c < clusters_; ++c) n += Get(c) == 0 ? 1 : 0;
    return n;
  }

  // The n lowest free clusters, chained and ended, as DOS takes them.
  std::vector<int> Allocate(int n) {
    std::vector<int> got;
    for (int c = 2; c < clusters_ && static_cast<int>(got.size()) < n; ++c) {
      if (Get(c) == 0) got.push_back(c);
    }
    for (std::size_t k = 0; k < got.size(); ++k) {
      Set(got[k], k + 1 < got.size() ? got[k + 1] : kEnd);
    }
    return got;
  }

  Result LoadFolder(int cluster, Folder& f) {
    f.cluster = cluster;
    f.sectors.clear();
    if (cluster == 0) {
      for (int k = 0; k < rootSectors_; ++k)
        f.sectors.push_back(rootFirst_ + k);
    } else {
      Chain chain = ChainOf(cluster);
      // A cluster whose own entry is at fault is the folder's as a reader
      // sees it, but nothing says where the folder goes on: it is not
      // written into.
      if (chain.fault != nullptr && !chain.clusters.empty() &&
          chain.clusters.back() == chain.at) {
        chain.clusters.pop_back();
      }
      f.chain = chain.clusters;
      for (int c : f.chain) {
        for (int k = 0; k < spc_; ++k) f.sectors.push_back(SectorOf(c) + k);
      }
    }
    f.bytes.clear();
    Bytes sector(static_cast<std::size_t>(bytes_));
    for (long s : f.sectors) {
      Result r = ReadOne(s, sector.data());
      if (r.code != Code::kOk) return r;
      f.bytes.insert(f.bytes.end(), sector.begin(), sector.end());
    }
    if (cluster == 0) {
      f.bytes.resize(static_cast<std::size_t>(rootEntries_) * kEntry);
    }
    f.before = f.bytes;
    return Fail(Code::kOk);
  }

  // A folder's cluster added to its chain, zeros (the FAT already holds
  // it).
  void Extend(Folder& f, int cluster) {
    Set(f.chain.back(), cluster);
    f.chain.push_back(cluster);
    for (int k = 0; k < spc_; ++k) f.sectors.push_back(SectorOf(cluster) + k);
    f.bytes.resize(f.bytes.size() + static_cast<std::size_t>(ClusterBytes()),
                   0);
    f.before.resize(f.bytes.size(), 0);
    extended_.insert(cluster);
  }

  long SectorOf(int cluster) const {
    return dataFirst_ + static_cast<long>(cluster - 2) * spc_;
  }

  void Place(long s, int& c, int& h, int& r) const {
    long perCylinder = static_cast<long>(spt_) * heads_;
    c = static_cast<int>(s / perCylinder);
    h = static_cast<int>(s / spt_ % heads_);
    r = static_cast<int>(s % spt_) + 1;
  }

  // A change: sectors and their new bytes, checked whole, then written.
  void Stage(long s, const unsigned char* p) {
    staged_[s].assign(p, p + bytes_);
  }

  void StageFolder(const Folder& f) {
    std::size_t b = static_cast<std::size_t>(bytes_);
    for (std::size_t k = 0; k < f.sectors.size(); ++k) {
      const unsigned char* now = &f.bytes[k * b];
      // A folder's new cluster is written whole; elsewhere, only the
      // sectors whose entries changed.
      bool fresh = f.cluster != 0 &&
                   extended_.count(f.chain[k / static_cast<std::size_t>(spc_)]);
      if (fresh || std::memcmp(now, &f.before[k * b], b) != 0) {
        Stage(f.sectors[k], now);
      }
    }
  }

  void StageClusters(const std::vector<int>& chain, const Bytes& data) {
    Bytes sector(static_cast<std::size_t>(bytes_));
    std::size_t at = 0;
    for (int c : chain) {
      for (int k = 0; k < spc_; ++k) {
        std::fill(sector.begin(), sector.end(), 0);
        std::size_t take =
            std::min(sector.size(), at < data.size() ? data.size() - at : 0);
        if (take > 0) {
          std::memcpy(sector.data(), data.data() + at, take);
        }
        at += sector.size();
        Stage(SectorOf(c) + k, sector.data());
      }
    }
  }

  // Every copy of the FAT from the first, the sectors that change.
  void StageFats() {
    std::size_t b = static_cast<std::size_t>(bytes_);
    for (int k = 0; k < fats_; ++k) {
      const Bytes& was = copies_[static_cast<std::size_t>(k)];
      for (int s = 0; s < spf_; ++s) {
        std::size_t off = static_cast<std::size_t>(s) * b;
        if (std::memcmp(&fat_[off], &was[off], b) != 0) {
          Stage(reserved_ + static_cast<long>(k) * spf_ + s, &fat_[off]);
        }
      }
    }
  }

  // Writes what was staged, or nothing when any sector of it cannot be.
  Result Write() {
    long failed = 0;
    StoreCode code = StoreCode::kOk;
    if (!WriteAll(
            store_, staged_,
            [this](long s, int& c, int& h, int& r) { Place(s, c, h, r); },
            failed, code)) {
      if (code == StoreCode::kProtected) return Fail(Code::kProtected);
      return Fail(Code::kSector, failed, static_cast<long long>(code));
    }
    return Fail(Code::kOk);
  }

 private:
  Result ReadOne(long s, unsigned char* out) {
    int c, h, r;
    Place(s, c, h, r);
    StoreCode got = store_.Read(c, h, r, out, static_cast<std::size_t>(bytes_));
    if (got != StoreCode::kOk) {
      return Fail(Code::kSector, s, static_cast<long long>(got));
    }
    return Fail(Code::kOk);
  }

  Result ReadRun(long first, int count, Bytes& out) {
    out.assign(
        static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes_), 0);
    for (int k = 0; k < count; ++k) {
      Result r = ReadOne(
          first + k,
          &out[static_cast<std::size_t>(k) * static_cast<std::size_t>(bytes_)]);
      if (r.code != Code::kOk) return r;
    }
    return Fail(Code::kOk);
  }

  Store& store_;
  int bytes_ = 0, spc_ = 0, reserved_ = 0, fats_ = 0, rootEntries_ = 0;
  long total_ = 0;
  int media_ = 0, spf_ = 0, spt_ = 0, heads_ = 0;
  int rootFirst_ = 0, rootSectors_ = 0, clusters_ = 0;
  long dataFirst_ = 0;
  std::vector<Bytes> copies_;
  Bytes fat_;
  std::vector<int> owner_;
  std::set<int> extended_;
  std::map<long, Bytes> staged_;
};

using Path = FolderPath<11>;

Result Names(const std::string& path, Path& out) {
  return SplitPath<Result>(path, out, EntryName);
}

// The live entry of folder f stored as name, or -1.
long FindEntry(const Folder& f, const unsigned char* name) {
  for (std::size_t at = 0; at + kEntry <= f.bytes.size(); at += kEntry) {
    const unsigned char* d = &f.bytes[at];
    if (d[0] == 0x00) break;
    if (d[0] == 0xE5 || d[11] == 0x0F || (d[11] & 0x08) != 0) continue;
    if (std::memcmp(d, name, 11) == 0) return static_cast<long>(at);
  }
  return -1;
}

// The first free entry of f (deleted, or past the end), or -1.
long FreeEntry(const Folder& f) {
  for (std::size_t at = 0; at + kEntry <= f.bytes.size(); at += kEntry) {
    unsigned char b = f.bytes[at];
    if (b == 0x00 || b == 0xE5) return static_cast<long>(at);
  }
  return -1;
}

// Takes entry at of f: when it was the end mark, the next entry becomes the
// end mark, so that whatever lay past the end stays past it.
void Take(Folder& f, long at) {
  std::size_t next = static_cast<std::size_t>(at) + kEntry;
  if (f.bytes[static_cast<std::size_t>(at)] == 0x00 &&
      next + kEntry <= f.bytes.size() && f.bytes[next] != 0x00) {
    f.bytes[next] = 0x00;
  }
}

// Entry at of into, made afresh.
void FillEntry(Bytes& into, std::size_t at, const unsigned char* name,
               int attributes, const Stamp& time, int first,
               unsigned long size) {
  if (at > into.size() || into.size() - at < kEntry) return;
  unsigned char d[kEntry] = {};
  std::memcpy(d, name, 11);
  d[11] = static_cast<unsigned char>(attributes);
  std::uint16_t t, dt;
  StampFields(time, t, dt);
  Put16(d + 22, t);
  Put16(d + 24, dt);
  Put16(d + 26, static_cast<unsigned>(first));
  Put32(d + 28, size);
  std::copy(d, d + kEntry, into.begin() + static_cast<std::ptrdiff_t>(at));
}

// The folder that holds the path's last name, opened along the path.
Result Parent(Volume& v, const Path& path, Folder& f) {
  Result r = v.LoadFolder(0, f);
  if (r.code != Code::kOk) return r;
  auto into = [&v](const unsigned char* d, const std::string& upto,
                   int& first) {
    if ((d[11] & 0x10) == 0) return Fail(Code::kNotFolder, 0, 0, upto);
    first = U16(d + 26);
    if (first < 2 || first >= v.Clusters()) {
      return Fail(Code::kBrokenChain, first, 0, upto);
    }
    return Fail(Code::kOk);
  };
  return OpenParent<Result>(
      path, f, FindEntry, into,
      [&v](int first, Folder& sub) { return v.LoadFolder(first, sub); });
}

// Where a new entry goes in f: a free entry, or, in a folder, the first of
// a cluster added (free: the free clusters, one of which that takes).
Result NewEntry(Volume& v, Folder& f, int needed, long& at) {
  at = FreeEntry(f);
  if (at >= 0) return Fail(Code::kOk);
  if (f.cluster != 0 && f.chain.empty()) {
    // A folder whose chain a forced write could not follow.
    return Fail(Code::kBrokenChain, f.cluster);
  }
  if (f.cluster == 0) {
    return Fail(Code::kRootFull,
                static_cast<long long>(f.bytes.size() / kEntry));
  }
  if (v.FreeClusters() < needed + 1) {
    long long room = static_cast<long long>(std::max(v.FreeClusters() - 1, 0)) *
                     v.ClusterBytes();
    return Fail(Code::kNoRoom, room, 0);
  }
  std::vector<int> got = v.Allocate(1);
  at = static_cast<long>(f.bytes.size());
  v.Extend(f, got[0]);
  return Fail(Code::kOk);
}

}  // namespace

void StampFields(const Stamp& s, std::uint16_t& time, std::uint16_t& date) {
  Stamp t = s;
  if (t.year < 1980) t = Stamp{};
  if (t.year > 2107) t = Stamp{2107, 12, 31, 23, 59, 58};
  auto clamp = [](int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
  };
  date = static_cast<std::uint16_t>(
      (t.year - 1980) << 9 | clamp(t.month, 1, 12) << 5 | clamp(t.day, 1, 31));
  time = static_cast<std::uint16_t>(clamp(t.hour, 0, 23) << 11 |
                                    clamp(t.minute, 0, 59) << 5 |
                                    clamp(t.second, 0, 59) / 2);
}

Result EntryName(const std::string& utf8, unsigned char out[11]) {
  std::string sjis;
  if (utf8.empty() || utf8 == "." || utf8 == ".." || !Utf8ToCp932(utf8, sjis)) {
    return Fail(Code::kBadName, 0, 0, utf8);
  }
  std::string base, ext;
  bool dot = false;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<unsigned char>(sjis[i]);
    std::string& into = dot ? ext : base;
    if (Lead(b) && i + 1 < sjis.size()) {
      into += sjis.substr(i, 2);
      ++i;
      continue;
    }
    if (b == '.') {
      if (dot) return Fail(Code::kBadName, 0, 0, utf8);
      dot = true;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD ||
        std::strchr(" \"*+,/:;<=>?[\\]|", b) != nullptr) {
      return Fail(Code::kBadName, 0, 0, utf8);
    }
    into += static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  }
  if (base.empty() || (dot && ext.empty())) {
    return Fail(Code::kBadName, 0, 0, utf8);
  }
  // DOS opens these as its devices, whatever the extension: a file of that
  // name could never be read.
  static const char* const kDevices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
      "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
      "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (const char* device : kDevices) {
    if (base == device) return Fail(Code::kBadName, 0, 0, utf8);
  }
  if (base.size() > 8) {
    return Fail(Code::kNameTooLong, static_cast<long long>(base.size()), 8,
                utf8);
  }
  if (ext.size() > 3) {
    return Fail(Code::kNameTooLong, static_cast<long long>(ext.size()), 3,
                utf8);
  }
  std::memset(out, ' ', 11);
  std::memcpy(out, base.data(), base.size());
  std::memcpy(out + 8, ext.data(), ext.size());
  if (out[0] == 0xE5) out[0] = 0x05;
  return Fail(Code::kOk);
}

Result Put(Store& store, const std::string& path,
           const std::vector<unsigned char>& data, const PutOptions& options) {
  Path parsed;
  Result r = Names(path, parsed);
  if (r.code != Code::kOk) return r;
  if (data.size() > 0xFFFFFFFFu) {
    return Fail(Code::kNoRoom, 0, static_cast<long long>(data.size()));
  }
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;
  Folder f;
  r = Parent(v, parsed, f);
  if (r.code != Code::kOk) return r;

  long at = FindEntry(f, parsed.names.back().data());
  if (at >= 0) {
    const unsigned char* d = &f.bytes[static_cast<std::size_t>(at)];
    if ((d[11] & 0x10) != 0) return Fail(Code::kIsFolder, 0, 0, path);
    if (!options.replace) return Fail(Code::kExists, 0, 0, path);
    int first = U16(d + 26);
    if (first != 0) {
      Chain old = v.ChainOf(first);
      if (old.fault == nullptr) {
        for (int c : old.clusters) v.Set(c, 0);
      }
    }
  }
  long long cluster = v.ClusterBytes();
  int needed = static_cast<int>(
      (static_cast<long long>(data.size()) + cluster - 1) / cluster);
  int spare = v.FreeClusters();
  if (needed > spare) {
    return Fail(Code::kNoRoom, static_cast<long long>(spare) * cluster,
                static_cast<long long>(data.size()));
  }
  if (at < 0) {
    r = NewEntry(v, f, needed, at);
    if (r.code == Code::kNoRoom) r.limit = static_cast<long long>(data.size());
    if (r.code != Code::kOk) return r;
    Take(f, at);
  }
  std::vector<int> chain = v.Allocate(needed);
  FillEntry(f.bytes, static_cast<std::size_t>(at), parsed.names.back().data(),
            options.attributes & 0x27, options.time,
            chain.empty() ? 0 : chain[0],
            static_cast<unsigned long>(data.size()));
  v.StageClusters(chain, data);
  v.StageFolder(f);
  v.StageFats();
  return v.Write();
}

Result Remove(Store& store, const std::string& path, const Options& options) {
  Path parsed;
  Result r = Names(path, parsed);
  if (r.code != Code::kOk) return r;
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;
  Folder f;
  r = Parent(v, parsed, f);
  if (r.code != Code::kOk) return r;
  long at = FindEntry(f, parsed.names.back().data());
  if (at < 0) return Fail(Code::kNotFound, 0, 0, path);
  unsigned char* d = &f.bytes[static_cast<std::size_t>(at)];
  int first = U16(d + 26);
  if ((d[11] & 0x10) != 0) {
    Folder sub;
    if (first >= 2 && first < v.Clusters()) {
      r = v.LoadFolder(first, sub);
      if (r.code != Code::kOk) return r;
      for (std::size_t k = 0; k + kEntry <= sub.bytes.size(); k += kEntry) {
        const unsigned char* e = &sub.bytes[k];
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5 || (e[0] == '.' && (e[1] == ' ' || e[1] == '.'))) {
          continue;
        }
        return Fail(Code::kIsFolder, 0, 0, path);
      }
    }
  }
  if (first != 0) {
    Chain chain = v.ChainOf(first);
    for (int c : chain.clusters) v.Set(c, 0);
  }
  d[0] = 0xE5;
  // The long-name pieces that belong to it go with it.
  for (long k = at - kEntry; k >= 0; k -= kEntry) {
    unsigned char* e = &f.bytes[static_cast<std::size_t>(k)];
    if (e[11] != 0x0F || e[0] == 0xE5) break;
    e[0] = 0xE5;
  }
  v.StageFolder(f);
  v.StageFats();
  return v.Write();
}

Result MakeFolder(Store& store, const std::string& path, const Stamp& time,
                  const Options& options) {
  Path parsed;
  Result r = Names(path, parsed);
  if (r.code != Code::kOk) return r;
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;
  Folder f;
  r = Parent(v, parsed, f);
  if (r.code != Code::kOk) return r;
  if (FindEntry(f, parsed.names.back().data()) >= 0) {
    return Fail(Code::kExists, 0, 0, path);
  }
  if (v.FreeClusters() < 1) return Fail(Code::kNoRoom, 0, v.ClusterBytes());
  long at = 0;
  r = NewEntry(v, f, 1, at);
  if (r.code == Code::kNoRoom) r.limit = v.ClusterBytes();
  if (r.code != Code::kOk) return r;
  Take(f, at);
  std::vector<int> got = v.Allocate(1);
  Bytes cluster(static_cast<std::size_t>(v.ClusterBytes()), 0);
  unsigned char dot[11], dotdot[11];
  std::memset(dot, ' ', 11);
  std::memset(dotdot, ' ', 11);
  dot[0] = dotdot[0] = dotdot[1] = '.';
  FillEntry(cluster, 0, dot, 0x10, time, got[0], 0);
  FillEntry(cluster, kEntry, dotdot, 0x10, time, f.cluster, 0);
  FillEntry(f.bytes, static_cast<std::size_t>(at), parsed.names.back().data(),
            0x10, time, got[0], 0);
  v.StageClusters(got, cluster);
  v.StageFolder(f);
  v.StageFats();
  return v.Write();
}

}  // namespace fat12
}  // namespace fs
