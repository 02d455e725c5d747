// The D88 layout, once: where each field of a disk header and of a sector
// header lies, and how its little-endian numbers are read and written, byte
// by byte whatever the host's byte order. The reader, the writers, the
// tests' builder and the fuzz seeds all take their offsets from here.
//
// A D88 file is a chain of disks. The first disk starts at file offset 0;
// each disk runs for the number of bytes its header's disk-size field gives,
// header included, and the next disk starts right after it.
//
// Disk header, 688 (0x2B0) bytes:
//   0x000  17  disk name, zero-terminated text (code page 932)
//   0x011   9  reserved
//   0x01A   1  write-protect flag: 0x10 when protected
//   0x01B   1  media type (image/Media.h)
//   0x01C   4  disk size in bytes, this header included
//   0x020 656  track table: 164 u32 offsets of each track's first sector
//              header, counted from the start of this header; 0 = absent
//
// Track index t holds cylinder t / 2 on head t % 2. A track is a run of
// sectors stored back to back, each a sector header followed by its data.
//
// Sector header, 16 bytes:
//   0x0  1  C  cylinder          the four bytes C, H, R, N are the
//   0x1  1  H  head              sector ID a sector is found by
//   0x2  1  R  sector number
//   0x3  1  N  size code: nominal data size 128 << N
//   0x4  2  number of sectors in this track
//   0x6  1  density: 0x00 double (MFM), 0x40 single (FM)
//   0x7  1  deleted-data mark: 0x10 when the sector has one
//   0x8  1  status the controller gave when the disk was read: 0x00 fine,
//           0xA0 ID CRC error, 0xB0 data CRC error, 0xE0 no address mark,
//           0xF0 no data mark
//   0x9  5  reserved
//   0xE  2  data size: bytes of data that follow this header
#ifndef D88CUT_IMAGE_LAYOUT_H_
#define D88CUT_IMAGE_LAYOUT_H_

#include <cstddef>
#include <cstdint>

namespace d88 {

// Disk header.
constexpr int kDiskHeaderSize = 688;
constexpr int kNameField = 0x00;
constexpr int kNameFieldSize = 17;
constexpr int kWriteProtectField = 0x1A;
constexpr int kMediaField = 0x1B;
constexpr int kDiskSizeField = 0x1C;
constexpr int kTrackTableField = 0x20;
constexpr int kTrackCount = 164;
constexpr int kWriteProtected = 0x10;

// Sector header.
constexpr int kSectorHeaderSize = 16;
constexpr int kCylinderField = 0;
constexpr int kHeadField = 1;
constexpr int kRecordField = 2;
constexpr int kSizeCodeField = 3;
constexpr int kCountField = 4;
constexpr int kDensityField = 6;
constexpr int kDeletedField = 7;
constexpr int kStatusField = 8;
constexpr int kDataSizeField = 14;
constexpr int kSingleDensity = 0x40;  // the density byte of an FM sector
constexpr int kDeletedMark = 0x10;

// Where track t's entry lies in the disk header, for t of any integer type.
template <typename Index>
constexpr std::size_t TrackEntry(Index t) {
  return static_cast<std::size_t>(kTrackTableField) +
         4 * static_cast<std::size_t>(t);
}

inline std::uint32_t GetU16(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

inline std::uint32_t GetU32(const unsigned char* p) {
  return GetU16(p) | GetU16(p + 2) << 16;
}

inline void PutU16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8 & 0xFF);
}

inline void PutU32(unsigned char* p, std::uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

}  // namespace d88

#endif  // D88CUT_IMAGE_LAYOUT_H_
