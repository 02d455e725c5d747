#include "tool/CutPlan.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/OutputFile.h"

const CutEntry MusicCuts[9] = {
    {53, 1, 0xB00}, {53, 12, 0x500}, {54, 1, 0xC00},
    {55, 1, 0xE00}, {55, 15, 0x200}, {56, 1, 0x700},
    {56, 8, 0x800}, {56, 16, 0x100}, {0, 0, 0},
};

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

int ListPlan(PlanFile (&files)[kPlanFileCount]) {
  files[0] = PlanFile{"PROG", kProgCut};
  int count = 1;
  for (int i = 0; MusicCuts[i].sector != 0 && count < kPlanFileCount; ++i) {
    PlanFile& file = files[count++];
    std::snprintf(file.name, sizeof file.name, "MUS%02d", i);
    file.cut = MusicCuts[i];
  }
  return count;
}

bool RunCutPlan(D88File& image) {
  PlanFile files[kPlanFileCount];
  int count = ListPlan(files);
  bool allWritten = true;
  for (int i = 0; i < count; ++i) {
    const CutEntry& cut = files[i].cut;
    int t = cut.track;
    if (CutFile(image, files[i].name, t, t >> 1, t & 1, cut.sector, 1, 0,
                cut.length) == CutResult::kWriteFailed) {
      allWritten = false;
    }
  }
  return allWritten;
}
