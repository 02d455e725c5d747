// Fuzz target for opening an image in memory: the input is any container,
// known by its content, read into D88 bytes (or kept as D88). When it
// opens, every disk's model is read and every disk selected, and the
// opener's promises are checked: at most 64 disks, D88 bytes of a converted
// container in proportion to the input (a record of a fill byte may stand
// for a whole sector, so the bound is generous) and never past 8 MiB a disk,
// the bytes kept as they came when they are D88, and a second open of the
// same input gives the same disks and bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "shell/OpenImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The D88 bytes reader holds, read back through it.
Bytes AllBytes(D88File& reader) {
  std::int64_t length = reader.FileLength();
  FUZZ_CHECK(length >= 0);
  Bytes bytes(static_cast<std::size_t>(length));
  std::int64_t at = 0;
  while (at < length) {
    int piece = static_cast<int>(std::min<std::int64_t>(length - at, 1 << 16));
    int got = reader.ReadBytes(at, bytes.data() + at, piece);
    FUZZ_CHECK(got == piece);
    at += piece;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Bytes input(data, data + size);
  D88File reader;
  shell::ImageSource source;
  shell::OpenResult result = shell::OpenImageBytes(input, reader, source);
  if (result.code != shell::OpenCode::kOk) {
    FUZZ_CHECK(result.code != shell::OpenCode::kTooLarge ||
               result.size > result.limit);
    return 0;
  }
  int disks = reader.DiskCount();
  FUZZ_CHECK(disks >= 0 && disks <= kMaxDisks);
  Bytes d88 = AllBytes(reader);
  auto length = static_cast<std::int64_t>(d88.size());
  if (source.converted) {
    FUZZ_CHECK(source.fileLength == static_cast<std::int64_t>(size));
    FUZZ_CHECK(source.disks >= 1 && source.disks <= kMaxDisks);
    FUZZ_CHECK(length <= static_cast<std::int64_t>(source.disks) *
                             shell::kMostContainerBytes);
    FUZZ_CHECK(length <= 8192 * static_cast<std::int64_t>(size) + 65536);
  } else {
    FUZZ_CHECK(d88 == input);
  }

  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  FUZZ_CHECK(extents.size() <= static_cast<std::size_t>(kMaxDisks));
  for (int disk = 0; disk < static_cast<int>(extents.size()); ++disk) {
    DiskModel model = ReadDiskModel(reader, extents, disk, length);
    if (!model.headerRead) continue;
    for (const TrackModel& track : model.tracks) {
      FUZZ_CHECK(track.sectors.size() <=
                 static_cast<std::size_t>(TrackModel::kKept));
    }
  }
  FUZZ_CHECK(!reader.SelectDisk(-1) && !reader.SelectDisk(disks));
  for (int disk = 0; disk < disks; ++disk) {
    if (!reader.SelectDisk(disk)) continue;
    FUZZ_CHECK(reader.CurrentDisk() == disk);
    FUZZ_CHECK(std::strlen(reader.DiskName()) <= 16);
  }

  D88File again;
  shell::ImageSource sourceAgain;
  FUZZ_CHECK(shell::OpenImageBytes(input, again, sourceAgain).code ==
             shell::OpenCode::kOk);
  FUZZ_CHECK(again.DiskCount() == disks);
  FUZZ_CHECK(sourceAgain.container == source.container);
  FUZZ_CHECK(sourceAgain.converted == source.converted);
  FUZZ_CHECK(sourceAgain.disks == source.disks);
  FUZZ_CHECK(sourceAgain.comment == source.comment);
  FUZZ_CHECK(sourceAgain.writeProtected == source.writeProtected);
  FUZZ_CHECK(AllBytes(again) == d88);
  return 0;
}
