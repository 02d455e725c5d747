// FDD (Virtual98, PC-98): a fixed header with every sector's ID, then the
// data at the offsets the IDs give.
//   0x0000 8     "VFD1.00" or "VFD1.01", NUL
//   0x0008 128   memo (code page 932)
//   0x0088 2     write protect (non-zero: protected)
//   0x008A 2     special-read drive flag
//   0x008C 80    reserved
//   0x00DC 49920 160 tracks x 26 slots of 12 bytes:
//                C (0xFF: slot unused), H, R, N, D (fill byte), DDAM
//                (deleted), flMF (1 MFM), flHD (1 high density), u32
//                offset of the data (0xFFFFFFFF or 0: not stored, every
//                byte is D)
//   0xC3DC 32    special-read record (copy-protection replays; not kept)
// Slot (t, s) is sector s of physical track t = C x 2 + H.
#include <cstring>

#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kFddIds = 0xDC;
constexpr std::size_t kFddHeader = 0xC3FC;
constexpr int kFddTracks = 160;
constexpr int kFddSlots = 26;
constexpr std::size_t kFddEntry = 12;
// No real track holds more; the bound keeps fill bytes from standing for
// memory out of proportion to any disk (26 slots of 8 KB would be 208 KB).
constexpr std::size_t kFddTrackBytes = 0x10000;

bool HasSignature(const unsigned char* data, std::size_t size) {
  return size >= 8 && (std::memcmp(data, "VFD1.00", 8) == 0 ||
                       std::memcmp(data, "VFD1.01", 8) == 0);
}

}  // namespace

int RecogniseFdd(const unsigned char* data, std::size_t size) {
  return HasSignature(data, size) && size >= kFddHeader ? kBySignature : kNot;
}

ReadResult ReadFdd(const unsigned char* data, std::size_t size) {
  if (!HasSignature(data, size)) return Fail(Code::kSignature, 0, 0);
  if (size < kFddHeader) {
    return Fail(Code::kTruncated, 0, kFddHeader,
                static_cast<std::int64_t>(size));
  }
  disk::Disk d;
  d.comment = FieldText(data + 8, 128);
  d.writeProtected = GetU16(data + 0x88) != 0;
  d.tracks.resize(kFddTracks);
  bool high = false;
  for (int t = 0; t < kFddTracks; ++t) {
    disk::Track& track = d.tracks[static_cast<std::size_t>(t)];
    std::size_t bytes = 0;
    for (int s = 0; s < kFddSlots; ++s) {
      std::size_t at = kFddIds + (static_cast<std::size_t>(t) * kFddSlots +
                                  static_cast<std::size_t>(s)) *
                                     kFddEntry;
      const unsigned char* e = data + at;
      if (e[0] == 0xFF) continue;
      if (e[3] > 6) return Fail(Code::kField, at + 3, e[3]);
      disk::Sector sec;
      sec.c = e[0];
      sec.h = e[1];
      sec.r = e[2];
      sec.n = e[3];
      sec.deleted = e[5] != 0;
      sec.fm = e[6] == 0;
      sec.rateKbps = e[7] != 0 ? 500 : 250;
      high = high || e[7] != 0;
      std::size_t len = disk::NominalSize(e[3]);
      bytes += len;
      if (bytes > kFddTrackBytes) {
        ReadResult r =
            Fail(Code::kTooMany, at, static_cast<std::int64_t>(bytes),
                 static_cast<std::int64_t>(kFddTrackBytes));
        r.status.track = t;
        return r;
      }
      std::uint32_t off = GetU32(e + 8);
      if (off == 0xFFFFFFFFu || off == 0) {
        sec.data.assign(len, e[4]);
      } else {
        if (off < kFddHeader) return Fail(Code::kOffset, at + 8, off);
        if (off > size || len > size - off) {
          return Fail(Code::kTruncated, at + 8,
                      static_cast<std::int64_t>(std::uint64_t{off} + len),
                      static_cast<std::int64_t>(size));
        }
        sec.data.Take(data + off, len);
      }
      track.present = true;
      track.sectors.push_back(std::move(sec));
    }
  }
  d.d88.media = high ? kMedia2HD : kMedia2DD;
  while (d.tracks.size() > 2 && !d.tracks[d.tracks.size() - 1].present &&
         !d.tracks[d.tracks.size() - 2].present) {
    d.tracks.resize(d.tracks.size() - 2);
  }
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

}  // namespace formats
