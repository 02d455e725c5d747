// d88conv fix: a repaired copy of the disks of a D88 file. Each disk is
// copied as stored except for what is mended, and every mend is named:
//
// - the header is written in its 688-byte form (after a 672-byte header
//   the tracks move 16 bytes on), its reserved bytes kept;
// - table entries that point outside the disk or into its header, and
//   entries that repeat an earlier one's offset, become 0;
// - a track whose entry is 0 or became 0 is found where its headers lie:
//   a track's bytes (or those between the header and the first track) that
//   hold whole tracks one after another, each run of headers giving its own
//   length as the sector count, and the runs after the first one C and H.
//   Each goes back to the free entry between the tracks around it;
// - every sector-count field is set to the sectors the track holds (the
//   walk to the track's extent, image/DiskModel.h), a byte-swapped count
//   included;
// - a data-size field is set to 128 << N where the track reads whole that
//   way and not by its fields; other sizes stay and are named;
// - an exact duplicate (ID, marks and data) is taken once, on any track;
//   copies whose marks or data differ stay, named, and a sector is never
//   taken for a copy of one with another ID;
// - the disk-size field is set to the disk's length, a write-protect byte
//   that is neither 0 nor 0x10 to 0x10;
// - where the file ends inside a disk, the disk keeps its whole sectors:
//   tracks past the end become 0, named, never invented.
// A track's stored order, IDs, data and marks are never changed otherwise,
// and the bytes between tracks that a walk stops at (padding) stay. Bytes
// after the last disk are copied as they are and named: those of a header
// that is no disk's too (zeros, 0xFF, text: no entry places a track in the
// file, and the size field no disk in it). A file whose first header is no
// disk's holds no disk to fix. Fix of its own output changes nothing.
//
// Nothing here prints or opens files: the notes are codes and numbers, for
// a reader that words them in its own language, and the bytes go to a sink
// a disk's header and then a piece at a time.
#ifndef D88CUT_CONV_FIX_H_
#define D88CUT_CONV_FIX_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "conv/Convert.h"
#include "image/D88File.h"

// One thing fix mended (mended) or found and left as it is. The codes, with
// the numbers each names ("disk" always, "track" where there is one):
//   mended: headerWidened, trackOutside {offset}, trackInHeader {offset},
//     sameOffset {sameAs}, emptyTrack {offset}, countSet {least, most,
//     count, swapped}, dataSizeSet {c, h, r, n, stored, bytes},
//     sectorPastTrack {c, h, r, n, bytes, limit}, duplicateRemoved {c, h,
//     r, n, longer}, tracksLost {count, first, last, end}, trackCut {kept,
//     said}, sizeFieldSet {stored, bytes}, protectSet {stored},
//     trackRestored {stored, offset, inside, c, h, sectors, entry}
//   (offsets are the 32-bit values the table stores; inside is the track
//   whose bytes held the restored one, -1 before the first track; longer
//   is 1 where the track held more than a revolution can)
//   kept: oddSize {c, h, r, n, bytes}, duplicate {c, h, r, n, times},
//     noSector {offset}, bytesAfterLastDisk {bytes}, headerUnread {bytes}
struct FixNote {
  const char* code = "";
  bool mended = false;
  std::vector<std::pair<const char*, long long>> values;
};

// The note in d88conv's words: "disk 0 track 8: the sector count is stored
// byte-swapped: 0x1000 for 16; set to 16".
std::string FixNoteText(const FixNote& note);

struct FixReport {
  static constexpr std::size_t kKept = 256;  // notes kept; the rest counted
  std::vector<FixNote> notes;
  int omitted = 0;
  int mended = 0;  // of all the notes, kept or not
  int disks = 0;   // written
  std::int64_t bytes = 0;
  void Add(const char* code, bool mended,
           std::vector<std::pair<const char*, long long>> values);
};

// The file's disks that fix can write: its chain up to the first header
// that is no disk's, or false and why when there is none to write:
// "noDisk" (shorter than a header), "notADisk" (the first header is no
// disk's), "noSuchDisk" {disk, disks}.
bool CanFix(D88File& reader, std::int64_t fileLength, int only,
            Refusal& refusal);

// Writes the repaired file that reader has open, of fileLength bytes, to
// sink: every disk, or with only >= 0 that disk alone (then without the
// bytes after the last disk). False when the file cannot be read where it
// could before, or the sink takes no more.
bool FixFile(D88File& reader, std::int64_t fileLength, int only,
             const ByteSink& sink, FixReport& report);

#endif  // D88CUT_CONV_FIX_H_
