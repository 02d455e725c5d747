// BASIC programs saved tokenised, listed as the machine's own LIST prints
// them: one program line a line, "NUMBER TEXT", in UTF-8. Each dialect has
// its token table (with the sources it comes from beside it), its stored
// line format (link, number, body, end) and its literal forms. Nothing here
// prints: a listing is lines and problems, for the tool and the page to
// word.
#ifndef D88CUT_BASIC_BASIC_H_
#define D88CUT_BASIC_BASIC_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace basic {

enum class Dialect {
  kN88,      // N88-BASIC: PC-8801 (and the PC-98DO in its 88 mode)
  kNBasic,   // N-BASIC: PC-8001
  kN66,      // N66-BASIC: PC-6001
  kFBasic,   // F-BASIC: FM-7, FM-77
  kHuBasic,  // Hu-BASIC: X1
  kMsx,      // MSX-BASIC (MSX-DOS disks)
  kN8886,    // N88-BASIC(86): PC-9801, whose token table is its own
};

// "n88", "nbasic", "n66", "fbasic", "hubasic", "msx", "n88-86": the names
// --basic takes, and the one DialectName gives back.
bool DialectByName(const std::string& name, Dialect& dialect);
const char* DialectName(Dialect dialect);

// Something the lister found, as a code and its numbers ("offset", "line",
// ...): a link that loops or runs past the file, a line with no end, a
// literal cut short, a token the table does not know.
struct Problem {
  const char* code = "";
  std::vector<std::pair<const char*, long long>> values;
};

struct Listing {
  std::vector<std::string> lines;  // UTF-8, without line ends
  std::vector<Problem> problems;   // a fault ends the listing where it is
  bool protectedSave = false;      // a ,P save whose transform is unknown:
                                   // no lines, and no problem either
};

// The program in bytes (the file as the file system extracts it) listed in
// dialect. Bounded by the bytes given, whatever the links say.
Listing List(Dialect dialect, const unsigned char* bytes, std::size_t size);

}  // namespace basic

#endif  // D88CUT_BASIC_BASIC_H_
