// What a file's bytes say as text: a text file (an ASCII save, a document)
// decoded from its machine's code into UTF-8, and a hex dump of any bytes
// with their text beside them. The code is the file system's: 8-bit JIS X
// 0201 on the NEC and Fujitsu disks, code page 932 (Shift_JIS) on the X1's
// Hu-BASIC and on FAT12. Nothing here prints.
#ifndef D88CUT_FS_TEXT_H_
#define D88CUT_FS_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace fs {

enum class Code { kJis0201, kCp932 };

// The code of the file system named ("n88", "hubasic", "fbasic", "fat12");
// JIS X 0201 for any other name and for none.
Code CodeOf(const std::string& fileSystem);

struct Text {
  std::vector<std::string> lines;  // UTF-8, without their line ends
  bool ended = false;     // a 0x1A ended it (the bytes after it are not text)
  bool lastOpen = false;  // the last line has no line end of its own
  long long odd = 0;      // bytes shown as \xNN: no character of the code
};

// The text of bytes in code: up to the first 0x1A; without one, to the end,
// trailing 0x00 bytes (a sector's fill) not counted. CR LF, a lone CR and a
// lone LF each end a line. A tab stays; any other control byte, and a byte
// that is no character of the code, is "\xNN".
Text DecodeText(const unsigned char* bytes, std::size_t size, Code code);

// Whether bytes look like text where the file system does not say: up to
// the end DecodeText finds, nothing but characters of the code, tabs, line
// ends and form feeds.
bool LooksLikeText(const unsigned char* bytes, std::size_t size, Code code);

// One line of a hex dump, without its line end: the offset in 8 hex digits,
// the 16 bytes from bytes[0] (fewer at the end: count), in two groups of
// 8, then the bytes as the machine shows them between bars: printable
// Roman as itself (0x5C and 0x7E in JIS X 0201 as the yen sign and the
// overline), half-width katakana 0xA1-0xDF as themselves, any other byte
// '.'. Every byte is one column.
//   00000010  31 32 33 0D 0A 1A 00 00  00 00 00 00 00 00 00 B1
//   |123............ｱ|
std::string HexLine(long long offset, const unsigned char* bytes, int count,
                    Code code);

// The bytes as hex digits, two a byte, upper case, nothing between.
std::string HexDigits(const unsigned char* bytes, std::size_t size);

}  // namespace fs

#endif  // D88CUT_FS_TEXT_H_
