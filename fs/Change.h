// put, rm and mkdir on an image's bytes, as d88fs and the page make them:
// the disk chosen, its file system found as d88fs list finds it (or as
// named), the change refused where the file system is not one written, not
// sound, write-protected or without room, the disk taken out of the image,
// changed through a store (fs/Store.h) by the file system's writer
// (fs/Writers.h), and the image's bytes given back in its own container:
// a D88 image with only the changed sectors' data replaced (fs/ImageDisk.h),
// another container through its writer in the formats table, and only when
// it reads back as the changed disk. Bytes in, bytes and codes out: the
// caller reads and writes the files and words the codes.
#ifndef D88CUT_FS_CHANGE_H_
#define D88CUT_FS_CHANGE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "fs/FileSystem.h"
#include "fs/Writers.h"
#include "image/D88Disk.h"
#include "image/Disk.h"

namespace fs {

enum class ChangeVerb { kPut, kRemove, kMakeFolder };

// One file put, or one name removed or made.
struct ChangeItem {
  std::string name;  // the path on the disk, names joined by "/", UTF-8
  std::vector<unsigned char> data;  // put: the file's bytes
  bool readable = true;  // put: false where the caller could not read it
  WriteTime time;        // put: the file's date (mkdir: the request's)
};

struct ChangeRequest {
  ChangeVerb verb = ChangeVerb::kPut;
  int disk = 0;
  std::string fsName;  // as --fs names it, "" to find it as list does
  bool force = false;  // --force: replace, and write into a write-protected
                       // disk or an unsound file system all the same
  bool haveType = false;
  std::string type;  // put: --type
  long long load = -1, exec = -1;
  WriteTime time;  // mkdir: the new folder's date
  std::vector<ChangeItem> items;
};

enum class ChangeCode {
  kOk,
  kNoDisk,             // the image holds no disk of that number: value = the
                       // disks it holds
  kNoHeader,           // the disk's header cannot be read
  kNoFileSystem,       // evidence = what came close
  kNoContainerWriter,  // the container has no writer in the table: container
  kNotWritten,         // the file system is none written: fsName
  kUnsound,            // unsound = the faults; refused unless forced (when
                       // forced, the faults are still given, with later codes)
  kNotTaken,           // the D88 reader refuses the disk: taken; or, with
                       // taken.error kNone, the chain does not give the disk
  kNoLongerReads,      // the container's reader refuses what it read before
  kRefused,            // the writer's refusal: refusal, of items[item]
                       // (kProtected, kBadType, kNoAddress, kNoFolders are
                       // given before any item, with item = 0)
  kUnreadable,         // items[item] could not be read by the caller
  kLayoutChanged,      // the D88 disk's layout changed under the writer
  kWriteBack,          // the container cannot hold the changed disk: back
};

// Why a changed disk cannot go back into its container.
enum class BackCode {
  kOk,
  kDisks,     // the file holds value disks and its writer writes one
  kGeometry,  // its writer cannot hold track as it now is
  kChanged,   // track would not read back as written
  kRefused,   // its writer refuses the changed disk
  kLoss,      // written, the disk would lose loss (from track, or -1)
  kNotBack,   // the written bytes would not read back as the changed disk
};

struct BackResult {
  BackCode code = BackCode::kOk;
  long long value = 0;
  int track = -1;
  formats::Loss loss = formats::Loss::kFilled;
};

struct ChangeResult {
  ChangeCode code = ChangeCode::kOk;
  long long value = 0;
  std::string container;             // the table's name the image was read as
  std::string fsName;                // the file system found ("" where none)
  const Writer* writer = nullptr;    // its writer, where there is one
  std::vector<Problem> evidence;     // kNoFileSystem
  std::vector<Problem> unsound;      // the faults of an unsound file system
  d88::DiskReadResult taken;         // kNotTaken
  WriteResult refusal;               // kRefused
  std::size_t item = 0;              // kRefused, kUnreadable
  BackResult back;                   // kWriteBack
  std::vector<unsigned char> bytes;  // kOk: the whole image, changed
};

// The change of request on the image bytes, which is the container named
// as shell/OpenImage.h names it ("d88", "fdi", "hfe" ...; converted: read
// from another container than D88).
ChangeResult ChangeImage(const std::vector<unsigned char>& bytes,
                         const std::string& container, bool converted,
                         const ChangeRequest& request);

// Writes disks, changed, back in format's container into bytes. The result
// must hold everything the file held: the writer may neither refuse the
// disk nor drop anything (a loss it reports), and the bytes it gives must
// read back as the changed sectors. Otherwise the code, with bytes
// untouched.
BackResult WriteBack(const formats::Format& format,
                     const std::vector<disk::Disk>& disks,
                     std::vector<unsigned char>& bytes);

// The problems of a listing that say the file system is not sound: a
// change planned on it could give one cluster to two files.
bool Unsound(const Problem& p);

}  // namespace fs

#endif  // D88CUT_FS_CHANGE_H_
