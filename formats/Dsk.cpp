// CPC DSK (CPCEMU) and Extended DSK. A 256-byte Disk Information Block:
//   0x00  34  "MV - CPCEMU Disk-File\r\nDisk-Info\r\n" (DSK; writers vary
//             after "MV - CPC") or "EXTENDED CPC DSK File\r\nDisk-Info\r\n"
//   0x22  14  creator
//   0x30  1   cylinders
//   0x31  1   sides
//   0x32  2   DSK: the size of every track, its 256-byte block included
//   0x34  204 EDSK: each track's size / 256 in the order C x sides + H;
//             0 = the track is not stored (unformatted)
// Each stored track, in that order: a Track Information Block
//   0x00  12  "Track-Info\r\n"
//   0x10  1   cylinder, 0x11 side
//   0x12  1   data rate (0 unknown, 1 250/300, 2 500, 3 1000 kbps)
//   0x13  1   recording mode (0 unknown, 1 FM, 2 MFM)
//   0x14  1   N of the track's sectors (DSK: their data is 128 << N each)
//   0x15  1   sectors (29 fit)
//   0x16  1   gap 3, 0x17 filler byte
//   0x18  8n  per sector: C H R N, uPD765 ST1 and ST2, and (EDSK) the
//             length of its data
// then the sectors' data in list order.
// ST1 0x20 is a CRC error (in the data field when ST2 0x20 too, else in
// the ID), ST2 0x40 the deleted data mark, ST2 0x01 no data field, ST1
// 0x01 no ID mark. An EDSK sector with a CRC error whose length is a
// multiple of 128 << N holds that many reads of a weak sector; the first is
// kept. A longer length without an error is the gap read after the sector,
// which is no part of it.
//
// Written as Extended DSK: every track as it is, an absent track as size 0,
// the comment (its first 14 bytes) as the creator.
#include <algorithm>
#include <cstring>

#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kBlock = 256;
constexpr char kDskSignature[] = "MV - CPC";
constexpr char kEdskSignature[] = "EXTENDED CPC DSK";

enum Kind { kNone, kPlain, kExtended };

Kind KindOf(const unsigned char* data, std::size_t size) {
  if (size >= 8 && std::memcmp(data, kDskSignature, 8) == 0) return kPlain;
  if (size >= 16 && std::memcmp(data, kEdskSignature, 16) == 0) {
    return kExtended;
  }
  return kNone;
}

ReadResult FailTrack(Code c, std::size_t at, std::int64_t value,
                     std::int64_t limit, int track) {
  ReadResult r = Fail(c, at, value, limit);
  r.status.track = track;
  return r;
}

int RateOf(int code) {
  switch (code) {
    case 1:
      return 250;
    case 2:
      return 500;
    case 3:
      return 1000;
  }
  return 0;
}

}  // namespace

int RecogniseDsk(const unsigned char* data, std::size_t size) {
  if (KindOf(data, size) == kNone || size < kBlock) return kNot;
  return kBySignature;
}

ReadResult ReadDsk(const unsigned char* data, std::size_t size) {
  Kind kind = KindOf(data, size);
  if (kind == kNone) return Fail(Code::kSignature, 0, 0);
  if (size < kBlock) {
    return Fail(Code::kTruncated, 0, static_cast<std::int64_t>(kBlock),
                static_cast<std::int64_t>(size));
  }
  disk::Disk d;
  std::string creator = FieldText(data + 0x22, 14);
  while (!creator.empty() && (creator.back() == ' ' || creator.back() == '\r' ||
                              creator.back() == '\n')) {
    creator.pop_back();
  }
  d.comment = std::move(creator);
  int cylinders = data[0x30];
  int sides = data[0x31];
  if (sides < 1 || sides > 2) return Fail(Code::kField, 0x31, sides);
  std::size_t tracks = static_cast<std::size_t>(cylinders * sides);
  if (kind == kExtended && tracks > 204) {
    return Fail(Code::kTooMany, 0x30, static_cast<std::int64_t>(tracks), 204);
  }
  std::size_t plainSize = GetU16(data + 0x32);
  if (kind == kPlain && tracks > 0 && plainSize < kBlock) {
    return Fail(Code::kField, 0x32, static_cast<std::int64_t>(plainSize));
  }
  d.heads = sides;
  d.tracks.resize(static_cast<std::size_t>(cylinders) * 2);
  std::size_t at = kBlock;
  int rateSeen = 0;
  for (std::size_t i = 0; i < tracks; ++i) {
    int t = static_cast<int>(i / static_cast<std::size_t>(sides) * 2 +
                             i % static_cast<std::size_t>(sides));
    std::size_t trackSize =
        kind == kPlain ? plainSize : std::size_t{data[0x34 + i]} * kBlock;
    if (trackSize == 0) continue;  // not formatted: no track at all
    if (at > size || trackSize > size - at) {
      return FailTrack(
          Code::kTruncated, at, static_cast<std::int64_t>(trackSize),
          static_cast<std::int64_t>(at <= size ? size - at : 0), t);
    }
    const unsigned char* tib = data + at;
    if (trackSize < kBlock || std::memcmp(tib, "Track-Info", 10) != 0) {
      return FailTrack(Code::kField, at, 0, 0, t);
    }
    int rate = RateOf(tib[0x12]);
    bool fm = tib[0x13] == 1;
    int trackN = tib[0x14];
    std::size_t count = tib[0x15];
    if (count > 29) {
      return FailTrack(Code::kTooMany, at + 0x15,
                       static_cast<std::int64_t>(count), 29, t);
    }
    if (kind == kPlain && disk::NominalSize(trackN) == 0 && count > 0) {
      return FailTrack(Code::kField, at + 0x14, trackN, 0, t);
    }
    disk::Track& track = d.tracks[static_cast<std::size_t>(t)];
    track.present = true;
    track.sectors.reserve(count);
    std::size_t p = at + kBlock;
    std::size_t end = at + trackSize;
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned char* info = tib + 0x18 + 8 * k;
      disk::Sector s;
      s.c = info[0];
      s.h = info[1];
      s.r = info[2];
      s.n = info[3];
      int st1 = info[4];
      int st2 = info[5];
      std::size_t len =
          kind == kPlain ? disk::NominalSize(trackN) : GetU16(info + 6);
      if (len > end - p) {
        return FailTrack(Code::kTruncated, p, static_cast<std::int64_t>(len),
                         static_cast<std::int64_t>(end - p), t);
      }
      std::size_t native = disk::NominalSize(s.n);
      bool crc = (st1 & 0x20) != 0;
      bool dataCrc = crc && (st2 & 0x20) != 0;
      std::size_t kept = len;
      // Several reads of a weak sector, or the gap read after a good one:
      // the sector is the first native bytes either way.
      if (kind == kExtended && native > 0 && len > native &&
          (len % native == 0 || !dataCrc)) {
        kept = native;
      }
      s.data.Take(data + p, kept);
      p += len;
      s.fm = fm;
      s.rateKbps = rate;
      s.deleted = (st2 & 0x40) != 0;
      if ((st2 & 0x01) != 0) {
        s.status = disk::kStatusNoData;
      } else if (dataCrc) {
        s.status = disk::kStatusDataCrc;
      } else if (crc) {
        s.status = disk::kStatusIdCrc;
      } else if ((st1 & 0x01) != 0) {
        s.status = disk::kStatusNoId;
      }
      if (rate != 0) rateSeen = rate;
      track.sectors.push_back(std::move(s));
    }
    at = end;
  }
  d.d88.media = rateSeen >= 500       ? kMedia2HD
                : d.Cylinders() <= 42 ? kMedia2D
                                      : kMedia2DD;
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

