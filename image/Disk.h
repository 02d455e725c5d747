// A disk that holds its data: what every container's reader fills and every
// writer reads. Plain values; a disk owns its sectors' bytes, so memory is
// in proportion to the disk the file really holds (readers check each count
// a header claims against the bytes present before they reserve anything),
// unless its reader ran inside a ViewScope: then sectors stored plainly in
// the container view its bytes, which must outlive the disk.
//
// Tracks are indexed t = C x 2 + H by physical position (cylinder C, head
// H), as D88 and most PC-98 containers number them; a disk of one head
// leaves the odd indices absent. Within a track the sectors keep the order
// the container stores them in (the order a controller meets them).
#ifndef D88CUT_IMAGE_DISK_H_
#define D88CUT_IMAGE_DISK_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace disk {

// While one lives on a thread, readers there let a sector whose bytes are
// stored as they are in the container view those bytes rather than copy
// them: for a caller whose container bytes outlive every disk read from
// them (read, written out, dropped). Scopes nest.
class ViewScope {
 public:
  ViewScope();
  ~ViewScope();
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;

 private:
  bool outer_;
};

// Whether a ViewScope lives on this thread.
bool Viewing();

// A sector's bytes: its own, or (taken inside a ViewScope) a view of the
// container's. Reading through a const Bytes never copies; anything that
// may change them (a non-const data(), begin() or [] too) first makes them
// its own, so a view never writes into the container: read a view through
// a const reference to keep it one.
class Bytes {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  Bytes() = default;
  Bytes(std::vector<std::uint8_t> v) : own_(std::move(v)) {}  // NOLINT
  Bytes(std::initializer_list<std::uint8_t> l) : own_(l) {}
  Bytes(std::size_t n, std::uint8_t v) : own_(n, v) {}
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  Bytes(It first, It last) : own_(first, last) {}

  // Views p[0, n) inside a ViewScope, else copies it.
  void Take(const std::uint8_t* p, std::size_t n) {
    if (Viewing()) {
      std::vector<std::uint8_t>().swap(own_);
      view_ = p;
      viewSize_ = n;
      viewing_ = true;
    } else {
      assign(p, p + n);
    }
  }
  bool IsView() const { return viewing_; }

  std::size_t size() const { return viewing_ ? viewSize_ : own_.size(); }
  bool empty() const { return size() == 0; }
  const std::uint8_t* data() const { return viewing_ ? view_ : own_.data(); }
  std::uint8_t* data() { return Own().data(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  iterator begin() { return Own().data(); }
  iterator end() { return Own().data() + own_.size(); }
  const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
  std::uint8_t& operator[](std::size_t i) { return Own()[i]; }
  const std::uint8_t& front() const { return data()[0]; }
  const std::uint8_t& back() const { return data()[size() - 1]; }

  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    viewing_ = false;
    own_.assign(first, last);
  }
  void assign(std::size_t n, std::uint8_t v) {
    viewing_ = false;
    own_.assign(n, v);
  }
  void resize(std::size_t n) { Own().resize(n); }
  void resize(std::size_t n, std::uint8_t v) { Own().resize(n, v); }
  void reserve(std::size_t n) { Own().reserve(n); }
  void clear() {
    viewing_ = false;
    own_.clear();
  }
  void push_back(std::uint8_t v) { Own().push_back(v); }
  void pop_back() { Own().pop_back(); }
  template <typename It>
  iterator insert(const_iterator at, It first, It last) {
    std::size_t i = static_cast<std::size_t>(at - data());
    std::vector<std::uint8_t>& v = Own();
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), first, last);
    return v.data() + i;
  }
  std::vector<std::uint8_t> Vector() const {
    return std::vector<std::uint8_t>(begin(), end());
  }
  // As a vector, for code written for one: a view becomes a copy of its
  // own first (logically const: the bytes stay the same).
  operator const std::vector<std::uint8_t>&() const { return Own(); }
  operator std::vector<std::uint8_t>&() { return Own(); }  // NOLINT

  friend bool operator==(const Bytes& a, const Bytes& b) {
    return a.size() == b.size() && Same(a.data(), b.data(), a.size());
  }
  friend bool operator!=(const Bytes& a, const Bytes& b) { return !(a == b); }
  friend bool operator==(const Bytes& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && Same(a.data(), b.data(), a.size());
  }
  friend bool operator==(const std::vector<std::uint8_t>& a, const Bytes& b) {
    return b == a;
  }
  friend bool operator!=(const Bytes& a, const std::vector<std::uint8_t>& b) {
    return !(a == b);
  }
  friend bool operator!=(const std::vector<std::uint8_t>& a, const Bytes& b) {
    return !(b == a);
  }

 private:
  static bool Same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
  std::vector<std::uint8_t>& Own() const {
    if (viewing_) {
      own_.assign(view_, view_ + viewSize_);
      viewing_ = false;
    }
    return own_;
  }

  mutable std::vector<std::uint8_t> own_;
  const std::uint8_t* view_ = nullptr;
  std::size_t viewSize_ = 0;
  mutable bool viewing_ = false;
};

