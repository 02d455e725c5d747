// The placeholder of the BASIC lister, so that d88fs cat builds and runs
// before the lister lands: the dialects' names are real, List lists nothing
// and says so.
#include "basic/Basic.h"

#include <cstring>

namespace basic {

namespace {

const std::pair<Dialect, const char*> kNames[] = {
    {Dialect::kN88, "n88"},         {Dialect::kNBasic, "nbasic"},
    {Dialect::kN66, "n66"},         {Dialect::kFBasic, "fbasic"},
    {Dialect::kHuBasic, "hubasic"}, {Dialect::kMsx, "msx"},
};

}  // namespace

bool DialectByName(const std::string& name, Dialect& dialect) {
  for (const auto& [d, n] : kNames) {
    if (name == n) {
      dialect = d;
      return true;
    }
  }
  return false;
}

const char* DialectName(Dialect dialect) {
  for (const auto& [d, n] : kNames) {
    if (d == dialect) return n;
  }
  return "";
}

Listing List(Dialect, const unsigned char*, std::size_t) {
  Listing listing;
  listing.problems.push_back(Problem{"notImplemented", {}});
  return listing;
}

}  // namespace basic
