// NFD (T98-Next, PC-98), revisions 0 and 1. Both begin:
//   0x000 15  "T98FDDIMAGE.R0" or "T98FDDIMAGE.R1", NUL
//   0x010 256 comment, NUL-terminated (code page 932)
//   0x110 4   header size: where the sector data starts
//   0x114 1   write protect (non-zero: protected)
//   0x115 1   heads
// r0: at 0x120, 163 tracks x 26 slots of 16-byte records, the header
// 0x10A10 bytes in all: C (0xFF: slot empty), H, R, N, flMFM, flDDAM,
// byStatus (BIOS status), ST0, ST1, ST2, PDA (the BIOS device address:
// 0x10 2DD, 0x30 1.44 MB, 0x90 2HD), 5 reserved. The data of every record
// in use follows from the header size, in table order, 128 << N bytes each.
// r1: at 0x120, 164 u32 offsets of track headers (0: absent). A track
// header is wSector (2), wDiag (2), 12 reserved, then wSector sector
// records (as r0's, byRetry at 10 and PDA at 11) and wDiag special-read
// records (Cmd, C, H, R, N, byStatus, ST0-2, byRetry, u32 length, PDA,
// reserved). The data runs from the header size, track by track in table
// order: each sector's 128 << N bytes and its byRetry re-read copies, then
// each special record's length bytes and its copies. The copies and the
// special reads are skipped; the first reading of each sector is kept.
#include <cstring>

#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kNfdComment = 0x10;
constexpr std::size_t kNfdTable = 0x120;
constexpr int kR0Tracks = 163;
constexpr int kR0Slots = 26;
constexpr std::size_t kRecord = 16;
constexpr std::size_t kR0Header = 0x10A10;
constexpr int kR1Tracks = 164;
constexpr std::size_t kR1Header = 0x3C0;

int Revision(const unsigned char* data, std::size_t size) {
  if (size < 16) return -1;
  if (std::memcmp(data, "T98FDDIMAGE.R0", 15) == 0) return 0;
  if (std::memcmp(data, "T98FDDIMAGE.R1", 15) == 0) return 1;
  return -1;
}

int RateOfPda(int pda) {
  switch (pda) {
    case 0x10:
      return 250;
    case 0x30:
    case 0x90:
    case 0x00:
      return 500;
    default:
      return 0;
  }
}

// The sector of record e, its data from data[*at...) (checked).
bool TakeSector(const unsigned char* e, int pdaAt, const unsigned char* data,
                std::size_t size, std::size_t& at, disk::Sector& s,
                Status& fault, std::size_t recordAt) {
  if (e[3] > 6) {
    fault.code = Code::kField;
    fault.at = recordAt + 3;
    fault.value = e[3];
    return false;
  }
  std::size_t len = disk::NominalSize(e[3]);
  if (at > size || len > size - at) {
    fault.code = Code::kTruncated;
    fault.at = recordAt;
    fault.value = static_cast<std::int64_t>(at + len);
    fault.limit = static_cast<std::int64_t>(size);
    return false;
  }
  s.c = e[0];
  s.h = e[1];
  s.r = e[2];
  s.n = e[3];
  s.fm = e[4] == 0;
  s.deleted = e[5] != 0;
  s.status = e[6];
  s.rateKbps = RateOfPda(e[pdaAt]);
  s.data.Take(data + at, len);
  at += len;
  return true;
}

void Facts(const unsigned char* data, disk::Disk& d) {
  d.comment = FieldText(data + kNfdComment, 256);
  d.writeProtected = data[0x114] != 0;
  d.heads = data[0x115] == 1 ? 1 : 2;
}

void SetMedia(disk::Disk& d) {
  int rate = 0;
  for (const disk::Track& t : d.tracks) {
    for (const disk::Sector& s : t.sectors) {
      if (rate == 0) rate = s.rateKbps;
    }
  }
  d.d88.media = rate == 250 ? kMedia2DD : kMedia2HD;
}

