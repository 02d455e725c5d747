// d88conv set and new, in memory: a disk header's fields edited in a copy
// of the file, and blank disks of the common forms. Nothing here prints or
// opens files.
#ifndef D88CUT_CONV_EDIT_H_
#define D88CUT_CONV_EDIT_H_

#include <cstdint>
#include <string>

#include "conv/Convert.h"
#include "image/D88File.h"

// A disk's name as the header stores it: utf8 in code page 932, 16 bytes
// at most. Returns "" and the bytes in name, or why not: "notUtf8",
// "notShiftJis", "tooLong".
const char* DiskNameBytes(const std::string& utf8, std::string& name);

// The forms of a blank disk.
struct BlankForm {
  const char* name;  // "2D", "2DD", "2HD", "2HD144", "1D", "1DD"
  int media;
  RawGeometry geometry;
};

// The form of a name given in any case ("2hd"), or null.
const BlankForm* FindBlankForm(const std::string& name);

// The length of a blank disk of form.
std::int64_t BlankSize(const BlankForm& form, bool unformatted);

// A blank one-disk image of form, named name (as DiskNameBytes gives it):
// formatted, every sector there (MFM, IDs R1 up, filled with 0xE5), or
// unformatted, a header with no track, for an emulator to format.
bool WriteBlank(const BlankForm& form, const std::string& name,
                bool unformatted, const ByteSink& sink);

// The fields set edits; the others stay as they are.
struct HeaderEdit {
  int protect = -1;  // 1 on (0x10), 0 off, -1 as it is
  bool rename = false;
  std::string name;  // as DiskNameBytes gives it
  int media = -1;    // the media byte, or -1
};

// The file reader has open, of fileLength bytes, with the header of the
// disk at offset at edited; every other byte as it was. False when the
// file cannot be read or the sink takes no more.
bool WriteEdited(D88File& reader, std::int64_t fileLength, std::int64_t at,
                 const HeaderEdit& edit, const ByteSink& sink);

#endif  // D88CUT_CONV_EDIT_H_
