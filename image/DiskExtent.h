// Where each disk of a D88 file begins and ends, as d88info, d88conv and the
// page take it when a disk's size field disagrees with the file.
//
// A disk runs for its size field when that field holds its header and
// every track its table places inside the file. A size field that falls
// short of that (0, less than a header, at or before the last track's
// offset, or 2 GiB and more) cannot be the disk's length: such a disk is
// taken to run to the end of the file, and whatever the chain found after
// it lay among its own tracks, so the file holds no further disk. A size
// field that runs past the end of the file leaves the disk cut short there.
// The cutter keeps to the size field alone, as the reader's sector reads
// do unless told otherwise.
#ifndef D88CUT_IMAGE_DISKEXTENT_H_
#define D88CUT_IMAGE_DISKEXTENT_H_

#include <cstdint>
#include <vector>

#include "image/D88File.h"

enum class ExtentSource {
  kSizeField,  // the size field, and the file holds it all
  kCutShort,   // the size field, but the file ends before it does
  kToFileEnd,  // the size field falls short of the track table
};

struct DiskExtent {
  std::int64_t offset = 0;  // of its header, in the file
  std::int64_t length = 0;  // the bytes taken as the disk's, in the file
  std::uint32_t sizeField = 0;
  int reach = 0;  // the largest track offset inside the file
  ExtentSource source = ExtentSource::kSizeField;
  bool headerRead = false;  // false: nothing else here is known
};

// The disks of the file reader has open, of fileLength bytes, in order.
std::vector<DiskExtent> ListDiskExtents(D88File& reader,
                                        std::int64_t fileLength);

// Where the disk's tracks may lie, in bytes from its start: the size field,
// or the extent where it overrides the field.
std::int64_t TrackBound(const DiskExtent& disk);

// Selects disk index of extents and bounds its tracks by its extent.
bool SelectDiskWithin(D88File& reader, const std::vector<DiskExtent>& extents,
                      int index);

#endif  // D88CUT_IMAGE_DISKEXTENT_H_
