// The fixed cut plan as data: where PROG and MUS00 ... MUS07 lie on the
// disk. d88cut cuts by it (tool/CutPlan.h); d88info and the page check it
// and name its files. Nothing here reads or writes.
#ifndef D88CUT_TOOL_PLAN_H_
#define D88CUT_TOOL_PLAN_H_

// One row of the music table.
struct CutEntry {
  int track;
  int sector;  // first sector number (R); 0 ends the table
  int length;  // bytes
};

// The eight music files, then a row whose sector number is 0.
extern const CutEntry MusicCuts[9];

// PROG: 96 sectors from track 8 (cylinder 4, head 0), sector 1.
constexpr CutEntry kProgCut = {8, 1, 24576};

// A file of the plan: its name and the run it is cut from, the ID of the
// run's first sector with it: track t holds cylinder t / 2 on head t % 2,
// and every sector of the run is 256 bytes (N = 1).
struct PlanFile {
  char name[16];
  int track;
  int c, h, r, n;
  int length;  // bytes
};

constexpr int kPlanFileCount = 9;

// The files of the plan in cutting order: PROG, then MUS00 ... MUS07 from
// the rows of MusicCuts. Returns how many were written to files.
int ListPlan(PlanFile (&files)[kPlanFileCount]);

#endif  // D88CUT_TOOL_PLAN_H_
