// d88cut: cuts PROG and MUS00 ... MUS07 out of the first disk of a D88 image
// into the current directory.
#include <cstdio>

#include "image/D88File.h"
#include "tool/CutPlan.h"

namespace {

// Closes the image when the process ends.
D88File image;

// "Cannot open the file." in Shift_JIS, ending in an ASCII full stop.
constexpr char kOpenError[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    const char* self =
        argc > 0 && argv[0] != nullptr && argv[0][0] != 0 ? argv[0] : "d88cut";
    std::fprintf(stderr, "Usage: %s [d88file]\n", self);
    return 1;
  }
  if (!image.Open(argv[1])) {
    std::fputs(kOpenError, stderr);
    return 1;
  }
  // With no disk in the file every cut below reads nothing and stays quiet.
  image.SelectDisk(0);
  image.SetSectorRange(1, 16);
  return RunCutPlan(image) ? 0 : 2;
}
