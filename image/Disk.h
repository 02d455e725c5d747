// A disk that holds its data: what every container's reader fills and every
// writer reads. Plain values; a disk owns its sectors' bytes, so memory is
// in proportion to the disk the file really holds (readers check each count
// a header claims against the bytes present before they reserve anything).
//
// Tracks are indexed t = C x 2 + H by physical position (cylinder C, head
// H), as D88 and most PC-98 containers number them; a disk of one head
// leaves the odd indices absent. Within a track the sectors keep the order
// the container stores them in (the order a controller meets them).
#ifndef D88CUT_IMAGE_DISK_H_
#define D88CUT_IMAGE_DISK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace disk {

// The disk BIOS result byte that D88 and NFD keep for each sector.
constexpr int kStatusOk = 0x00;
constexpr int kStatusDeleted = 0x10;  // deleted data read as such
constexpr int kStatusIdCrc = 0xA0;    // CRC error in the ID field
constexpr int kStatusDataCrc = 0xB0;  // CRC error in the data field
constexpr int kStatusNoId = 0xE0;     // no ID address mark
constexpr int kStatusNoData = 0xF0;   // ID found, no data address mark

struct Sector {
  std::uint8_t c = 0, h = 0, r = 0, n = 0;  // the ID as recorded
  bool fm = false;                 // recorded in FM (single density), else MFM
  int rateKbps = 0;                // 250, 300, 500, 1000; 0 when not known
  bool deleted = false;            // deleted data address mark
  std::uint8_t status = 0;         // BIOS status (kStatus...)
  std::vector<std::uint8_t> data;  // as stored; may differ from 128 << n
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

struct Disk {
  int heads = 2;              // 1 or 2
  std::vector<Track> tracks;  // index C x 2 + H; absent ones not present
  bool writeProtected = false;
  std::string comment;  // the container's memo, comment or name, its own
                        // bytes (code page 932 for the PC-98 ones)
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

// Whether two disks hold the same sectors in the same tracks, in the same
// order, with the same IDs, marks, statuses and bytes (rates and the D88
// facts left aside).
bool SameSectors(const Disk& a, const Disk& b);

}  // namespace disk

#endif  // D88CUT_IMAGE_DISK_H_
