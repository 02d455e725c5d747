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
      // A control byte as the listing shows it, its backslash made safe,
      // whether it comes raw or as the listing's text.
      {"TAB\tX", "TAB_x09X"},
      {"A\x01", "A_x01"},
      {"A\\x01", "A_x01"},
      {"\x7F", "_x7F"},
      {"\x1F.", "_x1F_"},
      {"con", "_con"},
      {"NUL.TXT", "_NUL.TXT"},
      {"COM1", "_COM1"},
      {"LPT9.DAT", "_LPT9.DAT"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      // Every form Windows takes for a device: any extension, blanks before
      // it, CONIN$ and CONOUT$, the digits 0 and the superscripts.
      {"CONIN$", "_CONIN$"},
      {"CONOUT$", "_CONOUT$"},
      {"conin$.txt", "_conin$.txt"},
      {"CONIN$.TXT", "_CONIN$.TXT"},
      {"CON .x.bin", "_CON .x.bin"},
      {"PRN  .TXT", "_PRN  .TXT"},
      {"AUX..TXT", "_AUX..TXT"},
      {"NUL.tar.gz", "_NUL.tar.gz"},
      {"COM0", "_COM0"},
      {"lpt0.dat", "_lpt0.dat"},
      {"COM\xC2\xB9", "_COM\xC2\xB9"},          // COM and a superscript 1
      {"LPT\xC2\xB2.TXT", "_LPT\xC2\xB2.TXT"},  // superscript 2
      {"com\xC2\xB3 .c", "_com\xC2\xB3 .c"},    // superscript 3
      {"COM\xE2\x81\xB4", "COM\xE2\x81\xB4"},   // a superscript 4 is no device
      {"CON ", "CON_"},  // the blank made safe, no device left
      {"CONIN", "CONIN"},
      {"CONIN$$", "CONIN$$"},
      {"COM", "COM"},
      {"LPT", "LPT"},
      {"XCON", "XCON"},
      {" CON", " CON"},
      {".CON", ".CON"},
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
  // A file and a folder of the same name: the folder gets the next name,
  // and keeps it for every file in it; another folder of the disk whose
  // name differs only in case gets one of its own.
  EXPECT_EQ(paths.Place({"DATA"}), Parts{"DATA"});
  EXPECT_EQ(paths.Place({"DATA", "A"}), (Parts{"DATA~2", "A"}));
  EXPECT_EQ(paths.Place({"DATA", "B"}), (Parts{"DATA~2", "B"}));
  EXPECT_EQ(paths.Place({"data", "A"}), (Parts{"data~3", "A"}));
  EXPECT_EQ(paths.Place({"DATA", "A"}), (Parts{"DATA~2", "A~2"}));
  EXPECT_EQ(paths.Place({"DATA", "SUB", "X"}), (Parts{"DATA~2", "SUB", "X"}));
  EXPECT_EQ(paths.Place({"DATA", "SUB"}), (Parts{"DATA~2", "SUB~2"}));
  // No name at all is still a file of its own.
  EXPECT_EQ(paths.Place({}), Parts{"_"});
}

// The page's zip names (and d88fs's paths under DIR) are the placed names
// joined: whatever a disk's directory holds, each is a relative path whose
// every name is a plain one, so that nothing unpacks outside the zip's top.
TEST(FsNames, PlacedPathsNeverLeaveTheirFolder) {
  using Parts = std::vector<std::string>;
  const Parts hostile[] = {
      {".."},
      {"..", ".."},
      {"..", "..", "etc", "passwd"},
      {"/etc/passwd"},
      {"", ""},
      {"", "x"},
      {".", "x"},
      {"C:", "x"},
      {"C:\\Windows", "x"},
      {"\\\\server\\share", "x"},
      {"a/../..", "b"},
      {". .", "..."},
      {"..\\..", "x"},
      {"x", "../../y"},
      {"\x01..", ".. "},
  };
  fs::HostPaths paths;
  for (const Parts& parts : hostile) {
    Parts placed = paths.Place(parts);
    std::string joined = fs::HostPaths::Joined(placed);
    ASSERT_EQ(placed.size(), parts.size()) << joined;
    EXPECT_FALSE(joined.empty());
    EXPECT_NE(joined.front(), '/') << joined;
    EXPECT_EQ(joined.find('\\'), std::string::npos) << joined;
    EXPECT_EQ(joined.find(':'), std::string::npos) << joined;
    std::size_t start = 0;
    for (const std::string& name : placed) {
      EXPECT_EQ(joined.compare(start, name.size(), name), 0) << joined;
      start += name.size() + 1;
      EXPECT_NE(name, "") << joined;
      EXPECT_NE(name, ".") << joined;
      EXPECT_NE(name, "..") << joined;
      EXPECT_EQ(name.find('/'), std::string::npos) << joined;
      EXPECT_NE(name.back(), '.') << joined;
      EXPECT_NE(name.back(), ' ') << joined;
      for (char ch : name) {
        EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << joined;
      }
    }
  }
  EXPECT_EQ(fs::HostPaths::Joined({"DATA", "GAME.BIN"}), "DATA/GAME.BIN");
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
