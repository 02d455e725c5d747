// The D88 container into and out of the disk model (image/Disk.h), from
// bytes in memory. The layout: image/Layout.h. A well-formed image (every
// disk's tracks back to back in index order, each sector's count field the
// track's sector count) read and written again comes out byte for byte.
#ifndef D88CUT_IMAGE_D88DISK_H_
#define D88CUT_IMAGE_D88DISK_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/Disk.h"

namespace d88 {

enum class DiskError {
  kNone,
  kNoDisk,        // fewer bytes than one disk header
  kDiskSize,      // a disk-size field smaller than its header or past the
                  // file's end: value = the field
  kTrackOffset,   // a track-table entry inside the header or past the
                  // disk: value = the entry
  kTrackShared,   // two entries give one offset: value = the earlier index
  kSectorCut,     // a sector header or its data crosses the track's end
                  // (the next track or the disk's end): value = its offset
  kTooManyDisks,  // more than kMaxDisks disks chained: value = the limit
};

struct DiskReadResult {
  DiskError error = DiskError::kNone;
  int disk = 0;            // the disk the error lies in
  int track = -1;          // the track it lies in, or -1
  std::uint64_t at = 0;    // file offset of the field at fault
  std::int64_t value = 0;  // the field's value
  std::vector<disk::Disk> disks;
  std::size_t trailing = 0;  // bytes after the last disk, too few for one
};

constexpr int kMaxChainedDisks = 64;

// Every disk of the D88 image in data[0, size).
DiskReadResult ReadD88Disks(const unsigned char* data, std::size_t size);

// Appends disk d as one D88 disk: header (d.d88.headerSize bytes when it is
// 0x2A0, else 0x2B0), then the present tracks in index order. A present
// track without sectors points at the disk's end when no sector follows it,
// else at a header that counts no sector (each offset its own). Tracks past
// the table's reach and sectors past 65,535 in a track are left out, and
// data beyond 65,535 bytes cut: WriteD88Fits says whether any would be.
void AppendD88(const disk::Disk& d, std::vector<unsigned char>& out);

// Whether AppendD88 would keep every track and byte of d.
bool WriteD88Fits(const disk::Disk& d);

}  // namespace d88

#endif  // D88CUT_IMAGE_D88DISK_H_