// The disk BIOS result byte that D88 and NFD keep for each sector.
constexpr int kStatusOk = 0x00;
constexpr int kStatusDeleted = 0x10;  // deleted data read as such
constexpr int kStatusIdCrc = 0xA0;    // CRC error in the ID field
constexpr int kStatusDataCrc = 0xB0;  // CRC error in the data field
constexpr int kStatusNoId = 0xE0;     // no ID address mark
constexpr int kStatusNoData = 0xF0;   // ID found, no data address mark

struct Sector {
  std::uint8_t c = 0, h = 0, r = 0, n = 0;  // the ID as recorded
  bool fm = false;          // recorded in FM (single density), else MFM
  int rateKbps = 0;         // 250, 300, 500, 1000; 0 when not known
  bool deleted = false;     // deleted data address mark
  std::uint8_t status = 0;  // BIOS status (kStatus...)
  Bytes data;               // as stored; may differ from 128 << n
};

struct Track {
  bool present = false;  // the container stores this track (it may hold no
                         // sector: a track formatted with nothing readable)
  std::vector<Sector> sectors;
};

// What a D88 header says beyond the sectors, kept so that a D88 read and
// written again comes out byte for byte; readers of other containers set
// media from the geometry they found and leave fromD88 false.
struct D88Facts {
  bool fromD88 = false;
  std::uint8_t name[17] = {};        // the name field as stored, NUL and all
  std::uint8_t reserved[9] = {};     // bytes 0x11-0x19 as stored
  std::uint8_t writeProtect = 0;     // the byte as stored (0x10: protected)
  std::uint8_t media = 0;            // 0x00 2D, 0x10 2DD, 0x20 2HD, 0x30 1D,
                                     // 0x40 1DD
  std::uint32_t headerSize = 0x2B0;  // 0x2B0, or 0x2A0 (160-entry table)
};

// A date and time as a container records it (TD0's comment block), the
// year in full, the month 1-12; the fields as stored, unchecked.
struct Stamp {
  bool present = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Disk {
  int heads = 2;              // 1 or 2
  std::vector<Track> tracks;  // index C x 2 + H; absent ones not present
  bool writeProtected = false;
  std::string comment;  // the container's memo, comment or name, its own
                        // bytes (code page 932 for the PC-98 ones)
  Stamp commentDate;    // when the comment was written (TD0), which no
                        // D88 field holds
  D88Facts d88;

  int Cylinders() const { return static_cast<int>((tracks.size() + 1) / 2); }
  // The track at index t, made present-less if t lies past the end.
  Track& At(int t) {
    if (static_cast<std::size_t>(t) >= tracks.size()) {
      tracks.resize(static_cast<std::size_t>(t) + 1);
    }
    return tracks[static_cast<std::size_t>(t)];
  }
  const Track* Find(int t) const {
    return t >= 0 && static_cast<std::size_t>(t) < tracks.size()
               ? &tracks[static_cast<std::size_t>(t)]
               : nullptr;
  }
};

// The nominal data bytes of size code n (128 << n), or 0 past n = 7: no
// controller formats larger sectors.
inline std::size_t NominalSize(int n) {
  return n >= 0 && n <= 7 ? std::size_t{128} << n : 0;
}

// Every present sector of the disk.
std::size_t SectorCount(const Disk& d);

// The disk's data bytes, all sectors together.
std::size_t DataBytes(const Disk& d);

// The name the D88 field would hold, NUL-terminated within 17 bytes: the
// D88 name when the disk came from D88, else the comment's first line cut
// to 16 bytes without splitting a two-byte code page 932 character.
void D88Name(const Disk& d, std::uint8_t out[17]);

// The stamp as "YYYY-MM-DD HH:MM:SS" (each field its own digits when it
// overflows its width).
std::string StampText(const Stamp& s);

// Whether two disks hold the same sectors in the same tracks, in the same
// order, with the same IDs, marks, statuses and bytes (rates and the D88
// facts left aside).
bool SameSectors(const Disk& a, const Disk& b);

}  // namespace disk

#endif  // D88CUT_IMAGE_DISK_H_
