// What the containers' readers and writers share: regular tracks (sectors
// R 1..n of one size, as flat images and most PC-98 containers store them)
// and the check of a written file against the disk it came from.
#ifndef D88CUT_FORMATS_COMMON_H_
#define D88CUT_FORMATS_COMMON_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/Formats.h"
#include "image/Disk.h"
#include "image/Layout.h"

namespace formats {

using d88::GetU16;
using d88::GetU32;
using d88::PutU16;
using d88::PutU32;

// The media byte D88 gives each class of disk.
constexpr std::uint8_t kMedia2D = 0x00;
constexpr std::uint8_t kMedia2DD = 0x10;
constexpr std::uint8_t kMedia2HD = 0x20;
constexpr std::uint8_t kMedia1D = 0x30;

// One track's layout in a container that stores whole tracks of R 1..n.
struct Shape {
  int sectors = 0;
  int n = 0;  // size code
  bool fm = false;
  int rateKbps = 0;
  std::size_t Bytes() const {
    return static_cast<std::size_t>(sectors) * disk::NominalSize(n);
  }
};

// Sets track t of d to the sectors R 1..s.sectors of shape s, C = t / 2,
// H = t % 2, their data from p (s.Bytes() bytes the caller has checked).
void PutRegularTrack(disk::Disk& d, int t, const Shape& s,
                     const unsigned char* p);

// Appends track t of d as shape s stores it: sector R for R 1..n, each
// 128 << N bytes (shorter data padded with zeros, longer cut, an absent
// sector or track zeros). The read-back check names what that changed.
void AppendRegularTrack(const disk::Disk& d, int t, const Shape& s,
                        std::vector<unsigned char>& out);

// The shape most of the disk's present tracks have: the commonest sector
// count and size code among tracks whose sectors share one N (FM or MFM as
// the first of them). sectors = 0 for a disk with no sector.
Shape CommonShape(const disk::Disk& d);

// The highest cylinder with a present track that holds a sector, plus 1.
int UsedCylinders(const disk::Disk& d);

// The class a disk's data rate or D88 media puts it in: 2 for 2HD
// (500 kbps), 1 for 2DD, 0 for 2D.
int DensityClass(const disk::Disk& d);

// Finishes a writer: reads bytes back with read, compares the result with
// the source disk and notes each loss; refuses (kChanged, bytes emptied)
// when a sector would not read back the same, unless options.force.
WriteResult Finish(const disk::Disk& source, std::vector<unsigned char> bytes,
                   ReadResult (*read)(const unsigned char*, std::size_t),
                   const WriteOptions& options);

// A refusal of status code c.
WriteResult Refuse(Code c, int track, std::int64_t value);

// A failed read's result.
ReadResult Fail(Code c, std::uint64_t at, std::int64_t value,
                std::int64_t limit = 0);

// The comment text a writer stores: the disk's comment, or its D88 name.
std::vector<unsigned char> CommentBytes(const disk::Disk& d);

// The comment a reader keeps from a NUL-terminated field of size bytes.
std::string FieldText(const unsigned char* p, std::size_t size);

}  // namespace formats

#endif  // D88CUT_FORMATS_COMMON_H_
