// F-BASIC written (Fujitsu FM-7, FM-77 and FM77AV): blank disks formatted
// in the forms F-BASIC has, and files put and removed on a disk through a
// Store. The disk: cylinder 0 holds the IPL and the ID sector (C0 H0 R3,
// "S" on 2D, "E" on 2DD), cylinder 1 the FAT (C1 H0 R1, one byte a group
// from byte 5) and the directory (C1 H0 R4 on, 29 sectors of 8 entries of
// 32 bytes); the groups start at C2 H0 R1. There are no folders. Each
// change is planned whole in memory and checked (the name, the room, the
// chains) before one sector is written; a refusal leaves the store as it
// was, a success leaves the change held in it for the caller's Commit.
// Results are codes and numbers: the tools word them.
#ifndef D88CUT_FS_FBASICWRITE_H_
#define D88CUT_FS_FBASICWRITE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fs/Store.h"
#include "image/Disk.h"

namespace fs {
namespace fbasic {

enum class Code {
  kOk,
  kUnknownForm,    // Format: no form of that name
  kNoVolume,       // no F-BASIC disk this writer can use: value 0 the ID
                   // sector's letter is not the form's, 1 the FAT's first
                   // bytes are not 0x00 0xFF, 2 the disk's sectors are not
                   // 16 of 256 bytes a track on two heads (0 and 1 refused
                   // unless forced)
  kSector,         // a sector of the FAT, the directory or a file's groups
                   // the disk does not hold or holds damaged: value = C x
                   // 32 + H x 16 + R - 1, limit = the StoreCode
  kBrokenChain,    // a file's chain runs outside the groups, into a free or
                   // reserved group, ends with a code past the group's
                   // sectors, runs round a loop, or crosses another file's:
                   // value = the group, path = the file; refused unless
                   // forced
  kBadName,        // a name JIS X 0201 cannot spell (control characters,
                   // " : ( ), a blank first or last, empty: path = it
  kNameTooLong,    // more than 8 bytes: value = the bytes, limit = 8
  kExists,         // the name is taken (put, unless replace is asked)
  kNotFound,       // rm: no file of that name
  kNoRoom,         // value = the bytes of free groups there are (with a
                   // replaced file's own), limit = the bytes asked for
  kDirectoryFull,  // no free entry: value = the entries (232)
  kTooLong,        // a machine file's body over 65535 bytes: value = its
                   // bytes, limit = 65535
  kBadAddress,     // a load or execution address past 0xFFFF: value = it
  kProtected,      // the disk is write-protected (see Store)
};

struct Result {
  Code code = Code::kOk;
  long long value = 0;
  long long limit = 0;
  std::string path;
};

// ---------------------------------------------------------------------
// Blank disks.

struct Form {
  const char* name;  // "2D", "2DD"
  const char* what;  // "320 KB", "640 KB"
  int cylinders;
  int spg;                // sectors a group
  int groups;             // groups from C2 H0 R1 to the disk's end
  std::uint8_t d88Media;  // 0x00 2D, 0x10 2DD
  char id;                // the ID sector's letter
};

// The forms, in the order above.
const std::vector<Form>& Forms();

// The form named name (as written, case-insensitive), or null.
const Form* FindForm(const std::string& name);

// A blank disk of form as F-BASIC's DSKINI leaves one: every track present,
// 16 sectors R 1..16 of 256 bytes in order, MFM at 250 kbps; the system
// track (cylinder 1) all 0xFF but the FAT's byte 0 (0x00), so every group
// is free and the directory ends at its first entry; the ID sector zeros
// after its letter and two blanks; every other sector 0xE5. The IPL
// sectors hold no loader: a disk of data, not one to boot.
Result Format(const Form& form, disk::Disk& out);

// ---------------------------------------------------------------------
// Files.

enum class Type { kBasic = 0, kData = 1, kMachine = 2 };  // the entry's byte 11

enum class Mode {
  kBinary,  // byte 12 0x00, byte 13 0x00
  kAscii,   // byte 12 0xFF, byte 13 0x00
  kRandom,  // byte 12 0xFF, byte 13 0xFF (a data file of records)
};

struct Options {
  // Write even into a disk whose ID letter or FAT header is not F-BASIC's,
  // or whose chains are broken (their groups are kept as they are, never
  // given to the new file, and freed by rm only where no other file's chain
  // reaches them).
  bool force = false;
};

struct PutOptions : Options {
  bool replace = false;  // replace a file of the same name
  Type type = Type::kBasic;
  Mode mode = Mode::kBinary;
  // A machine file given as its bare bytes: stored with the header and
  // trailer F-BASIC's LOADM reads (see MachineFile). Without addresses the
  // bytes are stored as given (a file saved by F-BASIC carries its own).
  bool addresses = false;
  long load = 0, exec = 0;
};

// The bytes of a machine file as F-BASIC saves one: 0x00, the body's length
// and the load address (big-endian), the body, then 0xFF 0x00 0x00 and the
// execution address (big-endian). kTooLong, kBadAddress.
Result MachineFile(const std::vector<unsigned char>& body, long load, long exec,
                   std::vector<unsigned char>& out);

// Stores data as the file name (in UTF-8). F-BASIC records no length: the
// file takes whole sectors (at least one, an empty file's too), the last
// filled after the data with 0x1A in an ASCII file (the end mark readers
// stop at), 0x00 otherwise; the FAT's last entry is 0xC0 + k, k + 1 the
// sectors used of the last group, whose other sectors stay as they were.
// The lowest free groups are taken, in order.
Result Put(Store& store, const std::string& name,
           const std::vector<unsigned char>& data, const PutOptions& options);

// Removes the file name: its groups freed (0xFF), its entry's first byte
// 0x00 as F-BASIC's KILL leaves it, the rest of the entry kept.
Result Remove(Store& store, const std::string& name, const Options& options);

// The 8 bytes a name is stored as, in JIS X 0201 blank-padded: printable
// ASCII but the backslash and the tilde, which JIS X 0201 has not (its
// 0x5C and 0x7E are the yen sign and the overline, given as U+00A5 and
// U+203E), and half-width katakana U+FF61-U+FF9F (0xA1-0xDF); letters kept
// in their case. Or a kBadName / kNameTooLong result.
Result EntryName(const std::string& utf8, unsigned char out[8]);

}  // namespace fbasic
}  // namespace fs

#endif  // D88CUT_FS_FBASICWRITE_H_
