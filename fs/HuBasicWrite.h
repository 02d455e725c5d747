// Hu-BASIC (Sharp X1) written: blank disks formatted in each form the X1
// and X1turbo have (2D, 2DD, 2HD), and files put, removed and folders made
// on a disk through a Store. Each change is planned whole in memory and
// checked (the names, the room, the tables) before one sector is written; a
// refusal leaves the store as it was, a success leaves the change held in it
// for the caller's Commit. Results are codes and numbers: the tools word
// them.
#ifndef D88CUT_FS_HUBASICWRITE_H_
#define D88CUT_FS_HUBASICWRITE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "fs/Store.h"
#include "image/Disk.h"

namespace fs {
namespace hubasic {

enum class Code {
  kOk,
  kUnknownForm,  // Format: no form of that name
  kNoVolume,     // not a Hu-BASIC disk: value 0, no form of 256-byte
                 // sectors, 16 or 26 a track on two heads; value 1, the
                 // system area's chain (cluster 0 -> 1, on 2HD and 2 kept
                 // too) is not in the FAT (refused unless forced)
  kSector,       // a sector the change reads or writes the disk does not
                 // hold or holds damaged: value = the sector, numbered from
                 // 0 across the heads; limit = the StoreCode
  kBrokenChain,  // a file's or folder's chain runs outside the table, into
                 // a free cluster or round a loop, or two chains cross (or
                 // one runs into the system area), or a folder is reached
                 // twice: value = the cluster; path = the entry; refused
                 // unless forced
  kBadName,      // a name code page 932 cannot spell, or holding a byte
                 // Hu-BASIC cannot take in a name (control characters,
                 // " : /), blanks first or last in the name or extension,
                 // an empty name, or a dot last: path = the name as given
  kNameTooLong,  // more than 13 bytes before the last dot or 3 after it,
                 // in code page 932: value = the bytes, limit = 13 or 3
  kBadAddress,   // a load or execution address outside 0-0xFFFF: value =
                 // it, limit = 0xFFFF
  kTooBig,       // a BIN or BAS file longer than its 16-bit size field
                 // holds: value = its bytes, limit = 65535
  kExists,       // the name is taken (put: unless replace is asked; a
                 // folder is never replaced): path = its path
  kNotFound,     // no entry of that name (rm), or a folder of the path
                 // missing: path = the part missing
  kNotFolder,    // a part of the path names a file: path = it
  kIsFolder,     // rm of a folder that holds files, or put over a folder
  kNoRoom,       // value = the bytes of free clusters there are (with a
                 // replaced file's own), limit = the bytes asked for
  kFolderFull,   // the folder has no free entry: value = its entries
  kProtected,    // the disk is write-protected (see Store)
};

struct Result {
  Code code = Code::kOk;
  long long value = 0;
  long long limit = 0;
  std::string path;
};

// A date and time as the host's clock gives it (the host file's time, in
// local time). Hu-BASIC keeps the year in two BCD digits, read as 1980 to
// 2079, and no seconds: earlier times are stored as 1980-01-01 00:00,
// later as 2079-12-31 23:59.
struct Stamp {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The entry's five date bytes of a stamp: year (BCD, two digits), month <<
// 4 | weekday (0 Sunday to 6 Saturday), day, hour, minute (BCD).
void StampBytes(const Stamp& s, unsigned char out[5]);

// ---------------------------------------------------------------------
// Blank disks.

struct Form {
  const char* name;  // "2D", "2DD", "2HD"
  const char* what;  // "320 KB", ...
  int cylinders, heads, spt;
  int rateKbps;
  std::uint8_t d88Media;               // 0x00 2D, 0x10 2DD, 0x20 2HD
  int fatFirst, fatSectors, dirFirst;  // sectors numbered from 0 across
                                       // the heads
  int clusters;  // of 16 sectors, the system area's included
  int reserved;  // the system area's clusters (IPL, FAT, root directory)
};

// The forms, in the order above.
const std::vector<Form>& Forms();

// The form named name (as written, case-insensitive), or null.
const Form* FindForm(const std::string& name);

struct FormatOptions {
  std::string name;  // the D88 disk name in UTF-8 (code page 932 on the
                     // disk, at most 16 bytes), "" for none
};

// A blank disk of form as Hu-BASIC formats one: every track present,
// sectors R 1..spt in order, MFM at the form's rate, every sector 0xE5 as
// the physical format leaves it but the FAT and the root directory: the
// FAT free (0x00) but the system area's chain (cluster 0 -> 1, and on 2HD
// cluster 2 ended too, 0x01 0x8F 0x8F) and the entries past the last
// cluster the FAT sectors hold (0x8F), the root directory all 0xFF. No
// IPL: the disk does not boot. kBadName / kNameTooLong (limit 16) for a
// disk name D88 cannot hold.
Result Format(const Form& form, const FormatOptions& options, disk::Disk& out);

// ---------------------------------------------------------------------
// Changes to a disk. A path is names joined by "/", in UTF-8; each name is
// stored in code page 932 as given (case kept; the yen sign and the
// overline, as the X1 shows 0x5C and 0x7E, as those bytes), never
// otherwise changed, the extension after the last dot. Names are compared
// as stored, byte for byte.

struct Options {
  // Write even into a disk whose system area's chain is not in the FAT or
  // whose chains are broken (their clusters are kept as they are, never
  // given to the new file).
  bool force = false;
};

enum class Type {
  kBin,  // mode 0x01: a machine-language program or data, of exact size
  kBas,  // mode 0x02: a tokenised BASIC program, of exact size
  kAsc,  // mode 0x04: text; Hu-BASIC records no size (0), the file is its
         // sectors, the last padded with 0x00
};

struct PutOptions : Options {
  bool replace = false;  // replace a file of the same name
  Type type = Type::kBin;
  int attributes = 0;  // read-only 0x40, verify 0x20, hidden 0x10; other
                       // bits left out
  long long load = 0, exec = 0;  // the load and execution addresses
  Stamp time;                    // the entry's date
};

// Stores data as the file at path (its folders must exist): the lowest
// free clusters, chained, the last one's code 0x80 + the sectors used in
// it - 1; the sectors the data fills written, the last padded with 0x00;
// an empty file one cluster of one sector of zeros, as Hu-BASIC keeps it.
Result Put(Store& store, const std::string& path,
           const std::vector<unsigned char>& data, const PutOptions& options);

// Removes the file (or the empty folder) at path as Hu-BASIC's KILL does:
// its clusters freed in the FAT, its entry's mode 0x00 (deleted), the rest
// of the entry and the data sectors left as they were.
Result Remove(Store& store, const std::string& path, const Options& options);

// Makes the folder at path (its parent must exist): an entry of mode 0x80
// pointing at one cluster (FAT 0x8F) of 0xFF, an empty directory.
Result MakeFolder(Store& store, const std::string& path, const Stamp& time,
                  const Options& options);

// The 16 bytes a name is stored as (13 of name, 3 of extension, blank-
// padded), or a kBadName / kNameTooLong result.
Result EntryName(const std::string& utf8, unsigned char out[16]);

}  // namespace hubasic
}  // namespace fs

#endif  // D88CUT_FS_HUBASICWRITE_H_
