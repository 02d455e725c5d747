#include "image/DiskExtent.h"

std::vector<DiskExtent> ListDiskExtents(D88File& reader,
                                        std::int64_t fileLength) {
  std::vector<DiskExtent> disks;
  for (int i = 0; i < reader.DiskCount(); ++i) {
    DiskExtent d;
    if (!reader.SelectDisk(i)) {
      disks.push_back(d);
      continue;
    }
    d.headerRead = true;
    d.offset = reader.DiskOffset();
    d.sizeField = static_cast<std::uint32_t>(reader.DiskSize());
    std::int64_t room = fileLength - d.offset;
    for (int t = 0; t < kTrackCount; ++t) {
      int offset = reader.TrackOffset(t);
      if (offset > d.reach && offset < room) d.reach = offset;
    }
    bool holdsTable =
        d.sizeField >= static_cast<std::uint32_t>(kDiskHeaderSize) &&
        d.sizeField <= 0x7FFFFFFFu &&
        d.sizeField > static_cast<std::uint32_t>(d.reach);
    if (!holdsTable) {
      // What a 32-bit offset reaches, as the reader's own reads.
      d.length = room < 0x7FFFFFFF ? room : 0x7FFFFFFF;
      d.source = ExtentSource::kToFileEnd;
      disks.push_back(d);
      break;
    }
    d.length = d.sizeField <= room ? std::int64_t{d.sizeField} : room;
    d.source = d.sizeField <= room ? ExtentSource::kSizeField
                                   : ExtentSource::kCutShort;
    disks.push_back(d);
  }
  return disks;
}

std::int64_t TrackBound(const DiskExtent& d) {
  return d.source == ExtentSource::kToFileEnd ? d.length
                                              : std::int64_t{d.sizeField};
}

bool SelectDiskWithin(D88File& reader, const std::vector<DiskExtent>& extents,
                      int index) {
  if (index < 0 || index >= static_cast<int>(extents.size()) ||
      !reader.SelectDisk(index)) {
    return false;
  }
  const DiskExtent& d = extents[static_cast<std::size_t>(index)];
  // A disk cut short keeps its size field: its lost tracks lie inside the
  // disk, past the end of the file.
  if (d.source == ExtentSource::kToFileEnd) {
    reader.SetDiskExtent(static_cast<int>(TrackBound(d)));
  }
  return true;
}
