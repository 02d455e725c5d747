// A disk as the tools read it: each present track of the table walked once,
// within its extent, into its sector headers, with why the walk ended. The
// geometry (image/Geometry.h), d88info's report, d88conv's conversions and
// the page read this model rather than walk the tracks again. The cutter's
// sector search keeps its own walk (D88File::ReadSector).
#ifndef D88CUT_IMAGE_DISKMODEL_H_
#define D88CUT_IMAGE_DISKMODEL_H_

#include <cstdint>
#include <vector>

#include "image/D88File.h"
#include "image/DiskExtent.h"

// A header of 672 bytes, from writers that leave out the last four track
// table entries, puts the first track here.
constexpr int kShortDiskHeaderSize = 0x2A0;

// What a track-table entry gives.
enum class TrackState {
  kRead,     // walked
  kOutside,  // its offset lies outside the disk (negative, or past its
             // extent)
  kPastEnd,  // its offset lies at or past the end of the file
  kSameAs,   // an earlier entry has its offset; not walked again
};

struct TrackModel {
  int index = 0;
  int offset = 0;  // the table entry
  TrackState state = TrackState::kRead;
  int sameAs = -1;  // with kSameAs, the earlier entry
  // The first kKept headers the walk found, in stored order; every header
  // counts in found and in the figures below.
  static constexpr int kKept = kMostTrackSectors + 1;
  std::vector<SectorHeader> sectors;
  int found = 0;
  TrackEnd end = TrackEnd::kUnreadable;
  int limit = 0;       // where the track must end: the next track, or the
                       // disk's extent
  int nextTrack = -1;  // the entry that begins at limit, if one does
  int leastCount = 0, mostCount = 0;  // the sector counts the headers give
  int oddSizes = 0;                   // headers whose data size is not 128 << N
  std::vector<SectorHeader> firstOdd;  // the first three of them
};

struct DiskModel {
  int index = 0;
  bool headerRead = false;
  DiskExtent extent;
  std::int64_t fileLength = -1;
  int media = -1;
  int writeProtect = 0;
  unsigned char name[D88File::kNameFieldSize] = {};
  // The first track starts right after a 672-byte header, so entries 160 to
  // 163 are sector bytes and are left out.
  bool shortHeader = false;
  std::vector<TrackModel> tracks;  // the entries that are not 0, in order
};

// Reads disk index of extents through reader, which has the file of
// fileLength bytes open: its header and every present track, each walked
// once, at most 65,536 headers a track. The disk stays selected, bounded by
// its extent.
DiskModel ReadDiskModel(D88File& reader, const std::vector<DiskExtent>& extents,
                        int index, std::int64_t fileLength);

#endif  // D88CUT_IMAGE_DISKMODEL_H_
