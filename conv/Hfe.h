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
#include "formats/Hfe.h"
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

// An HFE file read back (formats/Hfe.h, the reader every tool shares).
using HfeDisk = formats::HfeDisk;
using ReadAt = formats::ReadAt;

// Reads the HFE file source gives (size bytes); false with refusal
// ("notHfe", "hfe3", "noTrack") when it cannot.
using formats::ReadHfe;

// A ReadAt over an open stdio file.
ReadAt ReadFrom(std::FILE* file);

// The D88 disk of an HFE file read back, named name (code page 932).
bool HfeToD88(const HfeDisk& disk, const std::string& name,
              const ByteSink& sink, std::int64_t& bytes);

#endif  // D88CUT_CONV_HFE_H_
