// The fixed cut plan: where PROG and MUS00 ... MUS07 lie on the disk, and
// CutFile, which reads one run of sectors and writes it out as a file.
#ifndef D88CUT_TOOL_CUTPLAN_H_
#define D88CUT_TOOL_CUTPLAN_H_

#include "image/D88File.h"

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

constexpr int kCutBufferSize = 0x50000;

// Shared by all cuts; each run is read into it from the first byte.
extern unsigned char CutBuffer[kCutBufferSize];

enum class CutResult {
  kWritten,      // the file was written and is in place
  kNothingRead,  // the run read nothing, so no file was written
  kWriteFailed,  // the file could not be written; a message says why
};

// Reads skip + length bytes of sectors from track, sector ID (c, h, r, n) on,
// and writes the length bytes after the first skip to the file name. Bytes
// the disk did not deliver are written as zeros. A negative skip or length,
// or a window past the end of CutBuffer, reads nothing.
CutResult CutFile(D88File& image, const char* name, int track, int c, int h,
                  int r, int n, int skip, int length);

// A file of the plan: its name and where it lies.
struct PlanFile {
  char name[16];
  CutEntry cut;
};

constexpr int kPlanFileCount = 9;

// The files of the plan in cutting order: PROG, then MUS00 ... MUS07 from
// the rows of MusicCuts. Returns how many were written to files.
int ListPlan(PlanFile (&files)[kPlanFileCount]);

// Runs the whole plan: PROG, then MUS00 ... MUS07. A failed cut does not stop
// later ones. Returns false when any file could not be written.
bool RunCutPlan(D88File& image);

#endif  // D88CUT_TOOL_CUTPLAN_H_
