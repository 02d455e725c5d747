// What the dialects of the Microsoft line format share, and what each one
// says about itself: its token tables, where its ELSE, REM, ' and DATA are,
// how it stores floating-point numbers and which character set its strings
// are in. Basic.cpp walks the lines; each dialect's file holds its tables
// and the sources they come from.
#ifndef D88CUT_BASIC_DIALECTS_H_
#define D88CUT_BASIC_DIALECTS_H_

#include "basic/Basic.h"

namespace basic {
namespace detail {

// How a program's floating-point literals are stored.
enum class Floats {
  kMbf,  // Microsoft binary format: 4 or 8 bytes, exponent last
  kBcd,  // MSX: exponent byte first, then 3 or 7 bytes of packed decimal
};

// Which character set the bytes 0x80-0xFF of strings and comments are in.
enum class Charset {
  kNec,  // PC-8001/8801/9801 and MSX: JIS X 0201 katakana, graphics
  kN66,  // PC-6001: JIS X 0201 katakana, and hiragana in 0x86-0xFD
};

struct Format {
  // Texts of the tokens 0x80-0xFF; nullptr where the byte is no token.
  const char* const* tokens;
  // Texts of the two-byte tokens 0xFF 0x80-0xFF; nullptr when 0xFF is no
  // prefix in this dialect.
  const char* const* prefixed;
  int rem;      // REM: the rest of the line as it is
  int quote;    // ', stored as ":" REM ' (or alone); -1 if the dialect has none
  int elseTk;   // ELSE, stored after a ":" that LIST leaves out; -1 if none
  int data;     // DATA: as it is up to a ':' outside quotes
  int whileTk;  // WHILE, stored with a '+' token after it that LIST leaves out
  int plus;     // the '+' token
  Floats floats;
  int singleDigits;   // the digits the machine prints of a single
  int doubleDigits;   // and of a double
  bool doubleSuffix;  // a double is printed with '#' (unless in D form)
  bool ten;           // 0x1B is the short integer 10
  bool kanji;         // strings may hold Shift_JIS kanji
  Charset charset;
  int header;           // the byte a tokenised save starts with, or -1
  int protectedHeader;  // the byte a ,P save starts with, or -1
};

Listing ListMicrosoft(const Format& format, const unsigned char* bytes,
                      std::size_t size);

const Format& N88Format();
const Format& N8886Format();
const Format& NBasicFormat();
const Format& N66Format();
const Format& MsxFormat();

}  // namespace detail
}  // namespace basic

#endif  // D88CUT_BASIC_DIALECTS_H_
