#include "tool/CutPlan.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/OutputFile.h"

unsigned char CutBuffer[kCutBufferSize];

CutResult CutFile(D88File& image, const char* name, int track, int c, int h,
                  int r, int n, int skip, int length) {
  if (skip < 0 || length < 0 || length > kCutBufferSize - skip) {
    return CutResult::kNothingRead;
  }
  int window = skip + length;
  // A short run leaves zeros where the disk delivered nothing, never the
  // bytes of an earlier cut.
  std::memset(CutBuffer, 0, static_cast<std::size_t>(window));
  if (image.ReadSectors(track, c, h, r, n, CutBuffer, window) == 0) {
    return CutResult::kNothingRead;
  }
  std::printf("cutting ... %s\n", name);
  // A log that takes both streams reads in the order things happened.
  std::fflush(stdout);
  std::string reason;
  if (!WriteFileReplacing(name, CutBuffer + skip,
                          static_cast<std::size_t>(length), reason)) {
    // The reason is the system's, in the user's language.
    WriteText(stderr,
              std::string("cannot write ") + name + ": " + reason + "\n");
    return CutResult::kWriteFailed;
  }
  return CutResult::kWritten;
}

bool RunCutPlan(D88File& image) {
  PlanFile files[kPlanFileCount];
  int count = ListPlan(files);
  bool allWritten = true;
  for (int i = 0; i < count; ++i) {
    const PlanFile& f = files[i];
    if (CutFile(image, f.name, f.track, f.c, f.h, f.r, f.n, 0, f.length) ==
        CutResult::kWriteFailed) {
      allWritten = false;
    }
  }
  return allWritten;
}
