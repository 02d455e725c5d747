#include "image/DiskModel.h"

#include <algorithm>
#include <cstring>

namespace {

// The most headers one walk takes: a track's sector count is 16 bits.
constexpr int kWalkCapacity = 65536;
constexpr std::size_t kOddKept = 3;
// Headers decoded at a time in a walk.
constexpr int kBatch = 64;

// True when the first track starts right after a 672-byte header. Entries
// 160 to 163 do not count: in such a header they are sector bytes.
bool HasShortHeader(const D88File& reader) {
  int first = 0;
  for (int t = 0; t < 160; ++t) {
    int offset = reader.TrackOffset(t);
    if (offset > 0 && (first == 0 || offset < first)) first = offset;
  }
  return first == kShortDiskHeaderSize;
}

void Walk(D88File& reader, TrackModel& track) {
  track.limit = reader.TrackLimit(track.index, &track.nextTrack);
  std::int64_t room = (std::int64_t{track.limit} - track.offset + 15) / 16;
  int capacity = static_cast<int>(std::min<std::int64_t>(room, kWalkCapacity));
  int least = 0x10000, most = 0;
  SectorHeader batch[kBatch];
  track.found = reader.ReadTrackHeaders(
      track.index, capacity, &track.end, batch, kBatch,
      [&](const SectorHeader* headers, int count) {
        // Room for the sectors the first header says the track holds, so
        // that a long track is not copied as it grows.
        if (track.sectors.empty()) {
          track.sectors.reserve(static_cast<std::size_t>(
              std::min(std::max(headers[0].count, 1), TrackModel::kKept)));
        }
        std::size_t left =
            static_cast<std::size_t>(TrackModel::kKept) -
            std::min(track.sectors.size(),
                     static_cast<std::size_t>(TrackModel::kKept));
        std::size_t kept = std::min(left, static_cast<std::size_t>(count));
        track.sectors.insert(track.sectors.end(), headers, headers + kept);
        for (int i = 0; i < count; ++i) {
          const SectorHeader& h = headers[i];
          least = std::min(least, h.count);
          most = std::max(most, h.count);
          if (h.n > 7 || h.dataSize != 128 << h.n) {
            ++track.oddSizes;
            if (track.firstOdd.size() < kOddKept) track.firstOdd.push_back(h);
          }
        }
      });
  track.leastCount = track.found > 0 ? least : 0;
  track.mostCount = most;
}

}  // namespace

DiskModel ReadDiskModel(D88File& reader, const std::vector<DiskExtent>& extents,
                        int index, std::int64_t fileLength) {
  DiskModel d;
  d.index = index;
  if (!SelectDiskWithin(reader, extents, index)) return d;
  d.headerRead = true;
  d.extent = extents[static_cast<std::size_t>(index)];
  d.fileLength = fileLength;
  d.media = reader.MediaType();
  d.writeProtect = reader.WriteProtect();
  std::memcpy(d.name, reader.DiskNameField(), sizeof d.name);
  d.shortHeader = HasShortHeader(reader);
  int extent = reader.DiskExtent();
  for (int t = 0; t < kTrackCount; ++t) {
    int offset = reader.TrackOffset(t);
    if (offset == 0 || (d.shortHeader && t >= 160)) continue;
    TrackModel track;
    track.index = t;
    track.offset = offset;
    if (offset < 0 || offset > extent) {
      track.state = TrackState::kOutside;
    } else {
      for (const TrackModel& earlier : d.tracks) {
        if (earlier.offset == offset) {
          track.state = TrackState::kSameAs;
          track.sameAs = earlier.index;
          break;
        }
      }
      if (track.state != TrackState::kSameAs && fileLength >= 0 &&
          d.extent.offset + offset >= fileLength) {
        track.state = TrackState::kPastEnd;
      }
    }
    if (track.state == TrackState::kRead) Walk(reader, track);
    d.tracks.push_back(std::move(track));
  }
  return d;
}
