// What d88fs cat and the page show of one file: a tokenised BASIC program
// as its listing, a text file as its lines, any file as a hex dump, the
// dialect and the shape chosen from the file system and the file's type.
// Codes and lines only: each caller words the problems in its own language.
#ifndef D88CUT_FS_CAT_H_
#define D88CUT_FS_CAT_H_

#include <string>
#include <vector>

#include "basic/Basic.h"
#include "fs/FileSystem.h"
#include "fs/Text.h"

namespace fs {

// How the file is asked for: as its file system and type say, as text
// whatever it is, as a hex dump, or as a program of a dialect named.
enum class CatMode { kAuto, kText, kHex, kBasic };

struct CatResult {
  bool found = false;  // a file (not a folder) of the name given
  File file;
  Bytes bytes;                  // the file, as far as its chain could be read
  bool sound = true;            // its chain read whole and crossing no other
  std::vector<Problem> faults;  // of the chain: extraction, crossings
  // "basic", "text", "hex", or "none": a file that is neither a program nor
  // text, shown as nothing (a hex dump shows it).
  const char* shownAs = "none";
  basic::Dialect dialect = basic::Dialect::kN88;  // where shownAs is "basic"
  Code code = Code::kJis0201;                     // the file system's
  // The listing's lines, the text's, or the dump's (one a 16 bytes, as
  // HexLine makes them), without line ends.
  std::vector<std::string> lines;
  bool lastOpen = false;  // text: its last line has no line end
  std::vector<basic::Problem> listingProblems;  // the listing stops there
  bool protectedSave = false;                   // a ,P save, not listed
};

// The file named (as List shows it; FAT12's names without regard to case)
// of the file system opened on sectors. singleSided: the disk's layout,
// which tells N66-BASIC from N88-BASIC. dialect is read for kBasic.
CatResult Cat(FileSystem& fileSystem, bool singleSided, const std::string& name,
              CatMode mode, basic::Dialect dialect = basic::Dialect::kN88);

// 0 when the file is shown whole and sound; 2 when its chain is not sound,
// its listing stops short, it is a protected save, or it is not text.
int CatStatus(const CatResult& result);

// The result as d88fs cat --json writes it (without the line end): the
// image's path and disk as given. withDump adds the hex dump's lines
// ("dump", null unless shownAs is "hex"), which the page shows.
std::string CatJson(const std::string& image, int disk,
                    const std::string& fileSystem, const CatResult& result,
                    bool withDump = false);

}  // namespace fs

#endif  // D88CUT_FS_CAT_H_
