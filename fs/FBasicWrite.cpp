// F-BASIC changed through a Store: the ID sector, the FAT and the whole
// directory read and checked, every live entry's chain walked (no two may
// share a group), then the change planned in memory: the FAT's new bytes,
// the directory's, the file's sectors. Only when every sector the change
// writes is known to be writable is the first one written, and only the
// sectors whose bytes change are.
#include "fs/FBasicWrite.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "fs/Chain.h"
#include "fs/FileSystem.h"

namespace fs {
namespace fbasic {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kSector = 256;
constexpr int kSpt = 16;
constexpr int kEntry = 32;
constexpr int kDirSectors = 29;
constexpr int kEntries = kDirSectors * kSector / kEntry;  // 232
constexpr int kFatAt = 5;                                 // group 0's byte
constexpr unsigned char kFree = 0xFF;
constexpr unsigned char kLast = 0xC0;
constexpr unsigned char kDeleted = 0x00;
constexpr unsigned char kEnd = 0xFF;

Result Fail(Code code, long long value = 0, long long limit = 0,
            const std::string& path = "") {
  Result r;
  r.code = code;
  r.value = value;
  r.limit = limit;
  r.path = path;
  return r;
}

// Where the directory's sector k lies: C1 H0 R4-R16, then C1 H1 R1-R16.
void DirPlace(int k, int& h, int& r) {
  h = k < 13 ? 0 : 1;
  r = k < 13 ? 4 + k : k - 12;
}

long long SectorNumber(int c, int h, int r) {
  return static_cast<long long>(c) * 2 * kSpt + h * kSpt + r - 1;
}

// One UTF-8 character from s at i, or -1 (a byte no UTF-8 starts or goes on
// with, a character written longer than it needs, a surrogate).
long NextChar(const std::string& s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
  if (more < 0 || b > 0xF4) return -1;
  long cp = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (i >= s.size()) return -1;
    auto c = static_cast<unsigned char>(s[i++]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (c & 0x3F);
  }
  static const long kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return -1;
  }
  return cp;
}

class Volume {
 public:
  explicit Volume(Store& store) : store_(store) {}

  Result Open(const Options& options) {
    for (int k = 1; k <= kSpt; ++k) {
      std::size_t size = 0;
      if (store_.Size(1, 0, k, size) != StoreCode::kOk || size != kSector) {
        return Fail(Code::kNoVolume, 2);
      }
    }
    // 2DD where the disk goes on past the 2D's 40 cylinders (and the few a
    // drive may have written beyond them), as the reader takes it.
    const disk::Disk& d = store_.disk();
    int cylinders = 0;
    for (std::size_t t = 0; t < d.tracks.size(); ++t) {
      if (d.tracks[t].present) cylinders = static_cast<int>(t / 2) + 1;
    }
    bool twoDd = cylinders > 42;
    spg_ = twoDd ? 16 : 8;
    groups_ = twoDd ? 156 : 152;

    unsigned char id[kSector];
    StoreCode got = store_.Read(0, 0, 3, id, kSector);
    if (got == StoreCode::kNoTrack || got == StoreCode::kNoSector ||
        got == StoreCode::kSize) {
      return Fail(Code::kNoVolume, 2);
    }
    if (id[0] != (twoDd ? 'E' : 'S') && !options.force) {
      return Fail(Code::kNoVolume, 0);
    }
    fat_.assign(kSector, 0);
    Result r = ReadOne(1, 0, 1, fat_.data());
    if (r.code != Code::kOk) return r;
    if ((fat_[0] != 0x00 || fat_[1] != 0xFF) && !options.force) {
      return Fail(Code::kNoVolume, 1);
    }
    fatBefore_ = fat_;
    dir_.assign(static_cast<std::size_t>(kDirSectors) * kSector, 0);
    for (int k = 0; k < kDirSectors; ++k) {
      int h, rr;
      DirPlace(k, h, rr);
      r = ReadOne(1, h, rr, &dir_[static_cast<std::size_t>(k) * kSector]);
      if (r.code != Code::kOk) return r;
    }
    dirBefore_ = dir_;

    // The live entries, up to the first that ends the directory.
    owner_.assign(static_cast<std::size_t>(groups_), 0);
    for (int e = 0; e < kEntries; ++e) {
      const unsigned char* p = Entry(e);
      if (p[0] == kEnd) break;
      if (p[0] == kDeleted) continue;
      live_.push_back(e);
      Chain chain = ChainOf(p[14]);
      int crossed = -1;
      for (int g : chain.clusters) {
        if (owner_[static_cast<std::size_t>(g)]++ != 0 && crossed < 0) {
          crossed = g;
        }
      }
      if ((chain.fault != nullptr || crossed >= 0) && !options.force) {
        return Fail(Code::kBrokenChain,
                    chain.fault != nullptr ? chain.at : crossed, 0,
                    Joined(Jis0201(p, 8), ""));
      }
    }
    return Fail(Code::kOk);
  }

