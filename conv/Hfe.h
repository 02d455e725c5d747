// d88conv hfe and d88 of an HFE file: a D88 disk as the bit cells a floppy
// emulator plays (track/), and such cells read back into a D88 disk.
// Nothing here prints or opens files; the notes and refusals are codes and
// numbers, worded by the tool and the page.
#ifndef D88CUT_CONV_HFE_H_
#define D88CUT_CONV_HFE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "image/DiskModel.h"
#include "image/Geometry.h"
#include "track/Hfe.h"
#include "track/Track.h"

struct HfeOptions {
  int kbps = 0;  // 0: from the media byte and the geometry
  int rpm = 0;
  bool doubleStep = false;
};

// One side of one cylinder of the HFE file: the D88 entry it comes from
// (-1: none, a blank track), its encoding and gap 3.
struct HfeSide {
  int entry = -1;
  track::Encoding encoding = track::Encoding::kMfm;
  int gap3 = 0;
};

// Notes (what the HFE file holds other than as the disk had it), with the
// numbers each names: "mediaOverruled" {media, bytes, kbps, rpm} (a media
// byte of double density on tracks that need high density, whose rate and
// speed are followed), "oddSize" {track, c, h, r, n, bytes}, "status"
// {track, c, h, r, n, status}, "mixedDensity" {track, fm, mfm},
// "gapShortened" {track, gap3}, "trackLost" {track}, "dataCut" {track, c,
// h, r, n, bytes} (the file ends inside the sector's data: what it holds is
// written).
struct HfePlan {
  track::HfeHeader header;
  int cellBytes = 0;           // a side's revolution
  std::vector<HfeSide> sides;  // cylinder * 2 + side
  std::vector<Refusal> notes;
  Refusal refusal;  // "noSector", "tooManyCylinders" {cylinders},
                    // "doesNotFit" {track, c, h, over, kbps, rpm, gap3}
};

// A note of PlanHfe or ReadHfe in d88conv's words: "track 5 C2 H1 R3 N1:
// 300 bytes of data, not 256; written as stored, its CRC over them".
std::string HfeNoteText(const Refusal& note);

// Plans disk as an HFE file; false (refusal set, why in words) when it
// cannot be one.
bool PlanHfe(const DiskModel& disk, const HfeOptions& options, HfePlan& plan,
             std::string& why);

// The HFE file of plan, a cylinder at a time, its sectors read through
// reader, which has the disk's file open. False when the file or the sink
// fails.
bool WriteHfe(D88File& reader, const DiskModel& disk, const HfePlan& plan,
              const ByteSink& sink);

// An HFE file read back: its header, and for each D88 track entry the
// sectors its cells give.
struct HfeDisk {
  track::HfeHeader header;
  int cylinders = 0;  // up to the last whose cells were read
  int media = 0;
  std::vector<std::vector<track::SectorIn>> tracks;  // by D88 entry
  // Notes, in the order of the cylinders: why a cylinder is left out,
  // "noCells" {from, to, cylinders} (the list gives them none),
  // "listShort" {from, to, cylinders} (the list ends before their
  // entries), "intoList" {cylinder} (its cells would lie on the header or
  // the track list), "overlapsCells" {cylinder, other}, "unreadableTrack"
  // {cylinder} (past the end of the file), "cylindersLeftOut" {from, to}
  // (more than a D88 disk holds); and what was read of the rest,
  // "cellsCut" {cylinder}, "strayData" {cylinder, side, count}, and for a
  // sector {cylinder, side, c, h, r, n}: "cutShort" (the revolution ends
  // inside its data), "runsOn" {bytes} (no CRC closes its data before the
  // next field), "oddLength" {bytes} (a CRC closes it at another length
  // than its size code's).
  std::vector<Refusal> notes;
};

// Reads the HFE file source gives (size bytes; read takes at, length,
// into); false with refusal ("notHfe", "hfe3", "noTrack") when it cannot.
using ReadAt = std::function<bool(std::int64_t at, std::size_t length,
                                  unsigned char* into)>;
bool ReadHfe(const ReadAt& read, std::int64_t size, HfeDisk& disk,
             Refusal& refusal);

// A ReadAt over an open stdio file.
ReadAt ReadFrom(std::FILE* file);

// The D88 disk of an HFE file read back, named name (code page 932).
bool HfeToD88(const HfeDisk& disk, const std::string& name,
              const ByteSink& sink, std::int64_t& bytes);

#endif  // D88CUT_CONV_HFE_H_
