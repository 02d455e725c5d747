// Writes a demo image holding every sector of the cut plan, for trying the
// tool without a disk of one's own: make_demo_disk PATH
#include <cstdio>

#include "tests/D88Builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s [output.d88]\n",
                 argc > 0 ? argv[0] : "make_demo_disk");
    return 1;
  }
  d88test::Disk disk = d88test::FullDisk();
  disk.name = "D88CUT DEMO";
  if (!d88test::WriteBytes(argv[1], disk.Build())) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
