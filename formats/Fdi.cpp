// FDI (Anex86, PC-98): a header, then the sector data of tracks in order.
//   0x00 4  reserved, 0
//   0x04 4  fddtype: 0x10 2DD, 0x30/0xB0 1.44 MB, 0x50/0xD0 2D, 0x70/0xF0
//           2DD, 0x90 2HD 1.2 MB (NP2 looks at the high nibble only)
//   0x08 4  header size: where the data starts (4096 in nearly every file)
//   0x0C 4  data size = sector size x sectors x heads x cylinders
//   0x10 4  sector size in bytes
//   0x14 4  sectors per track
//   0x18 4  heads
//   0x1C 4  cylinders
// Track C x heads + H holds sectors R 1..n, MFM, no marks, no statuses.
#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kFdiFields = 0x20;
constexpr std::uint32_t kFdiHeaderSize = 4096;

struct FdiHeader {
  std::uint32_t type, headerSize, dataSize, sectorSize, sectors, heads,
      cylinders;
  int n;
};

// Checks the header of data[0, size); on success fills h.
Status CheckFdi(const unsigned char* data, std::size_t size, FdiHeader& h) {
  Status s;
  if (size < kFdiFields) {
    s.code = Code::kTruncated;
    s.value = kFdiFields;
    s.limit = static_cast<std::int64_t>(size);
    return s;
  }
  h.type = GetU32(data + 0x04);
  h.headerSize = GetU32(data + 0x08);
  h.dataSize = GetU32(data + 0x0C);
  h.sectorSize = GetU32(data + 0x10);
  h.sectors = GetU32(data + 0x14);
  h.heads = GetU32(data + 0x18);
  h.cylinders = GetU32(data + 0x1C);
  auto field = [&](std::uint64_t at, std::int64_t value) {
    s.code = Code::kField;
    s.at = at;
    s.value = value;
    return s;
  };
  if (h.headerSize < kFdiFields) return field(0x08, h.headerSize);
  h.n = -1;
  for (int n = 0; n <= 6; ++n) {
    if (disk::NominalSize(n) == h.sectorSize) h.n = n;
  }
  if (h.n < 0) return field(0x10, h.sectorSize);
  if (h.sectors < 1 || h.sectors > 255) return field(0x14, h.sectors);
  if (h.heads < 1 || h.heads > 2) return field(0x18, h.heads);
  if (h.cylinders < 1 || h.cylinders > 127) return field(0x1C, h.cylinders);
  std::uint64_t product =
      std::uint64_t{h.sectorSize} * h.sectors * h.heads * h.cylinders;
  if (product != h.dataSize) return field(0x0C, h.dataSize);
  std::uint64_t whole = std::uint64_t{h.headerSize} + h.dataSize;
  if (whole != size) {
    s.code = Code::kFileSize;
    s.value = static_cast<std::int64_t>(size);
    s.limit = static_cast<std::int64_t>(whole);
    return s;
  }
  return s;
}

int RateOf(std::uint32_t type, const FdiHeader& h) {
  switch (type & 0xF0) {
    case 0x30:
    case 0xB0:
    case 0x90:
      return 500;
    case 0x10:
    case 0x50:
    case 0x70:
    case 0xD0:
    case 0xF0:
      // NP2 writes 0x10 for 256-byte disks on 2HD too: the geometry says.
      return h.sectors * h.sectorSize > 6000 ? 500 : 250;
    default:
      return 0;
  }
}

}  // namespace

int RecogniseFdi(const unsigned char* data, std::size_t size) {
  FdiHeader h;
  if (CheckFdi(data, size, h).code != Code::kOk) return kNot;
  return GetU32(data) == 0 ? kByHeader : kBySize;
}

ReadResult ReadFdi(const unsigned char* data, std::size_t size) {
  FdiHeader h;
  Status s = CheckFdi(data, size, h);
  if (s.code != Code::kOk) {
    ReadResult r;
    r.status = s;
    return r;
  }
  ReadResult r;
  disk::Disk d;
  d.heads = static_cast<int>(h.heads);
  int rate = RateOf(h.type, h);
  d.d88.media = rate == 500         ? kMedia2HD
                : h.cylinders <= 42 ? kMedia2D
                                    : kMedia2DD;
  Shape shape{static_cast<int>(h.sectors), h.n, false, rate};
  d.tracks.resize(std::size_t{h.cylinders} * 2);
  const unsigned char* p = data + h.headerSize;
  for (std::uint32_t c = 0; c < h.cylinders; ++c) {
    for (std::uint32_t hd = 0; hd < h.heads; ++hd) {
      PutRegularTrack(d, static_cast<int>(c * 2 + hd), shape, p);
      p += shape.Bytes();
    }
  }
  r.disks.push_back(std::move(d));
  return r;
}

WriteResult WriteFdi(const disk::Disk& d, const WriteOptions& options) {
  Shape shape = CommonShape(d);
  int cylinders = UsedCylinders(d);
  if (shape.sectors == 0 || shape.n > 6 || cylinders > 127) {
    return Refuse(Code::kGeometry, -1, shape.sectors);
  }
  int heads = 1;
  for (std::size_t t = 1; t < d.tracks.size(); t += 2) {
    if (d.tracks[t].present) heads = 2;
  }
  int density = DensityClass(d);
  std::uint32_t type =
      density == 2   ? (shape.sectors == 18 && shape.n == 2 ? 0x30u : 0x90u)
      : density == 1 ? 0x10u
                     : 0x50u;
  std::vector<unsigned char> out(kFdiHeaderSize, 0);
  std::size_t sectorSize = disk::NominalSize(shape.n);
  PutU32(out.data() + 0x04, type);
  PutU32(out.data() + 0x08, kFdiHeaderSize);
  PutU32(out.data() + 0x0C,
         static_cast<std::uint32_t>(shape.Bytes() *
                                    static_cast<std::size_t>(heads) *
                                    static_cast<std::size_t>(cylinders)));
  PutU32(out.data() + 0x10, static_cast<std::uint32_t>(sectorSize));
  PutU32(out.data() + 0x14, static_cast<std::uint32_t>(shape.sectors));
  PutU32(out.data() + 0x18, static_cast<std::uint32_t>(heads));
  PutU32(out.data() + 0x1C, static_cast<std::uint32_t>(cylinders));
  Shape plain{shape.sectors, shape.n, false, 0};
  for (int c = 0; c < cylinders; ++c) {
    for (int h = 0; h < heads; ++h)
      AppendRegularTrack(d, c * 2 + h, plain, out);
  }
  return Finish(d, std::move(out), ReadFdi, options);
}

}  // namespace formats
