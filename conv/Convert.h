// The conversions of d88conv, in memory: a D88 disk to a flat sector image
// and back, and a file's chain of disks into single disks and back. Nothing
// here prints or opens files; results are bool, with the reason in words,
// and the bytes go to a sink a piece at a time, so that no whole disk is
// held in memory.
#ifndef D88CUT_CONV_CONVERT_H_
#define D88CUT_CONV_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "image/D88File.h"
#include "image/DiskModel.h"
#include "image/Geometry.h"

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
// disk had it with a mark, or one of several copies of its ID: one line of
// d88conv's report.
struct SectorNote {
  int track, cylinder, head, sector;
  bool missing = false;         // not on the track, or holding no data
  int shortBy = 0;              // bytes filled in a sector that holds fewer
  int fill = 0;                 // the byte filled in
  int deleted = 0, status = 0;  // its marks, written as read
  // More than 1: the track holds the ID this many times. Alike (the same
  // marks and data), the copies are one sector; where they differ, the
  // first stands, as d88cut reads it.
  int copies = 0;
  bool copiesDiffer = false;
};

// The note as d88conv and the page give it: "track 3 (C1 H1) R5: missing,
// filled with 0xE5".
std::string NoteText(const SectorNote& note);

// Bytes handed on in pieces (a track, a stretch of a disk), to an output
// or to memory; false when they cannot be taken. A source fills exactly
// size bytes, or says false.
using ByteSink =
    std::function<bool(const unsigned char* data, std::size_t size)>;
using ByteSource = std::function<bool(unsigned char* data, std::size_t size)>;

// Why a disk cannot be a flat image, as a code and the numbers it names,
// for a reader that words it in its own language: "noSector", "foreignId",
// "otherSize", "outsideRun", "tooMany", "runTooLong", "noWholeTrack".
// The same shape as a reader's note, so that the HFE reader's notes and
// refusals are d88conv's.
using Refusal = formats::Note;

// Where the image's bytes of one sector lie in the file: length bytes from
// data (0: none, the sector is the fill), the rest of the sector the fill.
struct RawSector {
  std::int64_t data = 0;
  int length = 0;
};

// What a flat image of a disk is made of: its shape, where each of its
// sectors' bytes lie, and what the image holds other than as the disk had
// it.
struct RawPlan {
  RawGeometry geometry;
  SideLayout layout = SideLayout::kDoubleSided;
  int sizeCode = 0;
  unsigned char fill = 0xE5;
  std::int64_t diskOffset = 0, diskEnd = 0;  // in the file
  std::vector<RawSector> sectors;            // in the image's order
  std::vector<SectorNote> notes;
  Refusal refusal;  // set when PlanRaw refuses
};

// Plans a disk as a flat image: the geometry as the disk's IDs give it, and
// the table where it reaches further (tracks past the end of the file are
// missing, not dropped); each sector the first of its ID on its track, of
// the headers the model keeps (one more than a flat image's track may
// hold, so that a track with more is seen to have more). Copies of an ID
// alike in marks and data (read through reader, which has the disk's file
// open) are one sector. Refuses (false, why) a disk that a flat image
// cannot hold: no sectors, a track whose sectors differ in number or size
// from the disk's, or a disk the end of the file cuts inside its first
// track, before the sectors that would tell how many a track holds.
bool PlanRaw(D88File& reader, const DiskModel& disk, unsigned char fill,
             RawPlan& plan, std::string& why);

// The flat image of plan, read through reader, which has the disk's file
// open: missing or short sectors filled; handed to sink in pieces of up to
// 64 KiB. False when sink takes no more.
bool WriteRaw(D88File& reader, const RawPlan& plan, const ByteSink& sink);

// The standard geometry of a flat image of size bytes, or false. Given the
// file's first got bytes, a 640 KB image whose boot record says 512-byte
// sectors (a PC-98 or MS-DOS FAT disk of 8 sectors a track) is not taken by
// its size: the table of formats reads it by that record, as every tool
// opens it.
bool GuessGeometry(std::int64_t size, RawGeometry& geometry,
                   const unsigned char* head = nullptr, std::size_t got = 0);

// The media byte a disk of geometry is: 2HD where a track holds more than
// a double-density track can, else 2DD for more than 42 cylinders, 2D (and
// 1D, 1DD for one head).
int MediaFor(const RawGeometry& geometry);

// "2D", "2DD", "2HD", "1D", "1DD" (any case) to the media byte, or -1.
int ParseMedia(const std::string& text);

// The bytes of a D88 disk of geometry, or false and why when it cannot
// be one (a flat image of another size, a name longer than 16 bytes, a
// disk past 2 GiB).
bool D88SizeOf(const RawGeometry& geometry, std::int64_t rawSize,
               const std::string& name, std::int64_t& d88Size,
               std::string& why);

// A D88 disk of the flat image that source gives, laid out as D88 writers
// make it: every track present, its sectors in order with MFM density,
// status 0, the track's count and a data size of sectorSize. name is code
// page 932, 16 bytes at most; D88SizeOf has accepted geometry. False when
// source or sink fails.
bool RawToD88(const ByteSource& source, const RawGeometry& geometry, int media,
              const std::string& name, const ByteSink& sink);

// The disks of the D88 file reader has open, of fileLength bytes, each
// whole, for split and join: where each starts and how long it is, and the
// bytes after the last one (trailing). False, and why, when a disk is not
// whole (its size field runs past the end of the file), the file holds no
// disk, or more than 64 (the 65th would be lost). A disk whose size field
// falls short of its tracks runs to the end of the file (stretched).
struct DiskSpan {
  std::int64_t offset, size;
  bool stretched;
  std::uint32_t sizeField;
};
// refusal, when given, gets the reason as a code: "noDisk", "headerUnread",
// "notWhole", "tooManyDisks".
bool ListDisks(D88File& reader, std::int64_t fileLength,
               std::vector<DiskSpan>& disks, std::int64_t& trailing,
               std::string& why, Refusal* refusal = nullptr);

// Whether the disks of one input of join, after before disks of the inputs
// ahead of it, can go into the joined file: none may give a size short of
// its tracks (the joined file's next disk would be its own: "stretched",
// {disk, sizeField, bytes}), and all of them together are at most 64
// ("tooManyDisks", {disks}). False with refusal set when they cannot.
bool JoinableDisks(const std::vector<DiskSpan>& disks, int before,
                   Refusal& refusal);

// The disks of each input in turn, whole, as join writes them: all[i] of
// readers[i]. False when an input cannot be read (failed is its index) or
// sink fails.
bool CopyJoined(const std::vector<D88File*>& readers,
                const std::vector<std::vector<DiskSpan>>& all,
                const ByteSink& sink, std::size_t& failed);

// The size bytes of the file from offset, through reader, in pieces.
bool CopyBytes(D88File& reader, std::int64_t offset, std::int64_t size,
               const ByteSink& sink);

#endif  // D88CUT_CONV_CONVERT_H_
