// The table of disk containers beside D88: for each, how it is known, how it
// reads into the disk model (image/Disk.h), how the model is written out,
// and what it cannot hold. Readers take bytes in memory and treat them as
// hostile: every count and offset is checked against the bytes present
// before it is used, so time and memory stay in proportion to the file.
// Nothing here prints: results are codes and numbers.
#ifndef D88CUT_FORMATS_FORMATS_H_
#define D88CUT_FORMATS_FORMATS_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "image/Disk.h"

namespace formats {

// Why a file could not be read, or a disk not written.
enum class Code {
  kOk,
  kTruncated,  // the file ends inside a field or a sector: at = where
               // it was needed, value = bytes needed, limit = the size
  kSignature,  // not this container's signature
  kField,      // a header field holds a value the container cannot
               // have: at = the field, value = its value
  kFileSize,   // the file's size disagrees with its header: value =
               // the size, limit = the size the header implies
  kOffset,     // an offset points outside the file or into its header:
               // at = the field, value = the offset
  kTooMany,    // a count past the container's limit: at, value, limit
  kGeometry,   // writing: the disk has no geometry this container can
               // hold (a track of more sectors, a cylinder too many...):
               // track = the first track at fault, value = its sectors
  kChanged,    // writing: the result would not read back as the same
               // sectors: track = the first at fault, value = its sector
               // index (-1: the track itself)
  kVersion,    // a version of the container that is not read: value = it
  kEmpty,      // nothing in the file holds a sector (no track of an HFE
               // file gives one)
};

struct Status {
  Code code = Code::kOk;
  std::uint64_t at = 0;
  std::int64_t value = 0;
  std::int64_t limit = 0;
  int track = -1;
};

// What a reader read other than as the file holds it, or left out (a
// cylinder whose cells cannot be read, a sector cut short): a code and the
// numbers it names, worded by the tools (shell/OpenWords.h).
struct Note {
  const char* code = "";
  std::vector<std::pair<const char*, long long>> values;
};

struct ReadResult {
  Status status;
  std::vector<disk::Disk> disks;  // empty unless status.code is kOk
  std::vector<Note> notes;        // in the order met; most readers give none
};

// What a written container drops that the disk had; the sectors read back
// the same otherwise.
enum class Loss : unsigned {
  kSectorIds = 1u << 0,      // IDs other than the track's position and R 1..n
  kOrder = 1u << 1,          // sectors in another order than R ascending
  kDensity = 1u << 2,        // FM sectors written as MFM
  kRate = 1u << 3,           // the data rate
  kDeleted = 1u << 4,        // deleted data marks
  kStatus = 1u << 5,         // CRC errors and other BIOS statuses
  kMixedSizes = 1u << 6,     // sectors of several sizes in a disk
  kOddLength = 1u << 7,      // data of a length other than 128 << N
  kFilled = 1u << 8,         // absent sectors or tracks written as filled
  kComment = 1u << 9,        // the comment or name, or part of it
  kWriteProtect = 1u << 10,  // the write protection
  kTracks = 1u << 11,        // absent tracks kept apart from empty ones
};

struct LossNote {
  Loss what;
  int firstTrack = -1;  // the first track it happens on; -1: the disk
  int sectors = 0;      // sectors it touches
};

struct WriteResult {
  Status status;  // kOk, or why nothing was written (bytes then empty)
  std::vector<unsigned char> bytes;
  std::vector<LossNote> losses;
};

struct WriteOptions {
  // Write even when the sectors would not read back the same (kChanged
  // becomes a note of kFilled, kSectorIds, ...); kGeometry still refuses.
  bool force = false;
};

// How sure a recogniser is; a table lookup takes the surest.
enum Sureness : int {
  kNot = 0,
  kBySize = 1,       // the file's size is one the container has
  kByHeader = 2,     // header fields agree with each other and the size
  kBySignature = 3,  // a signature, and the size agrees
};

struct Format {
  const char* name;  // "fdi", "nfd", ...
  int (*recognise)(const unsigned char* data, std::size_t size);
  ReadResult (*read)(const unsigned char* data, std::size_t size);
  // Null for a container read only.
  WriteResult (*write)(const disk::Disk& d, const WriteOptions& options);
  unsigned cannotHold;  // Loss bits: what this container never keeps
};

// Every container of the table, D88 among them, in the order a lookup
// tries them.
const std::vector<Format>& Table();

// The entry named name, or null.
const Format* Find(const char* name);

// The entry surest to hold data[0, size), or null when none knows it.
// *sureness (when given) receives how sure.
const Format* Recognise(const unsigned char* data, std::size_t size,
                        int* sureness = nullptr);

}  // namespace formats

#endif  // D88CUT_FORMATS_FORMATS_H_