ReadResult ReadR0(const unsigned char* data, std::size_t size) {
  if (size < kR0Header) {
    return Fail(Code::kTruncated, 0, kR0Header,
                static_cast<std::int64_t>(size));
  }
  std::uint32_t start = GetU32(data + 0x110);
  if (start < kR0Header || start > size) {
    return Fail(Code::kOffset, 0x110, start);
  }
  disk::Disk d;
  Facts(data, d);
  d.tracks.resize(kR0Tracks + 1);
  std::size_t at = start;
  Status fault;
  for (int t = 0; t < kR0Tracks; ++t) {
    disk::Track& track = d.tracks[static_cast<std::size_t>(t)];
    for (int s = 0; s < kR0Slots; ++s) {
      std::size_t recordAt =
          kNfdTable + (static_cast<std::size_t>(t) * kR0Slots +
                       static_cast<std::size_t>(s)) *
                          kRecord;
      const unsigned char* e = data + recordAt;
      if (e[0] == 0xFF) continue;
      disk::Sector sec;
      if (!TakeSector(e, 10, data, size, at, sec, fault, recordAt)) {
        ReadResult r;
        r.status = fault;
        r.status.track = t;
        return r;
      }
      track.present = true;
      track.sectors.push_back(std::move(sec));
    }
  }
  while (d.tracks.size() > 2 && !d.tracks[d.tracks.size() - 1].present &&
         !d.tracks[d.tracks.size() - 2].present) {
    d.tracks.resize(d.tracks.size() - 2);
  }
  SetMedia(d);
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

ReadResult ReadR1(const unsigned char* data, std::size_t size) {
  if (size < kR1Header) {
    return Fail(Code::kTruncated, 0, kR1Header,
                static_cast<std::int64_t>(size));
  }
  std::uint32_t start = GetU32(data + 0x110);
  if (start < kR1Header || start > size) {
    return Fail(Code::kOffset, 0x110, start);
  }
  disk::Disk d;
  Facts(data, d);
  d.tracks.resize(kR1Tracks);
  std::size_t at = start;
  Status fault;
  for (int t = 0; t < kR1Tracks; ++t) {
    std::size_t entry = kNfdTable + 4 * static_cast<std::size_t>(t);
    std::uint32_t off = GetU32(data + entry);
    if (off == 0) continue;
    if (off < kR1Header || off > size || size - off < kRecord) {
      return Fail(Code::kOffset, entry, off);
    }
    std::size_t sectors = GetU16(data + off);
    std::size_t diags = GetU16(data + off + 2);
    std::size_t records = sectors + diags;
    if (records > (size - off - kRecord) / kRecord) {
      return Fail(Code::kTruncated, off,
                  static_cast<std::int64_t>(off + kRecord * (records + 1)),
                  static_cast<std::int64_t>(size));
    }
    disk::Track& track = d.tracks[static_cast<std::size_t>(t)];
    track.present = true;
    // No more sectors than the data left could hold, 128 bytes each.
    track.sectors.reserve(std::min(sectors, (size - at) / 128));
    for (std::size_t i = 0; i < sectors; ++i) {
      std::size_t recordAt = off + kRecord * (1 + i);
      const unsigned char* e = data + recordAt;
      disk::Sector sec;
      if (!TakeSector(e, 11, data, size, at, sec, fault, recordAt)) {
        ReadResult r;
        r.status = fault;
        r.status.track = t;
        return r;
      }
      std::uint64_t copies = std::uint64_t{e[10]} * sec.data.size();
      if (copies > size - at) {
        return Fail(Code::kTruncated, recordAt,
                    static_cast<std::int64_t>(at + copies),
                    static_cast<std::int64_t>(size));
      }
      at += static_cast<std::size_t>(copies);
      track.sectors.push_back(std::move(sec));
    }
    for (std::size_t i = 0; i < diags; ++i) {
      std::size_t recordAt = off + kRecord * (1 + sectors + i);
      const unsigned char* e = data + recordAt;
      std::uint64_t bytes =
          std::uint64_t{GetU32(e + 10)} * (std::uint64_t{e[9]} + 1);
      if (bytes > size - at) {
        return Fail(Code::kTruncated, recordAt,
                    static_cast<std::int64_t>(at + bytes),
                    static_cast<std::int64_t>(size));
      }
      at += static_cast<std::size_t>(bytes);
    }
  }
  while (d.tracks.size() > 2 && !d.tracks[d.tracks.size() - 1].present &&
         !d.tracks[d.tracks.size() - 2].present) {
    d.tracks.resize(d.tracks.size() - 2);
  }
  SetMedia(d);
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

// The result bytes the uPD765 gives for a BIOS status, as NP2's formatter
// invents them: ST0 carries the head, and the error bits follow the status.
void StatusBytes(const disk::Sector& s, unsigned char* st) {
  st[0] = static_cast<unsigned char>((s.h & 1) << 2);
  st[1] = 0;
  st[2] = 0;
  switch (s.status) {
    case 0x00:
      break;
    case 0x10:
      st[2] = 0x40;
      break;
    case 0xA0:
      st[0] |= 0x40;
      st[1] = 0x20;
      break;
    case 0xB0:
      st[0] |= 0x40;
      st[1] = 0x20;
      st[2] = 0x20;
      break;
    case 0xE0:
      st[0] |= 0x40;
      st[1] = 0x01;
      break;
    case 0xF0:
      st[0] |= 0x40;
      st[1] = 0x01;
      st[2] = 0x01;
      break;
    default:
      st[0] |= 0x40;
      break;
  }
}

}  // namespace

int RecogniseNfd(const unsigned char* data, std::size_t size) {
  return Revision(data, size) >= 0 ? kBySignature : kNot;
}

ReadResult ReadNfd(const unsigned char* data, std::size_t size) {
  int revision = Revision(data, size);
  if (revision < 0) return Fail(Code::kSignature, 0, 0);
  return revision == 0 ? ReadR0(data, size) : ReadR1(data, size);
}

WriteResult WriteNfd(const disk::Disk& d, const WriteOptions& options) {
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    std::size_t count = d.tracks[t].sectors.size();
    if (count == 0) continue;
    if (t >= kR0Tracks || count > kR0Slots) {
      return Refuse(Code::kGeometry, static_cast<int>(t),
                    static_cast<std::int64_t>(count));
    }
    for (const disk::Sector& s : d.tracks[t].sectors) {
      if (s.n > 6) return Refuse(Code::kGeometry, static_cast<int>(t), s.n);
    }
  }
  std::vector<unsigned char> out(kR0Header, 0);
  std::memcpy(out.data(), "T98FDDIMAGE.R0", 15);
  std::vector<unsigned char> comment = CommentBytes(d);
  if (!comment.empty()) {
    std::memcpy(out.data() + kNfdComment, comment.data(),
                std::min<std::size_t>(comment.size(), 255));
  }
  PutU32(out.data() + 0x110, static_cast<std::uint32_t>(kR0Header));
  out[0x114] = d.writeProtected ? 1 : 0;
  out[0x115] = 2;
  int density = DensityClass(d);
  static const disk::Track kNone;
  for (std::size_t t = 0; t < kR0Tracks; ++t) {
    const disk::Track& track = t < d.tracks.size() ? d.tracks[t] : kNone;
    for (std::size_t i = 0; i < kR0Slots; ++i) {
      unsigned char* e = out.data() + kNfdTable + (t * kR0Slots + i) * kRecord;
      if (i >= track.sectors.size()) {
        e[0] = 0xFF;
        e[1] = 0xFF;
        e[2] = 0xFF;
        e[3] = 0xFF;
        continue;
      }
      const disk::Sector& s = track.sectors[i];
      e[0] = s.c;
      e[1] = s.h;
      e[2] = s.r;
      e[3] = s.n;
      e[4] = s.fm ? 0 : 1;
      e[5] = s.deleted ? 1 : 0;
      e[6] = s.status;
      StatusBytes(s, e + 7);
      int rate = s.rateKbps != 0 ? s.rateKbps : density == 2 ? 500 : 250;
      bool q = track.sectors.size() == 18 && s.n == 2;
      e[10] = rate == 250 ? 0x10 : q ? 0x30 : 0x90;
    }
  }
  for (std::size_t t = 0; t < d.tracks.size() && t < kR0Tracks; ++t) {
    for (const disk::Sector& s : d.tracks[t].sectors) {
      std::size_t len = disk::NominalSize(s.n);
      std::size_t at = out.size();
      out.resize(at + len, 0);
      std::size_t kept = std::min(len, s.data.size());
      if (kept > 0) std::memcpy(out.data() + at, s.data.data(), kept);
    }
  }
  return Finish(d, std::move(out), ReadNfd, options);
}

}  // namespace formats
