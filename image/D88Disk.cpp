#include "image/D88Disk.h"

#include <algorithm>
#include <cstring>

#include "image/Layout.h"

namespace d88 {

namespace {

// Reads the disk at data[0, size) (size = its disk-size field, checked).
// Returns kNone or the fault, with result's track, at and value set.
DiskError ReadOne(const unsigned char* data, std::size_t size,
                  std::uint64_t base, disk::Disk& d, DiskReadResult& result) {
  d.d88.fromD88 = true;
  std::memcpy(d.d88.name, data + kNameField, kNameFieldSize);
  std::memcpy(d.d88.reserved, data + kNameField + kNameFieldSize, 9);
  d.d88.writeProtect = data[kWriteProtectField];
  d.d88.media = data[kMediaField];
  d.writeProtected = data[kWriteProtectField] != 0;
  d.heads = (d.d88.media == 0x30 || d.d88.media == 0x40) ? 1 : 2;

  // The header ends where the first track begins, when that is before the
  // full table's end: writers of a 160-entry table start the tracks at
  // 0x2A0, and the last four entries are then sector bytes.
  std::uint32_t headerSize = kDiskHeaderSize;
  if (size < headerSize) headerSize = 0x2A0;  // an empty disk of 0x2A0
  for (int t = 0; t < kTrackCount && size >= kDiskHeaderSize; ++t) {
    std::uint32_t off = GetU32(data + TrackEntry(t));
    if (TrackEntry(t) >= headerSize) break;
    if (off != 0 && off < headerSize) headerSize = off;
  }
  if (headerSize < 0x2A0) headerSize = kDiskHeaderSize;
  d.d88.headerSize = headerSize;
  int entries = static_cast<int>((headerSize - kTrackTableField) / 4);

  // Each track runs to the next offset above its own, or the disk's end.
  std::vector<std::uint32_t> offsets;
  for (int t = 0; t < entries; ++t) {
    std::uint32_t off = GetU32(data + TrackEntry(t));
    if (off == 0) continue;
    result.track = t;
    result.at = base + TrackEntry(t);
    result.value = off;
    if (off < headerSize || off > size) return DiskError::kTrackOffset;
    offsets.push_back(off);
  }
  std::sort(offsets.begin(), offsets.end());
  for (int t = 0; t < entries; ++t) {
    std::uint32_t off = GetU32(data + TrackEntry(t));
    if (off == 0) continue;
    // Entries may share the disk's end, where no sector lies; any other
    // offset given twice would read one track's sectors twice.
    for (int u = 0; u < t && off < size; ++u) {
      if (GetU32(data + TrackEntry(u)) == off) {
        result.track = t;
        result.at = base + TrackEntry(t);
        result.value = u;
        return DiskError::kTrackShared;
      }
    }
    auto next = std::upper_bound(offsets.begin(), offsets.end(), off);
    std::size_t limit = next == offsets.end() ? size : *next;
    disk::Track& track = d.At(t);
    track.present = true;
    std::size_t p = off;
    std::size_t count = 0;
    bool first = true;
    while (p < limit) {
      result.track = t;
      result.at = base + p;
      result.value = static_cast<std::int64_t>(p);
      if (limit - p < static_cast<std::size_t>(kSectorHeaderSize)) {
        return DiskError::kSectorCut;
      }
      const unsigned char* h = data + p;
      if (first) {
        count = GetU16(h + kCountField);
        if (count == 0) break;
        // No more sectors than the bytes left could hold.
        track.sectors.reserve(
            std::min<std::size_t>(count, (limit - p) / kSectorHeaderSize));
        first = false;
      }
      std::size_t len = GetU16(h + kDataSizeField);
      if (len > limit - p - kSectorHeaderSize) return DiskError::kSectorCut;
      disk::Sector s;
      s.c = h[kCylinderField];
      s.h = h[kHeadField];
      s.r = h[kRecordField];
      s.n = h[kSizeCodeField];
      s.fm = (h[kDensityField] & kSingleDensity) != 0;
      s.deleted = h[kDeletedField] != 0;
      s.status = h[kStatusField];
      const unsigned char* body = h + kSectorHeaderSize;
      s.data.Take(body, len);
      track.sectors.push_back(std::move(s));
      p += kSectorHeaderSize + len;
      if (track.sectors.size() >= count) break;
    }
  }
  if (d.tracks.size() % 2 != 0) d.tracks.resize(d.tracks.size() + 1);
  result.track = -1;
  return DiskError::kNone;
}

int TableEntries(const disk::Disk& d) {
  return d.d88.headerSize == 0x2A0 ? 160 : kTrackCount;
}

}  // namespace

DiskReadResult ReadD88Disks(const unsigned char* data, std::size_t size) {
  DiskReadResult result;
  std::size_t at = 0;
  while (size - at >= static_cast<std::size_t>(kDiskHeaderSize)) {
    if (result.disks.size() >= kMaxChainedDisks) {
      result.error = DiskError::kTooManyDisks;
      result.at = at;
      result.value = kMaxChainedDisks;
      return result;
    }
    const unsigned char* h = data + at;
    std::uint32_t diskSize = GetU32(h + kDiskSizeField);
    result.disk = static_cast<int>(result.disks.size());
    if (diskSize < static_cast<std::uint32_t>(kDiskHeaderSize) ||
        diskSize > size - at) {
      // A 160-entry header may hold an empty disk of 0x2A0 bytes.
      if (!(diskSize >= 0x2A0 && diskSize <= size - at &&
            GetU32(h + TrackEntry(0)) == 0)) {
        result.error = DiskError::kDiskSize;
        result.at = at + kDiskSizeField;
        result.value = diskSize;
        return result;
      }
    }
    disk::Disk d;
    DiskError e = ReadOne(h, diskSize, at, d, result);
    if (e != DiskError::kNone) {
      result.error = e;
      return result;
    }
    if (diskSize < static_cast<std::uint32_t>(kDiskHeaderSize)) {
      d.d88.headerSize = diskSize;
    }
    result.disks.push_back(std::move(d));
    at += diskSize;
  }
  if (result.disks.empty()) {
    result.error = DiskError::kNoDisk;
    result.value = static_cast<std::int64_t>(size);
    return result;
  }
  result.trailing = size - at;
  return result;
}

bool WriteD88Fits(const disk::Disk& d) {
  std::size_t total = d.d88.headerSize == 0x2A0 ? 0x2A0 : kDiskHeaderSize;
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    const disk::Track& track = d.tracks[t];
    if (!track.present) continue;
    if (t >= static_cast<std::size_t>(TableEntries(d))) return false;
    if (track.sectors.size() > 0xFFFF) return false;
    if (track.sectors.empty()) total += kSectorHeaderSize;
    for (const disk::Sector& s : track.sectors) {
      if (s.data.size() > 0xFFFF) return false;
      total += kSectorHeaderSize + s.data.size();
    }
  }
  return total <= 0xFFFFFFFFu;
}