  unsigned char* Entry(int e) {
    return &dir_[static_cast<std::size_t>(e) * kEntry];
  }

  // The live entry stored as name, or -1.
  int Find(const unsigned char* name) {
    for (int e : live_) {
      if (std::memcmp(Entry(e), name, 8) == 0) return e;
    }
    return -1;
  }

  // The first entry free for a new file: deleted, or the end mark (the one
  // after it then becomes the end, so that whatever lay past the end stays
  // past it); -1 when there is none.
  int Take() {
    for (int e = 0; e < kEntries; ++e) {
      unsigned char first = Entry(e)[0];
      if (first == kDeleted) return e;
      if (first == kEnd) {
        if (e + 1 < kEntries) Entry(e + 1)[0] = kEnd;
        return e;
      }
    }
    return -1;
  }

  Chain ChainOf(int first) const {
    return WalkChain(first, 0, groups_, [this](int g) {
      unsigned v = fat_[static_cast<std::size_t>(kFatAt + g)];
      if (v < static_cast<unsigned>(groups_)) {
        return Link{Link::kNext, static_cast<int>(v)};
      }
      if (v >= kLast && v < kLast + static_cast<unsigned>(spg_)) {
        return Link{Link::kEnd, static_cast<int>(v - kLast) + 1};
      }
      if (v == kFree) return Link{Link::kFree, 0};
      if (v == 0xFE) return Link{Link::kReserved, 0};
      return Link{Link::kBad, 0};
    });
  }

  unsigned char Get(int g) const {
    return fat_[static_cast<std::size_t>(kFatAt + g)];
  }
  void Set(int g, unsigned v) {
    fat_[static_cast<std::size_t>(kFatAt + g)] =
        static_cast<unsigned char>(v & 0xFF);
  }
  int Owners(int g) const { return owner_[static_cast<std::size_t>(g)]; }
  void Disown(int g) { --owner_[static_cast<std::size_t>(g)]; }

  // A group that may be given: free in the FAT, and no broken chain's.
  bool Giveable(int g) const { return Get(g) == kFree && Owners(g) == 0; }

  int FreeGroups() const {
    int n = 0;
    for (int g = 0; g < groups_; ++g) n += Giveable(g) ? 1 : 0;
    return n;
  }

  int Spg() const { return spg_; }

  // The n lowest groups that may be given, chained, the last ending with
  // lastSectors used.
  std::vector<int> Allocate(int n, int lastSectors) {
    std::vector<int> got;
    for (int g = 0; g < groups_ && static_cast<int>(got.size()) < n; ++g) {
      if (Giveable(g)) got.push_back(g);
    }
    for (std::size_t k = 0; k < got.size(); ++k) {
      Set(got[k], k + 1 < got.size()
                      ? static_cast<unsigned>(got[k + 1])
                      : kLast + static_cast<unsigned>(lastSectors - 1));
    }
    return got;
  }

  // Sector k of group g.
  void Place(int g, int k, int& c, int& h, int& r) const {
    int s = g * spg_ + k;
    c = 2 + s / (2 * kSpt);
    h = (s / kSpt) % 2;
    r = s % kSpt + 1;
  }

  void Stage(int c, int h, int r, const unsigned char* p) {
    staged_[SectorNumber(c, h, r)].assign(p, p + kSector);
  }

  // The file's sectors: the data, the last one filled with fill.
  void StageData(const std::vector<int>& chain, int sectors, const Bytes& data,
                 unsigned char fill) {
    unsigned char sector[kSector];
    std::size_t at = 0;
    for (int s = 0; s < sectors; ++s) {
      std::memset(sector, fill, kSector);
      std::size_t take = at < data.size()
                             ? std::min<std::size_t>(kSector, data.size() - at)
                             : 0;
      if (take > 0) std::memcpy(sector, data.data() + at, take);
      at += kSector;
      int c, h, r;
      Place(chain[static_cast<std::size_t>(s / spg_)], s % spg_, c, h, r);
      Stage(c, h, r, sector);
    }
  }

