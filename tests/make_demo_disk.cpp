// Writes a demo image, a full double-sided 2D disk that holds every sector
// of the cut plan, for trying the tool without a disk of one's own; with a
// count, that many copies of it one after the other:
//   make_demo_disk PATH [DISKS]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/D88Builder.h"

int main(int argc, char** argv) {
  int disks = argc == 3 ? std::atoi(argv[2]) : 1;
  if ((argc != 2 && argc != 3) || disks < 1 || disks > 100) {
    std::fprintf(stderr, "Usage: %s [output.d88] [disks]\n",
                 argc > 0 ? argv[0] : "make_demo_disk");
    return 1;
  }
  d88test::Disk disk = d88test::FullDisk();
  disk.name = "D88CUT DEMO";
  std::vector<d88test::Bytes> copies(static_cast<std::size_t>(disks),
                                     disk.Build());
  if (!d88test::WriteBytes(argv[1], d88test::Concat(copies))) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
