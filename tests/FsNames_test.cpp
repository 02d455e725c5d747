// The file systems' names in-process: JIS X 0201 and code page 932 as
// UTF-8, the host-name rule, and names as users type them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/FileSystem.h"

namespace {

TEST(FsNames, HostNameRule) {
  const struct {
    const char* name;
    const char* host;
  } cases[] = {
      {"GAME.BIN", "GAME.BIN"},
      {"A/B", "A_B"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"END. ", "END__"},
      {"C:\\X", "C__X"},
      {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
      {"TAB\tX", "TAB_X"},
      {"con", "_con"},
      {"NUL.TXT", "_NUL.TXT"},
      {"COM1", "_COM1"},
      {"LPT9.DAT", "_LPT9.DAT"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"ｹﾞｰﾑ", "ｹﾞｰﾑ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs::HostName(c.name), c.host) << c.name;
  }
}

TEST(FsNames, HostPathsKeepEveryFile) {
  fs::HostPaths paths;
  using Parts = std::vector<std::string>;
  EXPECT_EQ(paths.Place({"A/B"}), Parts{"A_B"});
  EXPECT_EQ(paths.Place({"A_B"}), Parts{"A_B~2"});
  EXPECT_EQ(paths.Place({"X.TXT"}), Parts{"X.TXT"});
  EXPECT_EQ(paths.Place({"x.txt"}), Parts{"x~2.txt"});
  EXPECT_EQ(paths.Place({"X.TXT"}), Parts{"X~3.TXT"});
  EXPECT_EQ(paths.Place({"DIR", "X.TXT"}), (Parts{"DIR", "X.TXT"}));
  EXPECT_EQ(paths.Place({"..", "CON"}), (Parts{"__", "_CON"}));
}

TEST(FsNames, TypedNames) {
  fs::File f;
  f.path = "DATA/GAME.BIN";
  EXPECT_TRUE(fs::Matches("DATA/GAME.BIN", f, false));
  EXPECT_TRUE(fs::Matches("DATA/GAME BIN", f, false));
  EXPECT_TRUE(fs::Matches("DATA/GAMEBIN", f, false));
  EXPECT_TRUE(fs::Matches("DATA/GAME.BIN  ", f, false));
  EXPECT_FALSE(fs::Matches("data/game.bin", f, false));
  EXPECT_TRUE(fs::Matches("data/game.bin", f, true));
  EXPECT_FALSE(fs::Matches("GAME.BIN", f, false));
  f.path = "README";
  EXPECT_TRUE(fs::Matches("README", f, false));
  EXPECT_FALSE(fs::Matches("READ", f, false));
}

TEST(FsNames, TextAsUtf8) {
  const unsigned char jis[] = {'A', 0x5C, 0x7E, 0xB1, 0xDF, 0x90, 0x20};
  EXPECT_EQ(fs::Jis0201(jis, 7), "A¥‾ｱﾟ\\x90 ");
  const unsigned char sjis[] = {0x83, 0x51, 0x81, 0x5B, 0x83, 0x80, 0x01};
  EXPECT_EQ(fs::Cp932Text(sjis, 7), "ゲーム\\x01");
  EXPECT_EQ(fs::Joined("NAME  ", "EXT"), "NAME.EXT");
  EXPECT_EQ(fs::Joined("NAME  ", "   "), "NAME");
}

}  // namespace
