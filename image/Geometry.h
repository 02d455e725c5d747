// The shape of a disk as its sector IDs show it: which side and cylinder
// each track-table entry holds, how many cylinders, heads and sectors.
#ifndef D88CUT_IMAGE_GEOMETRY_H_
#define D88CUT_IMAGE_GEOMETRY_H_

#include <cstdint>

#include "image/D88File.h"
#include "image/DiskModel.h"

// How the entries of the track table map onto the disk.
enum class SideLayout {
  kDoubleSided,  // entry t: cylinder t / 2, head t % 2, and the IDs say so
  kHeadZeroIds,  // the same places, but head-1 sectors carry H = 0 in their
                 // IDs (MZ-style disks)
  kSingleSided,  // entry t: cylinder t, head 0 (1D and 1DD disks, and some
                 // labelled 2D)
};

const char* LayoutName(SideLayout layout);

// Where entry track lies under layout, and the C and H its sectors' IDs
// carry there.
struct TrackPlace {
  int cylinder, head;
  int idCylinder, idHead;
};

TrackPlace PlaceOf(SideLayout layout, int track);

// The entry that holds cylinder and head under layout: PlaceOf the other
// way round.
int TrackAt(SideLayout layout, int cylinder, int head);

struct Geometry {
  SideLayout layout = SideLayout::kDoubleSided;
  int tracks = 0;     // present entries that hold sectors, each offset once
  int cylinders = 0;  // the highest cylinder among them (and those the
                      // file lost at its end), + 1
  int heads = 0;      // 1 or 2 (0 when no entry holds a sector)
  // The run of sector numbers most tracks use, firstSector to firstSector +
  // sectorsPerTrack - 1: each number held by more than a quarter of the
  // tracks that hold sectors.
  int sectorsPerTrack = 0;
  int sizeCode = -1;  // the size code N most sectors have
  int firstSector = 0;
};

// Infers the layout of a disk from its sectors' IDs, the media type deciding
// where they leave it open (a disk of track 0 alone), and counts what the
// disk holds; entries the file lost at its end count as the disk's
// cylinders too. Looks at the first kMostTrackSectors headers of each track.
Geometry InferGeometry(const DiskModel& disk);

#endif  // D88CUT_IMAGE_GEOMETRY_H_
