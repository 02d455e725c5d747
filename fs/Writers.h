// The file systems d88fs and d88conv write, by name: one entry each, which
// formats a blank disk of each of its forms and puts, removes and makes
// folders through a Store (fs/Store.h). Each entry turns its writer's own
// options and codes into the ones here, so the tools word every file
// system's results once. A file system is added by one entry in Writers().
#ifndef D88CUT_FS_WRITERS_H_
#define D88CUT_FS_WRITERS_H_

#include <string>
#include <vector>

#include "fs/Store.h"
#include "image/Disk.h"

namespace fs {

enum class WriteCode {
  kOk,
  kNoVolume,       // no structures this writer can use: value = the field's
                   // offset in its sector, where it names one
  kSector,         // a sector the disk does not hold or holds damaged:
                   // value = the file system's sector, limit = the StoreCode
  kTablesDiffer,   // the copies of the table disagree: value = the copy,
                   // limit = the first byte that differs; refused unless
                   // forced
  kBrokenChain,    // a chain that is not sound (crossed, looped, leaving the
                   // table): value = the cluster, path = the entry; refused
                   // unless forced
  kBadName,        // a name the file system cannot spell or does not hold:
                   // path = the name as given
  kNameTooLong,    // value = its bytes, limit = the most, part = which part
                   // of the name (path = the name)
  kExists,         // path = the name taken
  kNotFound,       // path = the name or folder missing
  kNotFolder,      // a part of the path names a file: path = it
  kIsFolder,       // rm of a folder that holds files, or put over a folder
  kNoRoom,         // value = the bytes there is room for, limit = the bytes
                   // asked for
  kDirectoryFull,  // no free entry: value = the entries
  kProtected,      // the disk is write-protected
  kNoFolders,      // the file system has no folders
  kBadType,        // --type names no type of the file system: path = it
  kNoAddress,      // --load or --exec given where the file system keeps none
                   // (or, F-BASIC, on a type other than machine)
  kTooBig,         // a file longer than the file system's length field
                   // holds: value = its bytes, limit = the most
};

// The part of a name a length is of: all of it (a file system whose names
// have no extension), the part before the dot, or the extension after it.
enum class NamePart { kWhole, kBase, kExtension };

struct WriteResult {
  WriteCode code = WriteCode::kOk;
  long long value = 0;
  long long limit = 0;
  std::string path;
  NamePart part = NamePart::kWhole;
};

// A date and time as the host's clock gives it (the host file's time, in
// local time).
struct WriteTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// What every change takes.
struct ChangeOptions {
  bool force = false;  // write into a write-protected disk, and into one
                       // whose tables disagree or whose chains are broken
  WriteTime time;      // the date of a new entry, where it keeps one
};

struct PutOptions : ChangeOptions {
  bool replace = false;  // replace a file of the same name
  std::string type;      // as --type gives it, "" for the default
  long long load = -1;   // as --load gives it, -1 when not given
  long long exec = -1;   // as --exec gives it, -1 when not given
};

struct FormatOptions {
  std::string label;  // the volume's name in UTF-8, "" for none
  WriteTime time;
};

struct WriterForm {
  const char* name;  // as d88conv new takes it: "2DD", "2HD" ...
  const char* what;  // "640 KB" ...
};

struct Writer {
  const char* name;      // as --fs takes it: "fat12"
  const char* title;     // as d88fs list names it: "FAT12"
  const char* nameCode;  // the code names are stored in: "code page 932"
  std::vector<WriterForm> forms;
  // The --type values, in words for a usage message ("" where the file
  // system takes none); typeOk says whether one is among them.
  const char* types;
  bool (*typeOk)(const std::string& type);
  bool addresses;  // --load and --exec
  bool folders;    // mkdir, and DIR/NAME paths
  // A blank disk of the form named (one of forms, as written there).
  WriteResult (*format)(const std::string& form, const FormatOptions& options,
                        disk::Disk& out);
  // path: names joined by "/", in UTF-8. A refusal holds nothing in the
  // store; a success leaves the change held there for the caller's Commit.
  WriteResult (*put)(Store& store, const std::string& path,
                     const std::vector<unsigned char>& data,
                     const PutOptions& options);
  WriteResult (*remove)(Store& store, const std::string& path,
                        const ChangeOptions& options);
  WriteResult (*makeFolder)(Store& store, const std::string& path,
                            const ChangeOptions& options);
};

// Every file system written, in the order --fs lists them.
const std::vector<Writer>& Writers();

// The writer of the file system named as --fs and d88fs list name it
// ("fat12"), or null.
const Writer* FindWriter(const std::string& name);

// The form of w named name, in any case, or null.
const WriterForm* FindWriterForm(const Writer& w, const std::string& name);

}  // namespace fs

#endif  // D88CUT_FS_WRITERS_H_
