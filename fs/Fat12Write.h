// FAT12 written: blank disks formatted in each form PC-98 and PC disks
// have, and files put, removed and folders made on a disk through a Store.
// Each change is planned whole in memory and checked (the names, the room,
// the tables) before one sector is written; a refusal leaves the store as
// it was, a success leaves the change held in it for the caller's Commit.
// Results are codes and numbers: the tools word them.
#ifndef D88CUT_FS_FAT12WRITE_H_
#define D88CUT_FS_FAT12WRITE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fs/Store.h"
#include "image/Disk.h"

namespace fs {
namespace fat12 {

enum class Code {
  kOk,
  kNoVolume,     // no boot sector parameters this writer can use: the
                 // boot sector missing, or a field out of range or, for
                 // sectors a track (24) and heads (26), other than the
                 // disk's (value = its offset in the boot sector)
  kSector,       // a sector of the volume the disk does not hold or holds
                 // damaged: value = the logical sector, limit = the
                 // StoreCode
  kFatsDiffer,   // the FAT copies disagree: value = the first copy that
                 // differs from the first (1, 2 ...), limit = the first
                 // byte that differs; refused unless forced
  kBrokenChain,  // a file's or folder's chain runs outside the table, into
                 // a free or bad cluster, or round a loop, or two chains
                 // cross, or a folder is reached twice: value = the
                 // cluster; path = the entry; refused unless forced
  kBadName,      // a name code page 932 cannot spell, or holding a byte
                 // FAT names do not hold (space, " * + , . / : ; < = > ?
                 // [ \ ] |, control characters), a second dot, a dot
                 // first or last, empty, "." or "..", or a device's name
                 // (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any extension):
                 // path = the name as given
  kNameTooLong,  // more than 8 bytes before the dot or 3 after it, in
                 // code page 932: value = the bytes, limit = 8 or 3
  kExists,       // the name is taken (put: unless replace is asked; a
                 // folder is never replaced): path = its path
  kNotFound,     // no entry of that name (rm), or a folder of the path
                 // missing: path = the part missing
  kNotFolder,    // a part of the path names a file: path = it
  kIsFolder,     // rm of a folder that holds files, or put over a folder
  kNoRoom,       // value = the bytes of free clusters there are (with a
                 // replaced file's own), limit = the bytes asked for
  kRootFull,     // the root directory has no free entry: value = its
                 // entries
  kProtected,    // the disk is write-protected (see Store)
};

struct Result {
  Code code = Code::kOk;
  long long value = 0;
  long long limit = 0;
  std::string path;
};

// A date and time as the host's clock gives it (the host file's time, in
// local time). FAT keeps 1980-01-01 to 2107-12-31, to two seconds: earlier
// times are stored as 1980-01-01 00:00:00, later as 2107-12-31 23:59:58.
struct Stamp {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The directory entry's time and date fields of a stamp.
void StampFields(const Stamp& s, std::uint16_t& time, std::uint16_t& date);

// ---------------------------------------------------------------------
// Blank disks.

struct Form {
  const char* name;  // "2DD", "2DD720", "2HD", "2HD144"
  const char* what;  // "640 KB", ...
  int cylinders, heads, spt, sectorBytes;
  int rateKbps;
  std::uint8_t d88Media;  // 0x10 2DD, 0x20 2HD
  std::uint8_t media;     // the media descriptor
  int spc, reserved, fats, spf, rootEntries;
};

// The forms, in the order above.
const std::vector<Form>& Forms();

// The form named name (as written, case-insensitive), or null.
const Form* FindForm(const std::string& name);

struct FormatOptions {
  std::string label;         // the volume label in UTF-8, "" for none
  Stamp time;                // the label's date
  std::uint32_t serial = 0;  // the volume serial number of the boot sector
};

// A blank disk of form: every track present, sectors R 1..spt in order,
// MFM at the form's rate, the boot sector, both FATs empty (media, FF,
// FF), an empty root (with the label's entry), data sectors 0xE5 as a
// physical format leaves them. kBadName / kNameTooLong (limit 11) for a
// label FAT cannot hold.
Result Format(const Form& form, const FormatOptions& options, disk::Disk& out);

// ---------------------------------------------------------------------
// Changes to a volume. A path is names joined by "/", in UTF-8; each name
// is stored in code page 932, lowercase ASCII letters as uppercase (as DOS
// stores them), never otherwise changed.

struct Options {
  // Write even into a volume whose FAT copies differ (the first copy is
  // taken, and every copy written from it) or whose chains are broken
  // (their clusters are kept as they are, never given to the new file).
  bool force = false;
};

struct PutOptions : Options {
  bool replace = false;   // replace a file of the same name
  int attributes = 0x20;  // archive; read-only 0x01, hidden 0x02 and
                          // system 0x04 kept too, other bits (label,
                          // folder) left out
  Stamp time;             // the entry's date and time
};

// Stores data as the file at path (its folders must exist).
Result Put(Store& store, const std::string& path,
           const std::vector<unsigned char>& data, const PutOptions& options);

// Removes the file (or the empty folder) at path: its clusters freed in
// every FAT copy, its entry (and any long-name pieces before it) marked
// 0xE5.
Result Remove(Store& store, const std::string& path, const Options& options);

// Makes the folder at path (its parent must exist): one cluster of zeros
// holding its "." and ".." entries.
Result MakeFolder(Store& store, const std::string& path, const Stamp& time,
                  const Options& options);

// The 11 bytes a name is stored as (name and extension blank-padded, a first
// byte 0xE5 as 0x05), or a kBadName / kNameTooLong result.
Result EntryName(const std::string& utf8, unsigned char out[11]);

}  // namespace fat12
}  // namespace fs

#endif  // D88CUT_FS_FAT12WRITE_H_