void AppendD88(const disk::Disk& d, std::vector<unsigned char>& out) {
  std::size_t base = out.size();
  int entries = TableEntries(d);
  std::size_t headerSize =
      entries == 160 ? std::size_t{0x2A0} : std::size_t{kDiskHeaderSize};
  out.resize(base + headerSize, 0);
  disk::D88Name(d, out.data() + base + kNameField);
  if (d.d88.fromD88) {
    std::memcpy(out.data() + base + kNameField + kNameFieldSize, d.d88.reserved,
                9);
  }
  std::uint8_t protect = d.d88.writeProtect;
  if ((protect != 0) != d.writeProtected) {
    protect = d.writeProtected ? kWriteProtected : 0;
  }
  out[base + kWriteProtectField] = protect;
  out[base + kMediaField] = d.d88.media;
  std::size_t tracks = std::min(d.tracks.size(), std::size_t(entries));
  std::size_t lastFull = 0;
  // The disk's bytes counted first, so that the output grows once: grown by
  // doubling, a 2HD disk touched and copied three times its size.
  std::size_t total = headerSize;
  for (std::size_t t = 0; t < tracks; ++t) {
    const disk::Track& track = d.tracks[t];
    if (!track.present) continue;
    if (!track.sectors.empty()) lastFull = t + 1;
    total += kSectorHeaderSize;  // an empty track's header, an upper bound
    std::size_t count = std::min<std::size_t>(track.sectors.size(), 0xFFFF);
    for (std::size_t i = 0; i < count; ++i) {
      total += kSectorHeaderSize +
               std::min<std::size_t>(track.sectors[i].data.size(), 0xFFFF);
    }
  }
  out.reserve(base + total);
  for (std::size_t t = 0; t < tracks; ++t) {
    const disk::Track& track = d.tracks[t];
    if (!track.present) continue;
    if (track.sectors.empty() && t >= lastFull) continue;  // at the end, below
    PutU32(out.data() + base + TrackEntry(t),
           static_cast<std::uint32_t>(out.size() - base));
    if (track.sectors.empty()) {
      // A track formatted with nothing readable, among others: a header
      // that counts no sector, so that its offset is its own.
      out.resize(out.size() + kSectorHeaderSize, 0);
      continue;
    }
    std::size_t count = std::min<std::size_t>(track.sectors.size(), 0xFFFF);
    for (std::size_t i = 0; i < count; ++i) {
      const disk::Sector& s = track.sectors[i];
      std::size_t len = std::min<std::size_t>(s.data.size(), 0xFFFF);
      unsigned char h[kSectorHeaderSize] = {};
      h[kCylinderField] = s.c;
      h[kHeadField] = s.h;
      h[kRecordField] = s.r;
      h[kSizeCodeField] = s.n;
      PutU16(h + kCountField, static_cast<std::uint32_t>(count));
      h[kDensityField] = s.fm ? kSingleDensity : 0;
      h[kDeletedField] = s.deleted ? kDeletedMark : 0;
      h[kStatusField] = s.status;
      PutU16(h + kDataSizeField, static_cast<std::uint32_t>(len));
      out.insert(out.end(), h, h + kSectorHeaderSize);
      out.insert(out.end(), s.data.begin(),
                 s.data.begin() + static_cast<std::ptrdiff_t>(len));
    }
  }
  std::uint32_t end = static_cast<std::uint32_t>(out.size() - base);
  for (std::size_t t = lastFull; t < tracks; ++t) {
    if (d.tracks[t].present) PutU32(out.data() + base + TrackEntry(t), end);
  }
  PutU32(out.data() + base + kDiskSizeField, end);
}

}  // namespace d88
