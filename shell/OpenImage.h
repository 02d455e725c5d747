// How every reading tool opens an image: a D88 file as the tolerant reader
// reads it, and any other container of the table (formats/Formats.h), known
// by its content and never by its name, read into disks and written as D88
// bytes in memory for the same reader. Codes only; each tool words them.
#ifndef D88CUT_SHELL_OPENIMAGE_H_
#define D88CUT_SHELL_OPENIMAGE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "image/D88File.h"

namespace shell {

// The most bytes a container other than D88 may have: the largest floppy
// container (an HFE file of an 84-cylinder 2HD disk, an IMD or a TD0 of a
// 2HD disk with every record expanded) is a few MB. A larger one is refused
// unread, so that no header, and no file, makes the tools hold gigabytes.
// D88 files, which chain up to 64 disks, are read in windows and have no
// such limit.
constexpr std::int64_t kMostContainerBytes = 8 * 1024 * 1024;

enum class OpenCode {
  kOk,
  kCannotOpen,  // the file cannot be opened or read: error = errno
  kTooLarge,    // a container larger than kMostContainerBytes: size, limit
  kUnreadable,  // the container's reader refused it: status says why
  kHfe,         // the HFE reader refused it: hfeCode says why ("hfe3",
                // "noTrack", or "" for any other refusal), as d88conv d88
                // has always worded it
  kNoDisk,      // the container read, but held no disk a D88 file keeps
};

// What the image was, beside the D88 bytes the reader now has open.
struct ImageSource {
  std::string container = "d88";  // the table's name ("d88", "fdi", ...,
                                  // "hfe")
  bool converted = false;         // read from another container into D88 bytes
  std::int64_t fileLength = -1;   // the file's own length
  // Of the first disk, for a converted container: its comment (its own
  // bytes, code page 932 for the PC-98 ones), whether all of it fits the
  // D88 name (its first line, 16 bytes), and its write protection, which
  // the D88 header keeps.
  std::string comment;
  bool commentInName = true;
  disk::Stamp commentDate;  // the comment's date (TD0), which D88 loses
  bool writeProtected = false;
  // The first disk's heads, and its track entries over them: for an HFE
  // file its sides and the cylinders up to the last whose cells were read.
  int heads = 0, cylinders = 0;
  int disks = 0;  // disks read, for a converted container
  // What the container's reader read other than as the file holds it, or
  // left out (an HFE file's cylinders that cannot be read ...), in the
  // order met; shell/OpenWords.h words them.
  std::vector<formats::Note> notes;
};

struct OpenResult {
  OpenCode code = OpenCode::kOk;
  int error = 0;                     // kCannotOpen: the errno
  std::string container;             // kTooLarge, kUnreadable: the table's name
  formats::Status status;            // kUnreadable
  std::int64_t size = 0, limit = 0;  // kTooLarge
  std::string hfeCode;               // kHfe
};

// Opens the image at path (UTF-8 on Windows) into reader. A file that is
// no container of the table (or is D88, or is too large to be another
// container and says no other by its first bytes) is opened by its path as
// D88File::Open opens it, so every tolerance of that reader stays. source
// says what was read.
OpenResult OpenImage(const char* path, D88File& reader, ImageSource& source);

// The same for an image already in memory (the page, an archive's member):
// the bytes are kept by reader when they are D88, or converted.
OpenResult OpenImageBytes(std::vector<unsigned char> bytes, D88File& reader,
                          ImageSource& source);

}  // namespace shell

#endif  // D88CUT_SHELL_OPENIMAGE_H_
