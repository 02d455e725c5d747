// d88cut: cuts PROG and MUS00 ... MUS07 out of the first disk of a D88 image
// into the current directory.
#include <cstdio>
#include <string>

#include "image/Cp932.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Signature.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "tool/CutPlan.h"

namespace {

// Closes the image when the process ends.
D88File image;

// "Cannot open the file." in Shift_JIS, ending in an ASCII full stop.
constexpr char kOpenError[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
    "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// The open error as its Shift_JIS bytes where those are what the reader
// sees (files, pipes, Japanese consoles), else as text a UTF-8 terminal or
// any Windows console shows.
void ReportOpenError() {
  std::string text;
  if (TakesCp932Bytes(stderr) ||
      !Cp932ToUtf8(reinterpret_cast<const unsigned char*>(kOpenError),
                   static_cast<int>(sizeof kOpenError - 1), text)) {
    std::fputs(kOpenError, stderr);
  } else {
    WriteText(stderr, text);
  }
}

// A picture, an archive or another disk format by its first bytes; or bytes
// whose sector headers mostly fit no track, where the plan would still find
// a sector to cut (where it finds none, nothing is written, as for any
// disk without the plan's sectors).
bool NotADisk() {
  std::int64_t length = image.FileLength();
  if (Recognise(image, length) != Container::kNone) return true;
  DiskModel disk =
      ReadDiskModel(image, ListDiskExtents(image, length), 0, length);
  if (!FitOfHeaders(disk).Implausible()) return false;
  image.SelectDisk(0);
  image.SetSectorRange(1, 16);
  PlanFile files[kPlanFileCount];
  int count = ListPlan(files);
  unsigned char sector[256];
  for (int i = 0; i < count; ++i) {
    const PlanFile& f = files[i];
    if (image.ReadSectors(f.track, f.c, f.h, f.r, f.n, sector, 256) > 0) {
      return true;
    }
  }
  return false;
}

int Cut(int argc, char** argv) {
  if (argc != 2) {
    const char* self =
        argc > 0 && argv[0] != nullptr && argv[0][0] != 0 ? argv[0] : "d88cut";
    WriteText(stderr, std::string("Usage: ") + self + " [d88file]\n");
    return 1;
  }
  if (!image.Open(argv[1])) {
    ReportOpenError();
    return 1;
  }
  // A file that only starts like a D88 image would be cut into garbage: it
  // is refused as one that cannot be opened, writing nothing.
  if (NotADisk()) {
    ReportOpenError();
    return 1;
  }
  // With no disk in the file every cut below reads nothing and stays quiet.
  image.SelectDisk(0);
  image.SetSectorRange(1, 16);
  return RunCutPlan(image) ? 0 : 2;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  int status = Cut(argc, argv);
  // Started from Explorer: say where the files went before the window goes.
  KeepWindowOpen(status != 1 && StartedFromExplorer()
                     ? "The files are in " + CurrentFolder() + "\n"
                     : "");
  return status;
}
