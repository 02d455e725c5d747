#include "image/D88Writer.h"

#include <algorithm>
#include <cstring>

void EncodeDiskHeader(const DiskHeaderFields& f, unsigned char* out) {
  std::memset(out, 0, kDiskHeaderSize);
  std::memcpy(out + d88::kNameField, f.name.data(),
              std::min<std::size_t>(f.name.size(), d88::kNameFieldSize));
  out[d88::kWriteProtectField] = static_cast<unsigned char>(f.writeProtect);
  out[d88::kMediaField] = static_cast<unsigned char>(f.media);
  d88::PutU32(out + d88::kDiskSizeField, f.size);
  for (int t = 0; t < kTrackCount; ++t) {
    d88::PutU32(out + d88::TrackEntry(t), f.tracks[t]);
  }
}

void EncodeSectorHeader(const SectorHeader& h, unsigned char* out) {
  std::memset(out, 0, kSectorHeaderSize);
  out[d88::kCylinderField] = static_cast<unsigned char>(h.c);
  out[d88::kHeadField] = static_cast<unsigned char>(h.h);
  out[d88::kRecordField] = static_cast<unsigned char>(h.r);
  out[d88::kSizeCodeField] = static_cast<unsigned char>(h.n);
  d88::PutU16(out + d88::kCountField, static_cast<std::uint32_t>(h.count));
  out[d88::kDensityField] = static_cast<unsigned char>(h.density);
  out[d88::kDeletedField] = static_cast<unsigned char>(h.deleted);
  out[d88::kStatusField] = static_cast<unsigned char>(h.status);
  d88::PutU16(out + d88::kDataSizeField,
              static_cast<std::uint32_t>(h.dataSize));
}
