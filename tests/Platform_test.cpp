// The decisions the platform layer takes from what it reads of the system.
#include <gtest/gtest.h>

#include "platform/Console.h"

namespace {

TEST(LocaleIsUtf8, TakesTheFirstVariableSetAndReadsItsCodeset) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", true},
      {"", "", "C.utf8", true},
      {nullptr, nullptr, "en_US.UTF-8@euro", true},
      {"C", nullptr, "ja_JP.UTF-8", false},
      {nullptr, "ja_JP.SJIS", "C.UTF-8", false},
      {"ja_JP.eucJP", "C.UTF-8", "C.UTF-8", false},
      {nullptr, "C.UTF-8", "C", true},
      {nullptr, nullptr, "UTF-8", true},
      {nullptr, nullptr, "utf8x", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(WaitsForEnter, OnlyAloneOnAConsoleThatItReads) {
  EXPECT_TRUE(WaitsForEnter(1, true));    // double-clicked, or a file dropped
  EXPECT_FALSE(WaitsForEnter(2, true));   // started from cmd or PowerShell
  EXPECT_FALSE(WaitsForEnter(1, false));  // input from a file or a pipe
  EXPECT_FALSE(WaitsForEnter(0, false));  // no console at all
  EXPECT_FALSE(WaitsForEnter(3, false));
}

}  // namespace
