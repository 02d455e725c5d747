// Fuzz target for the file systems: the input is an image; each of its
// first disks opened as each file system, forced, and as found, every file
// listed and extracted. Whatever the tables say, a listing stays bounded,
// every file's bytes are at most what its listing says, and nothing reads
// past what the disk holds.
#include <cstdint>
#include <string>
#include <vector>

#include "fs/FileSystem.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("fs-in");
  WriteScratch(path, data, size);
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  std::int64_t length = static_cast<std::int64_t>(size);
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  for (int disk = 0; disk < static_cast<int>(extents.size()) && disk < 2;
       ++disk) {
    DiskModel model = ReadDiskModel(reader, extents, disk, length);
    if (!model.headerRead) continue;
    fs::Sectors sectors(reader, model);
    for (const char* forced : {"", "n88", "hubasic", "fbasic", "fat12"}) {
      std::string why;
      std::vector<fs::Problem> problems;
      std::unique_ptr<fs::FileSystem> found =
          fs::Open(sectors, forced, why, problems);
      if (!found) {
        FUZZ_CHECK(!why.empty());
        continue;
      }
      std::vector<fs::File> files = found->List(problems);
      // Every entry comes from 16 bytes or more of a directory sector the
      // disk holds, each read once, whatever depth its folders reach.
      FUZZ_CHECK(files.size() <= size / 16 + 1);
      FUZZ_CHECK(fs::Crossings(files).size() <= files.size());
      // Files may share their clusters: a few keep each run short.
      std::size_t extracted = 0;
      for (const fs::File& f : files) {
        if (++extracted > 32) break;
        FUZZ_CHECK(!f.parts.empty());
        if (f.folder) continue;
        fs::Bytes bytes;
        std::vector<fs::Problem> faults;
        bool sound = found->Extract(f, bytes, faults);
        FUZZ_CHECK(static_cast<long long>(bytes.size()) <= f.size);
        FUZZ_CHECK(sound || !faults.empty());
        FUZZ_CHECK(!fs::HostName(f.parts.back()).empty());
      }
    }
  }
  return 0;
}
