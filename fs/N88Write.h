// N88-BASIC (and N66-BASIC) written: blank disks of each form, and files
// put and removed through a Store. The system track holds the directory
// (16-byte entries), the ID sector and three copies of a FAT of one byte a
// cluster: 0xFF free, 0xFE the system's, a cluster number the next of a
// file, 0xC0 + n its last cluster with n sectors used. There are no
// folders. Each change is planned whole and checked (the name, the room,
// the tables) before one sector is written; a refusal leaves the store as
// it was, a success leaves the change held in it for the caller's Commit.
// Results are codes and numbers: the tools word them.
#ifndef D88CUT_FS_N88WRITE_H_
#define D88CUT_FS_N88WRITE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fs/Store.h"
#include "image/Disk.h"

namespace fs {
namespace n88 {

enum class Code {
  kOk,
  kUnknownForm,    // Format: no form of that name
  kNotN88,         // no N88-BASIC system track this writer can use: no
                   // form has the disk's sides, cylinders and system track
                   // sectors (value 0), or the FAT does not reserve the
                   // system track's clusters (value = the first of them;
                   // refused unless forced)
  kSector,         // a sector of the file system the disk does not hold or
                   // holds damaged: value = cylinder x 256 x 2 + head x 256
                   // + R (see SectorOf), limit = the StoreCode
  kFatsDiffer,     // the FAT copies disagree: value = the first copy that
                   // differs from the first (1 or 2), limit = the first
                   // byte that differs; refused unless forced
  kBrokenChain,    // a file's chain runs outside the table, into a free or
                   // reserved cluster, round a loop, ends with a code its
                   // cluster cannot hold, or two chains cross: value = the
                   // cluster, path = the file; refused unless forced
  kBadName,        // a name JIS X 0201 cannot spell, or holding a byte
                   // N88-BASIC names do not hold (control characters, DEL,
                   // ':' and '"'), a second dot, a name or extension ending
                   // in a blank (its padding would swallow it), empty: path
                   // = the name as given, value = the character refused
                   // (its code point), or 0
  kNameTooLong,    // more than 6 characters before the dot or 3 after it:
                   // value = the characters, limit = 6 or 3
  kExists,         // the name is taken (unless replace is asked)
  kNotFound,       // remove: no entry of that name
  kNoRoom,         // value = the bytes of free clusters there are (with a
                   // replaced file's own), limit = the bytes asked for
  kDirectoryFull,  // no free directory entry: value = the entries
  kProtected,      // the disk is write-protected (see Store)
};

struct Result {
  Code code = Code::kOk;
  long long value = 0;
  long long limit = 0;
  std::string path;
};

// The number kSector names a sector by.
inline long long SectorOf(int c, int h, int r) {
  return (static_cast<long long>(c) * 2 + h) * 256 + r;
}

// ---------------------------------------------------------------------
// Forms.

struct Form {
  const char* name;  // "1D", "2D", "2DD", "2HD", "1DD"
  const char* what;  // "320 KB (PC-8801, PC-9801)", ...
  int cylinders, heads, spt;
  int rateKbps;
  std::uint8_t d88Media;  // 0x00 2D, 0x10 2DD, 0x20 2HD, 0x30 1D, 0x40 1DD
  int systemCylinder, systemHead;
  int dirLast, idSector, fatFirst;  // sector numbers on the system track
  int spc;                          // sectors a cluster
  int clusters;
  bool halfTracks;    // two clusters a track
  bool fmTrackZero;   // C0 H0 holds 26 sectors of 128 bytes in FM (2HD)
  std::uint8_t fill;  // the data sectors after a format
  int reservedBelow;  // clusters 0 .. reservedBelow - 1 are the
                      // system's too (2HD: track 0, both sides)
};

// The forms: 2D, 2DD, 2HD, 1D, 1DD.
const std::vector<Form>& Forms();

// The form named name (as written, case-insensitive), or null.
const Form* FindForm(const std::string& name);

// The clusters of the system track (one or two) and those below it that the
// form reserves, in order.
std::vector<int> SystemClusters(const Form& form);

// A blank disk of form: every track present, sectors R 1..spt in order, 256
// bytes in MFM (the 2HD's C0 H0: 128 in FM), the form's fill in the data
// sectors; on the system track 0xFF everywhere (an empty directory, free
// clusters) but the ID sector, zeros, and the system's clusters 0xFE in
// each of the three FAT copies.
Result Format(const Form& form, disk::Disk& out);

// ---------------------------------------------------------------------
// Files.

enum class Type {
  kAscii,    // attribute 0x00: text, SAVE "NAME",A
  kBasic,    // attribute 0x80: a tokenised program, SAVE "NAME"
  kMachine,  // attribute 0x01: BSAVE; the file starts with its addresses
};

// "ascii", "basic", "machine" (any case): false for another word.
bool TypeNamed(const std::string& word, Type& type);

struct Options {
  // Write even into a disk whose FAT copies differ (the first copy is
  // taken, and every copy written from it), whose chains are broken (their
  // clusters are kept as they are, never given to the new file) or whose
  // FAT does not reserve the system track (its clusters are never given to
  // a file all the same).
  bool force = false;
};

struct PutOptions : Options {
  bool replace = false;  // replace a file of the same name
  Type type = Type::kAscii;
  bool writeProtect = false;  // attribute 0x10 too
};

// Stores data as the file named name: whole sectors, the last one's bytes
// after the data zeros, and only the sectors used written (the rest of the
// last cluster stays as it was). The clusters are taken nearest the system
// track first, below it before above, as N88-BASIC takes them; a free
// cluster the disk does not hold whole, or holds with a damaged sector, is
// passed over and not counted as room. An empty file takes one cluster,
// ended 0xC0 (no sector used).
Result Put(Store& store, const std::string& name,
           const std::vector<unsigned char>& data, const PutOptions& options);

// Removes the file named name: its clusters freed (0xFF) in every FAT copy,
// the first byte of its entry 0x00 as N88-BASIC's KILL leaves it (the rest
// of the entry kept).
Result Remove(Store& store, const std::string& name, const Options& options);

// The 9 bytes a name is stored as (6 of name, 3 of extension, each padded
// with blanks), or a kBadName / kNameTooLong result. The name is taken as
// typed (N88-BASIC keeps lowercase letters); ¥ (U+00A5) and ‾ (U+203E) are
// JIS X 0201's 0x5C and 0x7E, half-width katakana its 0xA1-0xDF; a
// backslash or tilde, which it has not, is refused.
Result EntryName(const std::string& utf8, unsigned char out[9]);

}  // namespace n88
}  // namespace fs

#endif  // D88CUT_FS_N88WRITE_H_