  // The FAT and the directory's sectors whose bytes changed.
  void StageTables() {
    if (fat_ != fatBefore_) Stage(1, 0, 1, fat_.data());
    for (int k = 0; k < kDirSectors; ++k) {
      std::size_t off = static_cast<std::size_t>(k) * kSector;
      if (std::memcmp(&dir_[off], &dirBefore_[off], kSector) != 0) {
        int h, r;
        DirPlace(k, h, r);
        Stage(1, h, r, &dir_[off]);
      }
    }
  }

  // Writes what was staged, or nothing when any sector of it cannot be.
  Result Write() {
    long long failed = 0;
    StoreCode code = StoreCode::kOk;
    if (!WriteAll(
            store_, staged_,
            [](long long s, int& c, int& h, int& r) {
              c = C(s);
              h = H(s);
              r = R(s);
            },
            failed, code)) {
      if (code == StoreCode::kProtected) return Fail(Code::kProtected);
      return Fail(Code::kSector, failed, static_cast<long long>(code));
    }
    return Fail(Code::kOk);
  }

 private:
  static int C(long long s) { return static_cast<int>(s / (2 * kSpt)); }
  static int H(long long s) { return static_cast<int>(s / kSpt % 2); }
  static int R(long long s) { return static_cast<int>(s % kSpt) + 1; }

  // A sector recorded with a mark is read as it stands (the reader takes it
  // so too); only a write into it is refused, when the change needs one.
  Result ReadOne(int c, int h, int r, unsigned char* out) {
    StoreCode got = store_.Read(c, h, r, out, kSector);
    if (got != StoreCode::kOk && got != StoreCode::kMarked) {
      return Fail(Code::kSector, SectorNumber(c, h, r),
                  static_cast<long long>(got));
    }
    return Fail(Code::kOk);
  }

  Store& store_;
  int spg_ = 8, groups_ = 152;
  Bytes fat_, fatBefore_, dir_, dirBefore_;
  std::vector<int> live_;
  std::vector<int> owner_;
  std::map<long long, Bytes> staged_;
};

void Put16(unsigned char* p, long v) {
  p[0] = static_cast<unsigned char>(v >> 8 & 0xFF);
  p[1] = static_cast<unsigned char>(v & 0xFF);
}

}  // namespace

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"2D", "320 KB", 40, 8, 152, 0x00, 'S'},
      {"2DD", "640 KB", 80, 16, 156, 0x10, 'E'},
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

Result Format(const Form& form, disk::Disk& out) {
  disk::Disk d;
  d.heads = 2;
  d.d88.media = form.d88Media;
  d.tracks.resize(static_cast<std::size_t>(form.cylinders) * 2);
  for (int c = 0; c < form.cylinders; ++c) {
    for (int h = 0; h < 2; ++h) {
      disk::Track& t = d.tracks[static_cast<std::size_t>(c * 2 + h)];
      t.present = true;
      for (int r = 1; r <= kSpt; ++r) {
        disk::Sector s;
        s.c = static_cast<std::uint8_t>(c);
        s.h = static_cast<std::uint8_t>(h);
        s.r = static_cast<std::uint8_t>(r);
        s.n = 1;
        s.rateKbps = 250;
        // The system track is DSKINI's 0xFF: every FAT byte a free group,
        // every directory entry the end.
        s.data.assign(kSector, c == 1 ? 0xFF : 0xE5);
        t.sectors.push_back(std::move(s));
      }
    }
  }
  std::vector<std::uint8_t>& id = d.tracks[0].sectors[2].data;
  std::fill(id.begin(), id.end(), 0x00);
  id[0] = static_cast<unsigned char>(form.id);
  id[1] = ' ';
  id[2] = ' ';
  d.tracks[2].sectors[0].data[0] = 0x00;  // the FAT's first byte
  out = std::move(d);
  return Result{};
}

Result EntryName(const std::string& utf8, unsigned char out[8]) {
  Bytes name;
  std::size_t i = 0;
  while (i < utf8.size()) {
    long cp = NextChar(utf8, i);
    unsigned char b = 0;
    if (cp >= 0x20 && cp < 0x7F && cp != '\\' && cp != '~') {
      if (std::strchr("\":()", static_cast<int>(cp)) != nullptr) {
        return Fail(Code::kBadName, 0, 0, utf8);
      }
      b = static_cast<unsigned char>(cp);
    } else if (cp == 0xA5) {
      b = 0x5C;
    } else if (cp == 0x203E) {
      b = 0x7E;
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      b = static_cast<unsigned char>(0xA1 + (cp - 0xFF61));
    } else {
      return Fail(Code::kBadName, 0, 0, utf8);
    }
    name.push_back(b);
  }
  // Blanks pad a name: one first or last would not come back.
  if (name.empty() || name.front() == ' ' || name.back() == ' ') {
    return Fail(Code::kBadName, 0, 0, utf8);
  }
  if (name.size() > 8) {
    return Fail(Code::kNameTooLong, static_cast<long long>(name.size()), 8,
                utf8);
  }
  std::memset(out, ' ', 8);
  std::memcpy(out, name.data(), name.size());
  return Fail(Code::kOk);
}

