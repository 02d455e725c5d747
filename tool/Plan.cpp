/*
 * Expands the compact cut entries into named sector runs, PROG first and the music cuts after it
 * in table order.
 */
#include "tool/Plan.h"

#include <cstdio>

// Sector 0 in the last entry ends the list.
const CutEntry MusicCuts[9] = {
    {53, 1, 0xB00}, {53, 12, 0x500}, {54, 1, 0xC00},
    {55, 1, 0xE00}, {55, 15, 0x200}, {56, 1, 0x700},
    {56, 8, 0x800}, {56, 16, 0x100}, {0, 0, 0},
};

namespace {

PlanFile FileOf(const CutEntry& cut) {
  PlanFile file = {};
  file.track = cut.track;
  // Sides alternate by track: 53 gives c 26, h 1.
  file.c = cut.track >> 1;
  file.h = cut.track & 1;
  file.r = cut.sector;
  file.n = 1;
  file.length = cut.length;
  return file;
}

}  // namespace

int ListPlan(PlanFile (&files)[kPlanFileCount]) {
  files[0] = FileOf(kProgCut);
  std::snprintf(files[0].name, sizeof files[0].name, "PROG");
  int count = 1;
  for (int i = 0; MusicCuts[i].sector != 0 && count < kPlanFileCount; ++i) {
    PlanFile& file = files[count++];
    // This overwrites the whole element, name included, so the name must be set afterwards.
    file = FileOf(MusicCuts[i]);
    std::snprintf(file.name, sizeof file.name, "MUS%02d", i);
  }
  return count;
}
