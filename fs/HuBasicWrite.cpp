// Hu-BASIC changed through a Store: the form found from the disk's
// sectors, the FAT read (one sector on 2D, two on 2DD and 2HD, each
// cluster's entry split into a low byte and a high one 128 further on),
// the system area's chain checked, every chain of every folder walked (no
// two may share a cluster, none may run into the system area), then the
// change planned in memory: the FAT's new bytes, the folder's new entry,
// the file's sectors. Only when every sector the change writes is known to
// be writable is the first one written, and only the sectors whose bytes
// change are.
#include "fs/HuBasicWrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "fs/Chain.h"
#include "fs/FileSystem.h"
#include "fs/FolderWalk.h"
#include "image/Cp932.h"

namespace fs {
namespace hubasic {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kSector = 256;
constexpr int kSpc = 16;
constexpr int kCluster = kSector * kSpc;
constexpr int kEntry = 32;
constexpr unsigned char kEnd = 0xFF;      // the mode that ends a directory
constexpr unsigned char kDeleted = 0x00;  // the mode of a deleted entry

Result Fail(Code code, long long value = 0, long long limit = 0,
            const std::string& path = "") {
  Result r;
  r.code = code;
  r.value = value;
  r.limit = limit;
  r.path = path;
  return r;
}

unsigned char Bcd(int v) {
  return static_cast<unsigned char>((v / 10 % 10) << 4 | v % 10);
}

// The name of an entry as the listing gives it.
std::string Listed(const unsigned char* d) {
  return DotsEscaped(Joined(Jis0201(d + 1, 13), Jis0201(d + 14, 3)));
}

int FirstOf(const unsigned char* d) {
  return (d[0x1E] & 0x7F) | (d[0x1F] & 0x7F) << 7 | (d[0x1D] & 0x7F) << 14;
}

// A folder's entries: the root's sectors, or a folder's clusters.
struct Folder {
  int cluster = -1;           // -1: the root
  std::vector<long> sectors;  // linear sectors, in order
  Bytes bytes, before;
};

class Volume {
 public:
  explicit Volume(Store& store) : store_(store) {}

  Result Open(const Options& options) {
    // The form: 256-byte sectors, 26 a track (2HD) or 16 (2D, 2DD by the
    // cylinders present), two heads.
    std::size_t size = 0;
    auto holds = [this, &size](int c, int h, int r) {
      return store_.Size(c, h, r, size) == StoreCode::kOk && size == kSector;
    };
    const disk::Disk& d = store_.disk();
    int last = -1;
    for (std::size_t t = 0; t < d.tracks.size(); ++t) {
      if (d.tracks[t].present) last = static_cast<int>(t);
    }
    const Form* form = nullptr;
    if (holds(0, 0, 1) && holds(0, 1, 1) && d.heads == 2) {
      if (holds(0, 0, 26)) {
        form = &Forms()[2];
      } else if (holds(0, 0, 16)) {
        form = &Forms()[last / 2 + 1 > 42 ? 1 : 0];
      }
    }
    if (form == nullptr) return Fail(Code::kNoVolume, 0);
    form_ = *form;

    fat_.assign(static_cast<std::size_t>(form_.fatSectors) * kSector, 0);
    for (int k = 0; k < form_.fatSectors; ++k) {
      Result r = ReadOne(form_.fatFirst + k,
                         &fat_[static_cast<std::size_t>(k) * kSector]);
      if (r.code != Code::kOk) return r;
    }
    before_ = fat_;

    // The system area is a chain of its own, 0 -> 1 -> end; on 2HD cluster
    // 2 (the root directory's) is ended on its own (0x8F) or chained on
    // from 1. Its clusters are never a file's, whatever the FAT says.
    owner_.assign(static_cast<std::size_t>(form_.clusters), 0);
    for (int c = 0; c < form_.reserved; ++c) {
      owner_[static_cast<std::size_t>(c)] = 1;
    }
    Chain system = ChainOf(0);
    bool sane = system.fault == nullptr && system.clusters.size() >= 2;
    for (int c = 0; c < form_.reserved; ++c) {
      bool in = std::find(system.clusters.begin(), system.clusters.end(), c) !=
                system.clusters.end();
      sane = sane && (in || LinkOf(c).kind == Link::kEnd);
    }
    for (int c : system.clusters) sane = sane && c < form_.reserved;
    if (!sane && !options.force) return Fail(Code::kNoVolume, 1);

    // Every chain of every folder: none may leave the table, end badly or
    // share a cluster with another.
    Folder root;
    Result r = LoadFolder(-1, root);
    if (r.code != Code::kOk) return r;
    auto kind = [](const unsigned char* e) {
      return e[0] == kEnd       ? EntryKind::kEnd
             : e[0] == kDeleted ? EntryKind::kSkip
                                : EntryKind::kLive;
    };
    auto visit = [&](const unsigned char* e, const std::string& path,
                     bool& enter, int& first) {
      first = FirstOf(e);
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
      // A folder reached twice crosses itself: it is read once.
      enter = (e[0] & 0x80) != 0;
      return Fail(Code::kOk);
    };
    return WalkFolders<Result>(
        std::move(root), kind, Listed, visit,
        [this](int first, Folder& sub) { return LoadFolder(first, sub); });
  }

