// The file systems of the disks: N88-BASIC (and N66), Hu-BASIC, F-BASIC
// and FAT12, read-only, on the disk model. Each is named only where its
// structures agree with each other; a file's bytes are those its chain
// gives, by the length rule of its file system. Nothing here prints or
// writes files: problems are codes and numbers, for the tool and the page to
// word.
#ifndef D88CUT_FS_FILESYSTEM_H_
#define D88CUT_FS_FILESYSTEM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "image/D88File.h"
#include "image/DiskModel.h"
#include "image/Geometry.h"

namespace fs {

using Bytes = std::vector<unsigned char>;
using Values = std::vector<std::pair<const char*, long long>>;

// Something a file system reader found, as a code and its numbers; path,
// where it is about one file.
struct Problem {
  const char* code = "";
  std::string path;
  Values values;
};

// The sectors of a disk by their place and number, as a file system reads
// them: the first sector of the ID its place gives, on the track there.
class Sectors {
 public:
  Sectors(D88File& reader, const DiskModel& disk);

  enum class Got { kOk, kMissing, kMarked, kDeleted, kShort };
  // Reads sector r of cylinder and head into out (size bytes; what the disk
  // does not hold is zero). kMarked: there, but with a CRC error or other
  // status; kDeleted: there, with a deleted-data mark; kShort: holding fewer
  // than size bytes (held says how many, where given).
  Got Read(int cylinder, int head, int r, unsigned char* out, int size,
           int* held = nullptr);

  // Called with each sector a read finds, by the place asked for and the
  // header found there: how d88info learns what the file system uses a
  // sector for.
  std::function<void(int cylinder, int head, int r, const SectorHeader&)> watch;

  const Geometry& geometry() const { return geometry_; }
  // 1 where every sector lies on head 0, however the track table lays the
  // cylinders out (one entry each, or the even entries of a double-sided
  // table); else 2.
  int heads() const;
  int media() const { return media_; }
  int sectorBytes() const;  // of the disk's sectors, 0 when unknown

 private:
  D88File& reader_;
  const DiskModel& disk_;
  Geometry geometry_;
  int media_;
  std::map<int, const TrackModel*> byEntry_;
};

// A file or folder of a directory.
struct File {
  std::string path;                // as listed: names joined by "/", in UTF-8
  std::vector<std::string> parts;  // the names of its folders and its own
  std::string name;                // the entry's name and extension, in UTF-8
  Bytes raw;                       // the name and extension as stored
  std::string type;  // as the file system calls it: "basic", "ascii", ...
  bool folder = false;
  long long size = 0;  // the bytes extracted
  int attributes = 0;
  long long load = -1, exec = -1;  // where the format gives them
  std::string date;                // "YYYY-MM-DD hh:mm", or ""
  bool encrypted = false;          // a protected save, extracted as stored
  int first = -1;                  // its first cluster
  std::vector<int> chain;          // the clusters of its chain, in order
};

// Whether a problem of a listing leaves files out of it (a folder not read):
// extraction of the whole disk is then not sound either.
bool LeavesOut(const Problem& problem);

// Files whose chains cross an earlier file's (a cluster that two files
// claim): a "crosses" problem for each, with the cluster.
std::vector<Problem> Crossings(const std::vector<File>& files);

// A boot program the IPL loads, apart from the files (Hu-BASIC's IPL entry).
struct Boot {
  std::string label;
  long long size = 0, load = 0, exec = 0;
  int sector = 0;  // the first of its sectors, numbered from 0
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The disk's boot entry, where its file system has one.
  virtual bool BootEntry(Boot&) { return false; }
  // "n88", "hubasic", "fbasic", "fat12".
  virtual const char* Name() const = 0;
  // Every file and folder, folders' contents after them; problems of the
  // directory and the tables.
  virtual std::vector<File> List(std::vector<Problem>& problems) = 0;
  // The file's bytes into out; false where its chain is not sound (what
  // could be read stays in out, and problems says why).
  virtual bool Extract(const File& file, Bytes& out,
                       std::vector<Problem>& problems) = 0;
  // The sectors of the file system's own structures where its layout puts
  // them, whether a listing reads them or not (a directory ends at its
  // first unused entry, an ID sector is never read): each sector's
  // cylinder, head and number, and what it holds: "bootSector", "fat",
  // "directory" (the root's) or "idSector". Folders' and files' sectors
  // are where their chains say.
  struct Area {
    int cylinder, head, r;
    const char* what;
  };
  virtual std::vector<Area> Layout() const = 0;
};

// The file system of the disk: the one forced ("n88", "hubasic", "fbasic",
// "fat12"), or the first whose structures agree; null when none, with why
// as a code ("noFileSystem", "unknownForced") and the evidence in problems.
std::unique_ptr<FileSystem> Open(Sectors& sectors, const std::string& forced,
                                 std::string& why,
                                 std::vector<Problem>& problems);

std::unique_ptr<FileSystem> OpenN88(Sectors& sectors, bool forced,
                                    std::vector<Problem>& problems);
std::unique_ptr<FileSystem> OpenHuBasic(Sectors& sectors, bool forced,
                                        std::vector<Problem>& problems);
std::unique_ptr<FileSystem> OpenFBasic(Sectors& sectors, bool forced,
                                       std::vector<Problem>& problems);
std::unique_ptr<FileSystem> OpenFat12(Sectors& sectors, bool forced,
                                      std::vector<Problem>& problems);

// Names.

// 8-bit JIS X 0201 as UTF-8: Roman with the yen sign and overline,
// half-width katakana; other bytes as "\xNN".
std::string Jis0201(const unsigned char* bytes, int size);
// Code page 932 as UTF-8, other bytes as "\xNN".
std::string Cp932Text(const unsigned char* bytes, int size);
// A name and its extension as one: "NAME.EXT", or "NAME"; blanks trimmed.
std::string Joined(const std::string& name, const std::string& ext);

// A name as a file of the host may carry it: characters no file name holds
// (/ \ : * ? " < > |) become "_", and a control byte "_xNN" (its code in
// hex, as the listing shows it, where it is "\xNN"), trailing dots and
// blanks "_" too; "", "." and ".." become "_"; a name Windows takes for a
// device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and the
// superscript digits, in any case, with any extension, with blanks before
// it) gets a "_" in front.
std::string HostName(const std::string& name);

// Where files land on a host, a path at a time: each name of a file's path
// by HostName, and "~2", "~3" ... before the extension of a name another
// file or folder of the same folder already took (names compared in any
// case); each folder of the disk keeps the host name it got first.
class HostPaths {
 public:
  std::vector<std::string> Place(const std::vector<std::string>& parts);
  // The names Place gave, joined by "/": a relative path that stays below
  // the folder it is taken from (the page's zip names).
  static std::string Joined(const std::vector<std::string>& placed);

 private:
  // For each host folder (its path in capitals), the names taken in it.
  std::map<std::string, std::map<std::string, bool>> taken_;
  // Each folder of the disk, by its names, and the host names it got.
  std::map<std::vector<std::string>, std::vector<std::string>> folders_;
};

// Whether what a user typed names the entry: case-insensitive where
// caseless, the extension with or without its dot, trailing blanks not
// counted.
bool Matches(const std::string& typed, const File& file, bool caseless);

}  // namespace fs

#endif  // D88CUT_FS_FILESYSTEM_H_