namespace {

int RateCode(int kbps) {
  if (kbps >= 1000) return 3;
  if (kbps >= 500) return 2;
  return kbps > 0 ? 1 : 0;
}

}  // namespace

WriteResult WriteDsk(const disk::Disk& d, const WriteOptions& options) {
  std::vector<unsigned char> out(kBlock, 0);
  std::memcpy(out.data(), "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
  std::vector<unsigned char> comment = CommentBytes(d);
  std::copy_n(comment.begin(), std::min<std::size_t>(14, comment.size()),
              out.begin() + 0x22);
  int sides = d.heads == 2 ? 2 : 1;
  int cylinders = 0;
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    if (!d.tracks[t].present) continue;
    if (t % 2 == 1) sides = 2;
    cylinders = static_cast<int>(t / 2) + 1;
  }
  if (cylinders * sides > 204) {
    return Refuse(Code::kGeometry, cylinders * 2 - 1, cylinders);
  }
  out[0x30] = static_cast<unsigned char>(cylinders);
  out[0x31] = static_cast<unsigned char>(sides);
  for (int i = 0; i < cylinders * sides; ++i) {
    int t = i / sides * 2 + i % sides;
    const disk::Track* track = d.Find(t);
    if (track == nullptr || !track->present) continue;
    std::size_t n = track->sectors.size();
    if (n > 29) return Refuse(Code::kGeometry, t, static_cast<std::int64_t>(n));
    std::size_t at = out.size();
    out.resize(at + kBlock, 0);
    unsigned char* tib = out.data() + at;
    std::memcpy(tib, "Track-Info\r\n", 12);
    tib[0x10] = static_cast<unsigned char>(t / 2);
    tib[0x11] = static_cast<unsigned char>(t % 2);
    if (n > 0) {
      tib[0x12] =
          static_cast<unsigned char>(RateCode(track->sectors[0].rateKbps));
      tib[0x13] = track->sectors[0].fm ? 1 : 2;
      tib[0x14] = track->sectors[0].n;
    }
    tib[0x15] = static_cast<unsigned char>(n);
    tib[0x16] = 0x4E;
    tib[0x17] = 0xE5;
    for (std::size_t k = 0; k < n; ++k) {
      const disk::Sector& s = track->sectors[k];
      if (s.data.size() > 0xFFFF) {
        return Refuse(Code::kGeometry, t, static_cast<std::int64_t>(k));
      }
      unsigned char* info = out.data() + at + 0x18 + 8 * k;
      int st1 = 0, st2 = s.deleted ? 0x40 : 0;
      switch (s.status) {
        case disk::kStatusDataCrc:
          st1 = 0x20;
          st2 |= 0x20;
          break;
        case disk::kStatusIdCrc:
          st1 = 0x20;
          break;
        case disk::kStatusNoData:
          st1 = 0x01;
          st2 |= 0x01;
          break;
        case disk::kStatusNoId:
          st1 = 0x01;
          break;
      }
      info[0] = s.c;
      info[1] = s.h;
      info[2] = s.r;
      info[3] = s.n;
      info[4] = static_cast<unsigned char>(st1);
      info[5] = static_cast<unsigned char>(st2);
      PutU16(info + 6, static_cast<std::uint32_t>(s.data.size()));
    }
    for (const disk::Sector& s : track->sectors) {
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
    std::size_t size = (out.size() - at + kBlock - 1) / kBlock * kBlock;
    if (size / kBlock > 255) {
      return Refuse(Code::kGeometry, t, static_cast<std::int64_t>(size));
    }
    out.resize(at + size, 0);
    out[0x34 + static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(size / kBlock);
  }
  return Finish(d, std::move(out), ReadDsk, options);
}

}  // namespace formats