  int Clusters() const { return form_.clusters; }
  int Owners(int c) const { return owner_[static_cast<std::size_t>(c)]; }

  Link LinkOf(int c) const {
    int k = c / 128, j = c % 128;
    if (c < 0 || k >= form_.fatSectors) return {Link::kBad, 0};
    unsigned low = fat_[static_cast<std::size_t>(k * kSector + j)];
    unsigned high = fat_[static_cast<std::size_t>(k * kSector + 128 + j)];
    if (low >= 0x80 && low <= 0x8F) {
      return {Link::kEnd, static_cast<int>(low & 0x0F) + 1};
    }
    if (low == 0 && high == 0) return {Link::kFree, 0};
    if (low >= 0x80 || high >= 0x80) return {Link::kBad, 0};
    return {Link::kNext, static_cast<int>(high * 128 + low)};
  }

  Chain ChainOf(int first) const {
    return WalkChain(first, 0, form_.clusters,
                     [this](int c) { return LinkOf(c); });
  }

  // Cluster c's entry: next cluster v (v < 0x80 x 128), or, with end, the
  // last cluster with v sectors used.
  void Set(int c, int v, bool end) {
    std::size_t at = static_cast<std::size_t>(c / 128 * kSector + c % 128);
    if (end) {
      fat_[at] = static_cast<unsigned char>(0x80 + v - 1);
      fat_[at + 128] = 0;
    } else {
      fat_[at] = static_cast<unsigned char>(v & 0x7F);
      fat_[at + 128] = static_cast<unsigned char>(v >> 7 & 0x7F);
    }
  }

  void Free(int c) {
    std::size_t at = static_cast<std::size_t>(c / 128 * kSector + c % 128);
    fat_[at] = 0;
    fat_[at + 128] = 0;
    owner_[static_cast<std::size_t>(c)] = 0;
  }

  // Free for a new file: free in the FAT and no chain's, even a broken one.
  bool Spare(int c) const {
    return owner_[static_cast<std::size_t>(c)] == 0 &&
           LinkOf(c).kind == Link::kFree;
  }

  int SpareClusters() const {
    int n = 0;
    for (int c = form_.reserved; c < form_.clusters; ++c) n += Spare(c);
    return n;
  }

  // The n lowest spare clusters.
  std::vector<int> Take(int n) {
    std::vector<int> got;
    for (int c = form_.reserved;
         c < form_.clusters && static_cast<int>(got.size()) < n; ++c) {
      if (Spare(c)) got.push_back(c);
    }
    for (int c : got) owner_[static_cast<std::size_t>(c)] = 1;
    return got;
  }

