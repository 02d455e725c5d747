// Writes a demo image, a full double-sided 2D disk that holds every sector
// of the cut plan, for trying the tools without a disk of one's own; with a
// count, that many copies of it one after the other; with "damaged", a disk
// with a Japanese name and the faults of a worn dump:
//   make_demo_disk PATH [DISKS | damaged]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/D88Builder.h"

namespace {

// "ゲーム ﾃﾞｨｽｸ" in Shift_JIS; a CRC error, a missing sector and a deleted
// one in the plan's runs; the file cut short inside track 78.
d88test::Bytes Damaged() {
  d88test::Disk disk = d88test::FullDisk();
  disk.name = "\x83Q\x81[\x83\x80 \xC3\xDE\xA8\xBD\xB8";
  disk.At(11, 5).status = 0xB0;
  std::vector<d88test::Sector>& t12 = disk.tracks[12];
  t12.erase(t12.begin() + 8);
  disk.At(53, 12).deleted = 0x10;
  d88test::Bytes bytes = disk.Build();
  bytes.resize(bytes.size() - 4352 - 3000);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  bool damaged = argc == 3 && std::strcmp(argv[2], "damaged") == 0;
  int disks = argc == 3 && !damaged ? std::atoi(argv[2]) : 1;
  if ((argc != 2 && argc != 3) || disks < 1 || disks > 100) {
    std::fprintf(stderr, "Usage: %s [output.d88] [disks | damaged]\n",
                 argc > 0 ? argv[0] : "make_demo_disk");
    return 1;
  }
  d88test::Disk disk = d88test::FullDisk();
  disk.name = "D88CUT DEMO";
  std::vector<d88test::Bytes> copies(static_cast<std::size_t>(disks),
                                     disk.Build());
  d88test::Bytes bytes = damaged ? Damaged() : d88test::Concat(copies);
  if (!d88test::WriteBytes(argv[1], bytes)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
