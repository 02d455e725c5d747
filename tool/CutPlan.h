// The cutter: CutFile, which reads one run of sectors and writes it out as
// a file, and the run of the whole plan (tool/Plan.h).
#ifndef D88CUT_TOOL_CUTPLAN_H_
#define D88CUT_TOOL_CUTPLAN_H_

#include "image/D88File.h"
#include "tool/Plan.h"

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

// Runs the whole plan: PROG, then MUS00 ... MUS07. A failed cut does not stop
// later ones. Returns false when any file could not be written.
bool RunCutPlan(D88File& image);

#endif  // D88CUT_TOOL_CUTPLAN_H_