  Result LoadFolder(int cluster, Folder& f) {
    f.cluster = cluster;
    f.sectors.clear();
    if (cluster < 0) {
      for (int k = 0; k < kSpc; ++k) f.sectors.push_back(form_.dirFirst + k);
    } else {
      for (int c : ChainOf(cluster).clusters) {
        for (int k = 0; k < kSpc; ++k) {
          f.sectors.push_back(static_cast<long>(c) * kSpc + k);
        }
      }
    }
    f.bytes.assign(f.sectors.size() * kSector, 0);
    for (std::size_t k = 0; k < f.sectors.size(); ++k) {
      Result r = ReadOne(f.sectors[k], &f.bytes[k * kSector]);
      if (r.code != Code::kOk) return r;
    }
    f.before = f.bytes;
    return Fail(Code::kOk);
  }

  void Stage(long s, const unsigned char* p) {
    staged_[s].assign(p, p + kSector);
  }

  void StageFolder(const Folder& f) {
    for (std::size_t k = 0; k < f.sectors.size(); ++k) {
      const unsigned char* now = &f.bytes[k * kSector];
      if (std::memcmp(now, &f.before[k * kSector], kSector) != 0) {
        Stage(f.sectors[k], now);
      }
    }
  }

  void StageFat() {
    for (int k = 0; k < form_.fatSectors; ++k) {
      std::size_t off = static_cast<std::size_t>(k) * kSector;
      if (std::memcmp(&fat_[off], &before_[off], kSector) != 0) {
        Stage(form_.fatFirst + k, &fat_[off]);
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
  void Place(long s, int& c, int& h, int& r) const {
    long track = s / form_.spt;
    c = static_cast<int>(track / 2);
    h = static_cast<int>(track % 2);
    r = static_cast<int>(s % form_.spt) + 1;
  }

  Result ReadOne(long s, unsigned char* out) {
    int c, h, r;
    Place(s, c, h, r);
    StoreCode got = store_.Read(c, h, r, out, kSector);
    if (got != StoreCode::kOk) {
      return Fail(Code::kSector, s, static_cast<long long>(got));
    }
    return Fail(Code::kOk);
  }

  Store& store_;
  Form form_{};
  Bytes fat_, before_;
  std::vector<int> owner_;
  std::map<long, Bytes> staged_;
};

using Path = FolderPath<16>;

Result Names(const std::string& path, Path& out) {
  return SplitPath<Result>(path, out, EntryName);
}

// The live entry of folder f stored as name, or -1.
long FindEntry(const Folder& f, const unsigned char* name) {
  for (std::size_t at = 0; at + kEntry <= f.bytes.size(); at += kEntry) {
    const unsigned char* d = &f.bytes[at];
    if (d[0] == kEnd) break;
    if (d[0] == kDeleted) continue;
    if (std::memcmp(d + 1, name, 16) == 0) return static_cast<long>(at);
  }
  return -1;
}

// The first free entry of f (deleted, or the end), or -1. Taking the end
// moves the end mark to the next entry, so that whatever lay past the end
// stays past it.
long FreeEntry(Folder& f) {
  for (std::size_t at = 0; at + kEntry <= f.bytes.size(); at += kEntry) {
    unsigned char b = f.bytes[at];
    if (b == kDeleted) return static_cast<long>(at);
    if (b == kEnd) {
      std::size_t next = at + kEntry;
      if (next + kEntry <= f.bytes.size()) f.bytes[next] = kEnd;
      return static_cast<long>(at);
    }
  }
  return -1;
}

void Put16(unsigned char* p, long long v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8 & 0xFF);
}

// Entry at of f, made afresh.
void FillEntry(Folder& f, long at, int mode, const unsigned char* name,
               long long size, long long load, long long exec,
               const Stamp& time, int first) {
  std::size_t off = static_cast<std::size_t>(at);
  if (off > f.bytes.size() || f.bytes.size() - off < kEntry) return;
  unsigned char e[kEntry];
  e[0] = static_cast<unsigned char>(mode);
  std::memcpy(e + 1, name, 16);
  e[0x11] = 0x20;  // no password
  Put16(e + 0x12, size);
  Put16(e + 0x14, load);
  Put16(e + 0x16, exec);
  StampBytes(time, e + 0x18);
  e[0x1D] = static_cast<unsigned char>(first >> 14 & 0x7F);
  e[0x1E] = static_cast<unsigned char>(first & 0x7F);
  e[0x1F] = static_cast<unsigned char>(first >> 7 & 0x7F);
  std::copy(e, e + kEntry, f.bytes.begin() + static_cast<std::ptrdiff_t>(off));
}

// The folder that holds the path's last name, opened along the path.
Result Parent(Volume& v, const Path& path, Folder& f) {
  Result r = v.LoadFolder(-1, f);
  if (r.code != Code::kOk) return r;
  auto into = [&v](const unsigned char* d, const std::string& upto,
                   int& first) {
    if ((d[0] & 0x80) == 0) return Fail(Code::kNotFolder, 0, 0, upto);
    first = FirstOf(d);
    Chain chain = v.ChainOf(first);
    if (chain.fault != nullptr || first < 0 || first >= v.Clusters() ||
        v.Owners(first) != 1) {
      return Fail(Code::kBrokenChain, chain.fault != nullptr ? chain.at : first,
                  0, upto);
    }
    return Fail(Code::kOk);
  };
  return OpenParent<Result>(
      path, f, FindEntry, into,
      [&v](int first, Folder& sub) { return v.LoadFolder(first, sub); });
}

// Frees the clusters of the chain from first that are its alone.
void FreeChain(Volume& v, int first) {
  Chain chain = v.ChainOf(first);
  for (int c : chain.clusters) {
    if (v.Owners(c) == 1 && c >= 0 && c < v.Clusters()) v.Free(c);
  }
}

bool Blank(const std::string& s) {
  return !s.empty() && (s.front() == ' ' || s.back() == ' ');
}

}  // namespace

void StampBytes(const Stamp& s, unsigned char out[5]) {
  Stamp t = s;
  if (t.year < 1980) t = Stamp{};
  if (t.year > 2079) t = Stamp{2079, 12, 31, 23, 59, 0};
  auto clamp = [](int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
  };
  int month = clamp(t.month, 1, 12);
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
  int days = month == 2 && !leap ? 28 : kDays[month - 1];
  int day = clamp(t.day, 1, days);
  // The weekday (0 Sunday), by Sakamoto's rule.
  static const int kShift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = month < 3 ? t.year - 1 : t.year;
  int weekday = (y + y / 4 - y / 100 + y / 400 + kShift[month - 1] + day) % 7;
  out[0] = Bcd(t.year % 100);
  out[1] = static_cast<unsigned char>(month << 4 | weekday);
  out[2] = Bcd(day);
  out[3] = Bcd(clamp(t.hour, 0, 23));
  out[4] = Bcd(clamp(t.minute, 0, 59));
}

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"2D", "320 KB", 40, 2, 16, 250, 0x00, 14, 1, 16, 80, 2},
      {"2DD", "640 KB", 80, 2, 16, 250, 0x10, 14, 2, 16, 160, 2},
      {"2HD", "1 MB (X1turbo, 26 sectors a track)", 77, 2, 26, 500, 0x20, 28, 2,
       32, 250, 3},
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

Result Format(const Form& form, const FormatOptions& options, disk::Disk& out) {
  std::string name;
  if (!options.name.empty()) {
    if (!Utf8ToCp932(options.name, name)) {
      return Fail(Code::kBadName, 0, 0, options.name);
    }
    for (char ch : name) {
      if (static_cast<unsigned char>(ch) < 0x20) {
        return Fail(Code::kBadName, 0, 0, options.name);
      }
    }
    if (name.size() > 16) {
      return Fail(Code::kNameTooLong, static_cast<long long>(name.size()), 16,
                  options.name);
    }
  }
  disk::Disk d;
  d.heads = form.heads;
  d.d88.media = form.d88Media;
  d.comment = name;
  d.tracks.resize(static_cast<std::size_t>(form.cylinders) * 2);
  for (int c = 0; c < form.cylinders; ++c) {
    for (int h = 0; h < form.heads; ++h) {
      disk::Track& t = d.tracks[static_cast<std::size_t>(c * 2 + h)];
      t.present = true;
      for (int r = 1; r <= form.spt; ++r) {
        disk::Sector s;
        s.c = static_cast<std::uint8_t>(c);
        s.h = static_cast<std::uint8_t>(h);
        s.r = static_cast<std::uint8_t>(r);
        s.n = 1;
        s.rateKbps = form.rateKbps;
        s.data.assign(kSector, 0xE5);
        t.sectors.push_back(std::move(s));
      }
    }
  }
  auto sector = [&](int linear) -> std::vector<std::uint8_t>& {
    int track = linear / form.spt;
    return d.tracks[static_cast<std::size_t>(track)]
        .sectors[static_cast<std::size_t>(linear % form.spt)]
        .data;
  };
  // The FAT: the system area's chain, 0 -> 1, then its other clusters
  // ended each on its own; the entries of clusters the disk does not have
  // used (0x8F), so that no free cluster lies past the disk's end.
  Bytes fat(static_cast<std::size_t>(form.fatSectors) * kSector, 0);
  auto low = [&fat](int c) -> unsigned char& {
    return fat[static_cast<std::size_t>(c / 128 * kSector + c % 128)];
  };
  low(0) = 0x01;
  for (int c = 1; c < form.reserved; ++c) low(c) = 0x8F;
  for (int c = form.clusters; c < form.fatSectors * 128; ++c) low(c) = 0x8F;
  for (int k = 0; k < form.fatSectors; ++k) {
    std::copy(fat.begin() + k * kSector, fat.begin() + (k + 1) * kSector,
              sector(form.fatFirst + k).begin());
  }
  for (int k = 0; k < kSpc; ++k) {
    std::fill(sector(form.dirFirst + k).begin(),
              sector(form.dirFirst + k).end(), kEnd);
  }
  out = std::move(d);
  return Result{};
}

Result EntryName(const std::string& utf8, unsigned char out[16]) {
  // The X1 shows 0x5C as the yen sign and 0x7E as the overline, as the
  // listing does: those are taken for their bytes.
  std::string given;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t at = i;
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, i, cp)) return Fail(Code::kBadName, 0, 0, utf8);
    if (cp == 0xA5) {
      given += '\\';
    } else if (cp == 0x203E) {
      given += '~';
    } else {
      given += utf8.substr(at, i - at);
    }
  }
  std::string sjis;
  if (given.empty() || !Utf8ToCp932(given, sjis)) {
    return Fail(Code::kBadName, 0, 0, utf8);
  }
  // The extension follows the last dot that is a character of its own (a
  // trail byte 0x2E does not occur in code page 932).
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<unsigned char>(sjis[i]);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == '"' || b == ':' || b == '/') {
      return Fail(Code::kBadName, 0, 0, utf8);
    }
    if (b == '.') dot = i;
  }
  std::string base = sjis.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : sjis.substr(dot + 1);
  if (base.empty() || (dot != std::string::npos && ext.empty()) ||
      Blank(base) || Blank(ext)) {
    return Fail(Code::kBadName, 0, 0, utf8);
  }
  if (base.size() > 13) {
    return Fail(Code::kNameTooLong, static_cast<long long>(base.size()), 13,
                utf8);
  }
  if (ext.size() > 3) {
    return Fail(Code::kNameTooLong, static_cast<long long>(ext.size()), 3,
                utf8);
  }
  std::memset(out, ' ', 16);
  std::memcpy(out, base.data(), base.size());
  std::memcpy(out + 13, ext.data(), ext.size());
  return Fail(Code::kOk);
}

