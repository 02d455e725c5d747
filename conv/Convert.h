// The conversions of d88conv, in memory: a D88 disk to a flat sector image
// and back, and a file's chain of disks into single disks and back. Nothing
// here prints or writes files; results are bool, with the reason in words.
#ifndef D88CUT_CONV_CONVERT_H_
#define D88CUT_CONV_CONVERT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "image/D88File.h"

using Bytes = std::vector<unsigned char>;

// The shape of a flat image: cylinders x heads x sectors x bytes, tracks in
// order of cylinder then head, sectors by number from firstSector.
struct RawGeometry {
  int cylinders = 0, heads = 0, sectors = 0, sectorSize = 0;
  int firstSector = 1;
  std::int64_t Bytes() const {
    return std::int64_t{cylinders} * heads * sectors * sectorSize;
  }
};

// "40x2x16x256" and the like; false for anything else or out of range
// (1 to 255 cylinders, 1 or 2 heads, 1 to 255 sectors, 128 to 16384 bytes
// as a power of two).
bool ParseGeometry(const std::string& text, RawGeometry& geometry);
std::string GeometryText(const RawGeometry& geometry);

// A sector the flat image holds other than as the disk had it, or as the
// disk had it with a mark: one line of d88conv's report.
struct SectorNote {
  int track, cylinder, head, sector;
  std::string what;  // "missing, filled with 0xE5", "data CRC error", ...
};

// The note as d88conv and the page give it: "track 3 (C1 H1) R5: missing,
// filled with 0xE5".
std::string NoteText(const SectorNote& note);

// Reads the selected disk of reader into a flat image: the geometry as
// the disk's IDs give it, each sector found by ID as the cutter finds it,
// missing or short ones filled with fill. Refuses (false, why) a disk that
// a flat image cannot hold: no sectors, or a track whose sectors differ in
// number or size from the disk's.
bool D88ToRaw(D88File& reader, unsigned char fill, Bytes& raw,
              RawGeometry& geometry, std::vector<SectorNote>& notes,
              std::string& why);

// The standard geometry of a flat image of size bytes, or false.
bool GuessGeometry(std::int64_t size, RawGeometry& geometry);

// The media byte a disk of geometry is: 2HD where a track holds more than
// a double-density track can, else 2DD for more than 42 cylinders, 2D (and
// 1D, 1DD for one head).
int MediaFor(const RawGeometry& geometry);

// "2D", "2DD", "2HD", "1D", "1DD" (any case) to the media byte, or -1.
int ParseMedia(const std::string& text);

// A D88 disk of raw, laid out as D88 writers make it: every track present,
// its sectors in order with MFM density, status 0, the track's count and a
// data size of sectorSize. name is code page 932, 16 bytes at most.
bool RawToD88(const Bytes& raw, const RawGeometry& geometry, int media,
              const std::string& name, Bytes& d88, std::string& why);

// The disks of the D88 file reader has open, of fileLength bytes: where
// each starts and how long it is. False, and why, when a disk's size field
// does not fit the file (a disk that is not whole), the file holds no disk,
// or more than 64 (the 65th would be lost).
struct DiskSpan {
  std::int64_t offset, size;
};
bool ListDisks(D88File& reader, std::int64_t fileLength,
               std::vector<DiskSpan>& disks, std::string& why);

// The bytes of each disk of file, which reader has open, exactly as they
// stand; false and why as ListDisks.
bool SplitDisks(D88File& reader, const Bytes& file, std::vector<Bytes>& disks,
                std::string& why);

#endif  // D88CUT_CONV_CONVERT_H_
