// Fuzz target for the BASIC lister: the input is a program's bytes, listed
// in every dialect. Whatever the links and literals say, the listing ends,
// reads no byte past the input, and its text and problems stay in
// proportion to the input.
#include <cstdint>
#include <string>

#include "basic/Basic.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  for (const char* name :
       {"n88", "n88-86", "nbasic", "n66", "fbasic", "hubasic", "msx"}) {
    basic::Dialect dialect = basic::Dialect::kN88;
    FUZZ_CHECK(basic::DialectByName(name, dialect));
    basic::Listing listing = basic::List(dialect, data, size);
    std::size_t text = 0;
    for (const std::string& line : listing.lines) text += line.size();
    // The longest word or "\xNN\xNN" a byte, the line number and a space.
    FUZZ_CHECK(text <= 16 * size + 16);
    FUZZ_CHECK(listing.lines.size() <= size / 5 + 1);
    FUZZ_CHECK(listing.problems.size() <= 70);
    FUZZ_CHECK(!listing.protectedSave || listing.lines.empty());
  }
  return 0;
}