Result Put(Store& store, const std::string& path,
           const std::vector<unsigned char>& data, const PutOptions& options) {
  Path parsed;
  Result r = Names(path, parsed);
  if (r.code != Code::kOk) return r;
  for (long long a : {options.load, options.exec}) {
    if (a < 0 || a > 0xFFFF) return Fail(Code::kBadAddress, a, 0xFFFF);
  }
  bool exact = options.type != Type::kAsc;
  if (exact && data.size() > 0xFFFF) {
    return Fail(Code::kTooBig, static_cast<long long>(data.size()), 0xFFFF);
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
    if ((d[0] & 0x80) != 0) return Fail(Code::kIsFolder, 0, 0, path);
    if (!options.replace) return Fail(Code::kExists, 0, 0, path);
    if (v.ChainOf(FirstOf(d)).fault == nullptr) FreeChain(v, FirstOf(d));
  }
  // Even an empty file has its cluster, as Hu-BASIC keeps one.
  long long size = static_cast<long long>(data.size());
  int needed = static_cast<int>(
      std::max<long long>(1, (size + kCluster - 1) / kCluster));
  int spare = v.SpareClusters();
  if (needed > spare) {
    return Fail(Code::kNoRoom, static_cast<long long>(spare) * kCluster, size);
  }
  if (at < 0) {
    at = FreeEntry(f);
    if (at < 0) {
      return Fail(Code::kFolderFull,
                  static_cast<long long>(f.bytes.size() / kEntry));
    }
  }
  std::vector<int> chain = v.Take(needed);
  long long inLast = size - static_cast<long long>(needed - 1) * kCluster;
  int lastSectors = static_cast<int>(
      std::max<long long>(1, (inLast + kSector - 1) / kSector));
  Bytes sector(kSector);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    bool last = k + 1 == chain.size();
    v.Set(chain[k],
          last ? lastSectors : chain[std::min(k + 1, chain.size() - 1)], last);
    int sectors = last ? lastSectors : kSpc;
    for (int s = 0; s < sectors; ++s) {
      long long from = static_cast<long long>(k) * kCluster +
                       static_cast<long long>(s) * kSector;
      std::fill(sector.begin(), sector.end(), 0);
      long long take = std::min<long long>(kSector, size - from);
      if (take > 0) {
        std::memcpy(sector.data(), data.data() + from,
                    static_cast<std::size_t>(take));
      }
      v.Stage(static_cast<long>(chain[k]) * kSpc + s, sector.data());
    }
  }
  static const int kModes[] = {0x01, 0x02, 0x04};
  int mode =
      kModes[static_cast<int>(options.type)] | (options.attributes & 0x70);
  FillEntry(f, at, mode, parsed.names.back().data(), exact ? size : 0,
            options.load, options.exec, options.time, chain[0]);
  v.StageFolder(f);
  v.StageFat();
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
  int first = FirstOf(d);
  if ((d[0] & 0x80) != 0 && v.ChainOf(first).fault == nullptr) {
    Folder sub;
    r = v.LoadFolder(first, sub);
    if (r.code != Code::kOk) return r;
    for (std::size_t k = 0; k + kEntry <= sub.bytes.size(); k += kEntry) {
      if (sub.bytes[k] == kEnd) break;
      if (sub.bytes[k] != kDeleted) return Fail(Code::kIsFolder, 0, 0, path);
    }
  }
  FreeChain(v, first);
  d[0] = kDeleted;
  v.StageFolder(f);
  v.StageFat();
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
  if (v.SpareClusters() < 1) return Fail(Code::kNoRoom, 0, kCluster);
  long at = FreeEntry(f);
  if (at < 0) {
    return Fail(Code::kFolderFull,
                static_cast<long long>(f.bytes.size() / kEntry));
  }
  int cluster = v.Take(1)[0];
  v.Set(cluster, kSpc, true);
  Bytes empty(kSector, kEnd);
  for (int s = 0; s < kSpc; ++s) {
    v.Stage(static_cast<long>(cluster) * kSpc + s, empty.data());
  }
  FillEntry(f, at, 0x80, parsed.names.back().data(), 0, 0, 0, time, cluster);
  v.StageFolder(f);
  v.StageFat();
  return v.Write();
}

}  // namespace hubasic
}  // namespace fs
