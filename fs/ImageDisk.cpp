#include "fs/ImageDisk.h"

#include <cstring>

#include "image/Layout.h"

namespace fs {

d88::DiskReadResult TakeD88Disk(ImageDisk& image, int index) {
  d88::DiskReadResult read =
      d88::ReadD88Disks(image.bytes.data(), image.bytes.size());
  image.count = static_cast<int>(read.disks.size());
  image.index = index;
  if (read.error != d88::DiskError::kNone) return read;
  if (index < 0 || index >= image.count) return read;
  // The reader took every disk's size field as given and chained them so.
  std::size_t at = 0;
  for (int k = 0; k < index; ++k) {
    at += d88::GetU32(image.bytes.data() + at + d88::kDiskSizeField);
  }
  image.offset = at;
  image.disk = std::move(read.disks[static_cast<std::size_t>(index)]);
  read.disks.clear();
  return read;
}

long PutD88Disk(ImageDisk& image) {
  // The reader takes a track's sectors back to back from its table entry,
  // a header of 16 bytes before each one's data: each sector lies where
  // the ones before it in the track end.
  const std::size_t base = image.offset;
  const std::size_t size = image.bytes.size();
  struct Patch {
    std::size_t at;
    const disk::Sector* sector;
  };
  std::vector<Patch> patches;
  for (std::size_t t = 0; t < image.disk.tracks.size(); ++t) {
    const disk::Track& track = image.disk.tracks[t];
    if (!track.present || track.sectors.empty()) continue;
    if (t >= static_cast<std::size_t>(d88::kTrackCount)) return -1;
    std::size_t entry = base + d88::TrackEntry(t);
    if (entry > size || size - entry < 4) return -1;
    std::size_t p = base + d88::GetU32(image.bytes.data() + entry);
    for (const disk::Sector& s : track.sectors) {
      if (p > size ||
          size - p < static_cast<std::size_t>(d88::kSectorHeaderSize)) {
        return -1;
      }
      std::size_t len =
          d88::GetU16(image.bytes.data() + p + d88::kDataSizeField);
      p += d88::kSectorHeaderSize;
      if (len != s.data.size() || len > size - p) return -1;
      if (len > 0 &&
          std::memcmp(image.bytes.data() + p, s.data.data(), len) != 0) {
        patches.push_back({p, &s});
      }
      p += len;
    }
  }
  for (const Patch& patch : patches) {
    std::memcpy(image.bytes.data() + patch.at, patch.sector->data.data(),
                patch.sector->data.size());
  }
  return static_cast<long>(patches.size());
}

}  // namespace fs
