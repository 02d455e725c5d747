// What the dialects of the Microsoft line format share, and what each one
// says about itself: its token tables, where its ELSE, REM, ' and DATA are,
// how it stores floating-point numbers and which character set its strings
// are in. Basic.cpp walks the lines; each dialect's file holds its tables
// and the sources they come from.
#ifndef D88CUT_BASIC_DIALECTS_H_
#define D88CUT_BASIC_DIALECTS_H_

#include <cstddef>
#include <cstdint>
#include <string>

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
  kMsx,  // MSX: as kNec, and a graphic character is 0x01 and code + 0x40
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

// The pieces the walks share (Basic.cpp). "\xNN" for a byte; value in
// base 8, 10 or 16; one character of a string or comment at b[i] in UTF-8,
// returning the bytes it took; the exact decimal digits of mantissa *
// 2^power (value = 0.DIGITS * 10^exponent); a number as the machines print
// it, with at most n digits.
void AppendHex(std::string& out, unsigned value);
void AppendUnsigned(std::string& out, unsigned long long value, int base);
std::size_t AppendChar(const Format& f, const unsigned char* b, std::size_t i,
                       std::size_t end, std::string& out);
// Where a string, a comment or DATA ends: the string that starts at the
// '"' at b[i] with its closing '"' if the line has one; the rest of the
// line; DATA's items, up to a ':' outside quotes. Each lists what it takes
// into out and returns the offset after it.
std::size_t AppendString(const Format& f, const unsigned char* b, std::size_t i,
                         std::size_t end, std::string& out);
std::size_t AppendRest(const Format& f, const unsigned char* b, std::size_t i,
                       std::size_t end, std::string& out);
std::size_t AppendData(const Format& f, const unsigned char* b, std::size_t i,
                       std::size_t end, std::string& out);
void BinaryDigits(std::uint64_t mantissa, int power, std::string& digits,
                  int& exponent);
void AppendNumber(std::string& out, bool negative, std::string digits,
                  int exponent, int n, bool isDouble, bool doubleSuffix);

Listing ListMicrosoft(const Format& format, const unsigned char* bytes,
                      std::size_t size);
Listing ListHuBasic(const unsigned char* bytes, std::size_t size);
Listing ListFBasic(const unsigned char* bytes, std::size_t size);

const Format& N88Format();
const Format& N8886Format();
const Format& NBasicFormat();
const Format& N66Format();
const Format& MsxFormat();

}  // namespace detail
}  // namespace basic

#endif  // D88CUT_BASIC_DIALECTS_H_
