// An HFE file (track/Hfe.h) read back: each cylinder's cells located through
// the track list, each side's revolution read for its sectors
// (track/Track.h), and what could not be read named. The table of formats
// reads HFE through this (read only: the file's cells, their gaps and
// timing, are not made again from sectors here); d88conv's hfe verb writes
// one. Nothing here prints: notes are codes and numbers.
#ifndef D88CUT_FORMATS_HFE_H_
#define D88CUT_FORMATS_HFE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "formats/Formats.h"
#include "image/Disk.h"
#include "track/Hfe.h"
#include "track/Track.h"

namespace formats {

// An HFE file read back: its header, and for each D88 track entry
// (cylinder * sides + side) the sectors its cells give.
struct HfeDisk {
  track::HfeHeader header;
  int cylinders = 0;  // up to the last whose cells were read
  int media = 0;      // the D88 media byte of the rate and cylinders read
  std::vector<std::vector<track::SectorIn>> tracks;
  // In the order of the cylinders: why a cylinder is left out, "noCells"
  // {from, to, cylinders} (the list gives them none), "listShort" {from, to,
  // cylinders} (the list ends before their entries), "intoList" {cylinder}
  // (its cells would lie on the header or the track list), "overlapsCells"
  // {cylinder, other}, "unreadableTrack" {cylinder} (past the end of the
  // file), "cylindersLeftOut" {from, to} (more than a D88 disk holds); and
  // what was read of the rest, "cellsCut" {cylinder}, "strayData"
  // {cylinder, side, count}, and for a sector {cylinder, side, c, h, r, n}:
  // "cutShort" (the revolution ends inside its data), "runsOn" {bytes} (no
  // CRC closes its data before the next field), "oddLength" {bytes} (a CRC
  // closes it at another length than its size code's).
  std::vector<Note> notes;
};

// Reads length bytes at at into into; false when the file does not hold
// them.
using ReadAt = std::function<bool(std::int64_t at, std::size_t length,
                                  unsigned char* into)>;

// Reads the HFE file read gives (size bytes); false with refusal.code
// "notHfe", "hfe3" (version 3) or "noTrack" (no cylinder's cells hold a
// sector) when it cannot. Reads the header, the list and each cylinder's
// cells once: time and memory in proportion to the file.
bool ReadHfe(const ReadAt& read, std::int64_t size, HfeDisk& disk,
             Note& refusal);

// A ReadAt over bytes in memory, and over an open stdio file.
ReadAt ReadFromBytes(const unsigned char* data, std::size_t size);
ReadAt ReadFromFile(std::FILE* file);

// The D88 sector status of a sector read from cells: what a disk BIOS would
// say of its marks and CRCs.
int HfeSectorStatus(const track::SectorIn& s);

// The disk an HFE file read back holds: its sectors in D88's track order,
// the media byte and write protection it gives, the rate of its header;
// heads the header's sides, and the tracks as many entries as the cylinders
// read give.
disk::Disk HfeToDisk(const HfeDisk& hfe);

}  // namespace formats

#endif  // D88CUT_FORMATS_HFE_H_
