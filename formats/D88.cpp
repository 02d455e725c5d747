// D88 (and D77, D68, D98, 1DD: one container) as an entry of the table;
// the reading and writing are image/D88Disk's.
#include "formats/Containers.h"
#include "image/D88Disk.h"

namespace formats {

namespace {

Code CodeOf(d88::DiskError e) {
  switch (e) {
    case d88::DiskError::kNone:
      return Code::kOk;
    case d88::DiskError::kNoDisk:
      return Code::kTruncated;
    case d88::DiskError::kDiskSize:
      return Code::kFileSize;
    case d88::DiskError::kTrackOffset:
      return Code::kOffset;
    case d88::DiskError::kTrackShared:
      return Code::kOffset;
    case d88::DiskError::kSectorCut:
      return Code::kTruncated;
    case d88::DiskError::kTooManyDisks:
      return Code::kTooMany;
  }
  return Code::kField;
}

}  // namespace

int RecogniseD88(const unsigned char* data, std::size_t size) {
  if (size < static_cast<std::size_t>(d88::kDiskHeaderSize)) return kNot;
  int media = data[d88::kMediaField];
  bool known = media == 0x00 || media == 0x10 || media == 0x20 ||
               media == 0x30 || media == 0x40;
  // The chain of disk-size fields, each at least a short header: one that
  // ends right at the file's end is the surest mark D88 has.
  std::size_t at = 0;
  for (int disks = 0; disks < d88::kMaxChainedDisks; ++disks) {
    if (size - at < static_cast<std::size_t>(d88::kDiskHeaderSize)) break;
    std::uint32_t diskSize = GetU32(data + at + d88::kDiskSizeField);
    if (diskSize < 0x2A0 || diskSize > size - at) break;
    at += diskSize;
  }
  if (at == size) return known ? kBySignature : kByHeader;
  // A few bytes after the chain (less than a header) the reader passes by.
  bool slack =
      at > 0 && size - at < static_cast<std::size_t>(d88::kDiskHeaderSize);
  return slack && known ? kByHeader : kNot;
}

ReadResult ReadD88(const unsigned char* data, std::size_t size) {
  d88::DiskReadResult got = d88::ReadD88Disks(data, size);
  ReadResult r;
  r.status.code = CodeOf(got.error);
  r.status.at = got.at;
  r.status.value = got.value;
  r.status.track = got.track;
  if (r.status.code == Code::kOk) r.disks = std::move(got.disks);
  return r;
}

WriteResult WriteD88(const disk::Disk& d, const WriteOptions& options) {
  if (!d88::WriteD88Fits(d)) {
    if (!options.force) return Refuse(Code::kGeometry, -1, 0);
  }
  std::vector<unsigned char> out;
  d88::AppendD88(d, out);
  return Finish(d, std::move(out), ReadD88, options);
}

}  // namespace formats
