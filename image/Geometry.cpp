#include "image/Geometry.h"

#include <algorithm>

#include "image/Media.h"

namespace {

constexpr int kHeadersLooked = kMostTrackSectors;
constexpr SideLayout kLayouts[] = {SideLayout::kDoubleSided,
                                   SideLayout::kHeadZeroIds,
                                   SideLayout::kSingleSided};

// The value with the highest count; the largest such value on a tie.
int MostCommon(const int (&counts)[256], int none) {
  int best = none, most = 0;
  for (int value = 0; value < 256; ++value) {
    if (counts[value] > 0 && counts[value] >= most) {
      best = value, most = counts[value];
    }
  }
  return best;
}

}  // namespace

const char* LayoutName(SideLayout layout) {
  switch (layout) {
    case SideLayout::kDoubleSided:
      return "double-sided";
    case SideLayout::kHeadZeroIds:
      return "double-sided, head 1 IDs with H0";
    case SideLayout::kSingleSided:
      return "single-sided";
  }
  return "";
}

TrackPlace PlaceOf(SideLayout layout, int track) {
  switch (layout) {
    case SideLayout::kHeadZeroIds:
      return {track / 2, track % 2, track / 2, 0};
    case SideLayout::kSingleSided:
      return {track, 0, track, 0};
    case SideLayout::kDoubleSided:
      break;
  }
  return {track / 2, track % 2, track / 2, track % 2};
}

int TrackAt(SideLayout layout, int cylinder, int head) {
  return layout == SideLayout::kSingleSided ? cylinder : 2 * cylinder + head;
}

Geometry InferGeometry(const DiskModel& disk) {
  // For each layout, the entries whose sectors mostly follow it.
  int follows[3] = {0, 0, 0};
  // Of each sector number, how many tracks hold it.
  int holding[256] = {};
  int sizeCodes[256] = {};  // of each size code, how many sectors have it
  Geometry g;
  for (const TrackModel& track : disk.tracks) {
    int found = std::min(track.found, kHeadersLooked);
    if (found == 0) continue;
    int t = track.index;
    ++g.tracks;
    // One pass over the headers for all three layouts.
    TrackPlace places[3];
    for (int l = 0; l < 3; ++l) places[l] = PlaceOf(kLayouts[l], t);
    int matching[3] = {0, 0, 0};
    bool seen[256] = {};
    for (int i = 0; i < found; ++i) {
      const SectorHeader& h = track.sectors[static_cast<std::size_t>(i)];
      for (int l = 0; l < 3; ++l) {
        matching[l] +=
            h.c == places[l].idCylinder && h.h == places[l].idHead ? 1 : 0;
      }
      ++sizeCodes[h.n];
      if (!seen[h.r]) ++holding[h.r];
      seen[h.r] = true;
    }
    for (int l = 0; l < 3; ++l) {
      if (2 * matching[l] > found) ++follows[l];
    }
  }
  // The IDs decide; where they follow two layouts alike, the media type
  // does: single-sided media first, else the table's own numbering.
  const Media* media = FindMedia(disk.media);
  bool singleMedia = media != nullptr && media->heads == 1;
  int best = singleMedia ? 2 : 0;
  for (int l = 0; l < 3; ++l) {
    if (follows[l] > follows[best]) best = l;
  }
  g.layout = kLayouts[best];

  for (const TrackModel& track : disk.tracks) {
    // Entries the file lost at its end are the disk's tracks all the same.
    bool lost = disk.fileLength >= 0 && track.state != TrackState::kOutside &&
                disk.extent.offset + track.offset >= disk.fileLength;
    if (std::min(track.found, kHeadersLooked) == 0 && !lost) continue;
    TrackPlace place = PlaceOf(g.layout, track.index);
    if (place.cylinder + 1 > g.cylinders) g.cylinders = place.cylinder + 1;
    if (place.head + 1 > g.heads) g.heads = place.head + 1;
  }
  g.sizeCode = MostCommon(sizeCodes, -1);
  // The run of sector numbers most tracks use: every number that more than a
  // quarter of the tracks hold, so that neither a stray sector nor tracks
  // short of their last sector move it.
  int first = -1, last = -1;
  for (int r = 0; r < 256; ++r) {
    if (4 * holding[r] > g.tracks) {
      if (first < 0) first = r;
      last = r;
    }
  }
  if (first >= 0) {
    g.firstSector = first;
    g.sectorsPerTrack = last - first + 1;
  }
  return g;
}
