// DIM (DIFC.X, X68000): a 256-byte header, then whole tracks.
//   0x00  1   media: 0x00 2HD 8 x 1024, 0x01 2HS 9 x 1024, 0x02 2HC 15 x 512,
//             0x03 2HDE 9 x 1024, 0x09 2HQ 18 x 512, 0x11 BASIC 26 x 256
//   0x01  170 one flag per track C x 2 + H: 1 = stored
//   0xAB  13  "DIFC HEADER  "
//   0x100     the tracks, sectors R 1..n of the media's size
// Writers store the flagged tracks one after another; HxC reads track t at
// its own place. The file's size tells which.
#include <algorithm>
#include <cstring>

#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kDimHeader = 0x100;
constexpr std::size_t kDimFlags = 170;
constexpr char kDimSignature[] = "DIFC HEADER  ";

struct DimMedia {
  std::uint8_t media;
  int sectors, n;
};
constexpr DimMedia kDimMedia[] = {
    {0x00, 8, 3}, {0x01, 9, 3},  {0x02, 15, 2},
    {0x03, 9, 3}, {0x09, 18, 2}, {0x11, 26, 1},
};

const DimMedia* FindDimMedia(int media) {
  for (const DimMedia& m : kDimMedia) {
    if (m.media == media) return &m;
  }
  return nullptr;
}

// The R of sector i of track t. 2HS disks (media 1) number their sectors
// 10..18, all but the first sector of cylinder 0, which is 1 so that the
// disk starts as a 2HD one does (MAME numbers them so).
int DimR(int media, int t, int i) {
  if (media != 0x01) return i + 1;
  return t < 2 && i == 0 ? 1 : i + 10;
}

bool HasSignature(const unsigned char* data, std::size_t size) {
  return size >= kDimHeader && std::memcmp(data + 0xAB, kDimSignature, 11) == 0;
}

}  // namespace

int RecogniseDim(const unsigned char* data, std::size_t size) {
  if (!HasSignature(data, size)) return kNot;
  // The disk read is dropped at once: its sectors may view data.
  disk::ViewScope viewing;
  return ReadDim(data, size).status.code == Code::kOk ? kBySignature : kNot;
}

ReadResult ReadDim(const unsigned char* data, std::size_t size) {
  if (size < kDimHeader) {
    return Fail(Code::kTruncated, 0, kDimHeader,
                static_cast<std::int64_t>(size));
  }
  if (!HasSignature(data, size)) return Fail(Code::kSignature, 0xAB, 0);
  const DimMedia* m = FindDimMedia(data[0]);
  if (m == nullptr) return Fail(Code::kField, 0, data[0]);
  Shape shape{m->sectors, m->n, false, 500};
  std::size_t body = size - kDimHeader;
  // Media 3 and 9 x 1024 share their size with 18 x 512; a boot record
  // that says 512 bytes a sector settles it.
  if (m->media == 0x03 && body > 0x0C &&
      GetU16(data + kDimHeader + 0x0B) == 512) {
    shape.sectors = 18;
    shape.n = 2;
  }
  std::size_t ts = shape.Bytes();
  std::size_t flagged = 0, last = 0;
  for (std::size_t t = 0; t < kDimFlags; ++t) {
    if (data[1 + t] != 0) {
      ++flagged;
      last = t + 1;
    }
  }
  enum { kFixed, kPacked, kAll } layout;
  std::size_t tracks;
  if (last > 0 && body == last * ts) {
    layout = kFixed;
    tracks = last;
  } else if (body == flagged * ts) {
    layout = kPacked;
    tracks = flagged;
  } else if (body > 0 && body % ts == 0 && body / ts <= kDimFlags) {
    layout = kAll;
    tracks = body / ts;
  } else {
    return Fail(Code::kFileSize, 0, static_cast<std::int64_t>(size),
                static_cast<std::int64_t>(kDimHeader + flagged * ts));
  }
  disk::Disk d;
  d.d88.media = kMedia2HD;
  std::size_t at = kDimHeader;
  std::size_t extent = layout == kPacked ? last : tracks;
  d.tracks.resize((extent + 1) / 2 * 2);
  for (std::size_t t = 0; t < extent; ++t) {
    bool stored = layout == kAll || data[1 + t] != 0;
    if (layout == kFixed) at = kDimHeader + t * ts;
    if (!stored) continue;
    PutRegularTrack(d, static_cast<int>(t), shape, data + at);
    std::vector<disk::Sector>& sectors = d.tracks[t].sectors;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      sectors[i].r = static_cast<std::uint8_t>(
          DimR(m->media, static_cast<int>(t), static_cast<int>(i)));
    }
    at += ts;
  }
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

WriteResult WriteDim(const disk::Disk& d, const WriteOptions& options) {
  Shape shape = CommonShape(d);
  std::uint8_t media;
  if (shape.sectors == 8 && shape.n == 3) {
    media = 0x00;
  } else if (shape.sectors == 9 && shape.n == 3) {
    // 2HS when its tracks past the first cylinder begin at R 10.
    media = 0x03;
    for (std::size_t t = 2; t < d.tracks.size(); ++t) {
      if (d.tracks[t].sectors.empty()) continue;
      if (d.tracks[t].sectors[0].r == 10) media = 0x01;
      break;
    }
  } else if (shape.sectors == 15 && shape.n == 2) {
    media = 0x02;
  } else if (shape.sectors == 18 && shape.n == 2) {
    media = 0x09;
  } else if (shape.sectors == 26 && shape.n == 1) {
    media = 0x11;
  } else {
    return Refuse(Code::kGeometry, -1, shape.sectors);
  }
  int tracks = UsedCylinders(d) * 2;
  if (tracks > static_cast<int>(kDimFlags)) {
    return Refuse(Code::kGeometry, tracks - 1, tracks);
  }
  std::vector<unsigned char> out(kDimHeader, 0);
  out[0] = media;
  for (int t = 0; t < tracks; ++t) out[1 + static_cast<std::size_t>(t)] = 1;
  std::memcpy(out.data() + 0xAB, kDimSignature, 13);
  std::size_t size = disk::NominalSize(shape.n);
  for (int t = 0; t < tracks; ++t) {
    const disk::Track* track = d.Find(t);
    for (int i = 0; i < shape.sectors; ++i) {
      std::size_t at = out.size();
      out.resize(at + size, 0);
      int r = DimR(media, t, i);
      if (track == nullptr) continue;
      for (const disk::Sector& sec : track->sectors) {
        if (sec.r != r) continue;
        std::size_t len = std::min(size, sec.data.size());
        if (len > 0) std::memcpy(out.data() + at, sec.data.data(), len);
        break;
      }
    }
  }
  return Finish(d, std::move(out), ReadDim, options);
}

}  // namespace formats
