#include "image/ModelDisk.h"

#include <cstring>

#include "image/Layout.h"

disk::Disk DiskFromModel(D88File& reader, const DiskModel& model) {
  disk::Disk d;
  d.d88.fromD88 = true;
  std::memcpy(d.d88.name, model.name, sizeof d.d88.name);
  unsigned char reserved[9] = {};
  if (model.headerRead) {
    reader.ReadBytes(model.extent.offset + d88::kNameFieldSize, reserved, 9);
  }
  std::memcpy(d.d88.reserved, reserved, 9);
  d.d88.writeProtect = static_cast<std::uint8_t>(model.writeProtect);
  d.d88.media = static_cast<std::uint8_t>(model.media < 0 ? 0 : model.media);
  d.d88.headerSize = model.shortHeader ? 0x2A0 : 0x2B0;
  d.writeProtected = model.writeProtect != 0;
  d.heads = (model.media == 0x30 || model.media == 0x40) ? 1 : 2;
  std::int64_t base = model.extent.offset;
  for (const TrackModel& t : model.tracks) {
    if (t.state == TrackState::kOutside || t.state == TrackState::kPastEnd) {
      continue;
    }
    disk::Track& track = d.At(t.index);
    track.present = true;
    if (t.state == TrackState::kSameAs) {
      const disk::Track* earlier = d.Find(t.sameAs);
      // d.At above may have moved the tracks; Find looks again.
      if (earlier != nullptr) {
        std::vector<disk::Sector> copy = earlier->sectors;
        d.At(t.index).sectors = std::move(copy);
      }
      continue;
    }
    track.sectors.reserve(t.sectors.size());
    for (const SectorHeader& h : t.sectors) {
      disk::Sector s;
      s.c = static_cast<std::uint8_t>(h.c);
      s.h = static_cast<std::uint8_t>(h.h);
      s.r = static_cast<std::uint8_t>(h.r);
      s.n = static_cast<std::uint8_t>(h.n);
      s.fm = (h.density & d88::kSingleDensity) != 0;
      s.deleted = h.deleted != 0;
      s.status = static_cast<std::uint8_t>(h.status);
      s.data.resize(static_cast<std::size_t>(h.dataSize));
      int got = h.dataSize == 0
                    ? 0
                    : reader.ReadBytes(base + h.offset + kSectorHeaderSize,
                                       s.data.data(), h.dataSize);
      s.data.resize(static_cast<std::size_t>(got));
      track.sectors.push_back(std::move(s));
    }
  }
  if (d.tracks.size() % 2 != 0) d.tracks.resize(d.tracks.size() + 1);
  return d;
}