Result MachineFile(const std::vector<unsigned char>& body, long load, long exec,
                   std::vector<unsigned char>& out) {
  if (body.size() > 0xFFFF) {
    return Fail(Code::kTooLong, static_cast<long long>(body.size()), 0xFFFF);
  }
  if (load < 0 || load > 0xFFFF) return Fail(Code::kBadAddress, load);
  if (exec < 0 || exec > 0xFFFF) return Fail(Code::kBadAddress, exec);
  out.assign(5, 0x00);
  Put16(&out[1], static_cast<long>(body.size()));
  Put16(&out[3], load);
  out.insert(out.end(), body.begin(), body.end());
  const unsigned char trailer[5] = {0xFF, 0x00, 0x00,
                                    static_cast<unsigned char>(exec >> 8),
                                    static_cast<unsigned char>(exec & 0xFF)};
  out.insert(out.end(), trailer, trailer + 5);
  return Fail(Code::kOk);
}

Result Put(Store& store, const std::string& name,
           const std::vector<unsigned char>& data, const PutOptions& options) {
  unsigned char stored[8];
  Result r = EntryName(name, stored);
  if (r.code != Code::kOk) return r;
  Bytes wrapped;
  const Bytes* bytes = &data;
  if (options.type == Type::kMachine && options.addresses) {
    r = MachineFile(data, options.load, options.exec, wrapped);
    if (r.code != Code::kOk) return r;
    bytes = &wrapped;
  }
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;

  int at = v.Find(stored);
  if (at >= 0) {
    if (!options.replace) return Fail(Code::kExists, 0, 0, name);
    // The old file's groups are the new one's to take, but for any another
    // chain reaches too (a forced write into a broken disk).
    Chain old = v.ChainOf(v.Entry(at)[14]);
    for (int g : old.clusters) {
      v.Disown(g);
      if (v.Owners(g) == 0) v.Set(g, kFree);
    }
  }
  const long long groupBytes = static_cast<long long>(v.Spg()) * kSector;
  const long long size = static_cast<long long>(bytes->size());
  long long sectors = std::max<long long>(1, (size + kSector - 1) / kSector);
  long long needed = (sectors + v.Spg() - 1) / v.Spg();
  int spare = v.FreeGroups();
  if (needed > spare) {
    return Fail(Code::kNoRoom, spare * groupBytes, size);
  }
  if (at < 0) {
    at = v.Take();
    if (at < 0) return Fail(Code::kDirectoryFull, kEntries);
  }
  int n = static_cast<int>(needed);
  int lastSectors = static_cast<int>(sectors - (needed - 1) * v.Spg());
  std::vector<int> chain = v.Allocate(n, lastSectors);

  unsigned char* e = v.Entry(at);
  std::memcpy(e, stored, 8);
  std::memset(e + 8, 0x00, 8);
  std::memset(e + 16, 0xFF, 16);
  e[11] = static_cast<unsigned char>(options.type);
  e[12] = options.mode == Mode::kBinary ? 0x00 : 0xFF;
  e[13] = options.mode == Mode::kRandom ? 0xFF : 0x00;
  e[14] = static_cast<unsigned char>(chain[0]);

  v.StageData(chain, static_cast<int>(sectors), *bytes,
              options.mode == Mode::kAscii ? 0x1A : 0x00);
  v.StageTables();
  return v.Write();
}

Result Remove(Store& store, const std::string& name, const Options& options) {
  unsigned char stored[8];
  Result r = EntryName(name, stored);
  if (r.code != Code::kOk) return r;
  Volume v(store);
  r = v.Open(options);
  if (r.code != Code::kOk) return r;
  int at = v.Find(stored);
  if (at < 0) return Fail(Code::kNotFound, 0, 0, name);
  Chain chain = v.ChainOf(v.Entry(at)[14]);
  for (int g : chain.clusters) {
    v.Disown(g);
    if (v.Owners(g) == 0) v.Set(g, kFree);
  }
  v.Entry(at)[0] = kDeleted;
  v.StageTables();
  return v.Write();
}

}  // namespace fbasic
}  // namespace fs
