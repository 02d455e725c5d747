// The decisions the platform layer takes from what it reads of the system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Console.h"
#include "platform/OutputFile.h"

#ifdef _WIN32
#include "platform/WinText.h"
#endif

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

// Only a program alone on a visible console, reading from and writing to
// it, waits: each condition on its own keeps it from waiting.
TEST(WaitsForEnter, OnlyAloneOnAVisibleConsoleItReadsAndWrites) {
  ConsoleState explorer;
  explorer.processes = 1;
  explorer.input = explorer.output = explorer.error = true;
  explorer.windowVisible = true;
  EXPECT_TRUE(WaitsForEnter(explorer));  // double-clicked, or a file dropped
  struct Case {
    const char* what;
    void (*change)(ConsoleState&);
  };
  const Case cases[] = {
      {"started from cmd or PowerShell",
       [](ConsoleState& c) { c.processes = 2; }},
      {"no console at all", [](ConsoleState& c) { c.processes = 0; }},
      {"input from a file or a pipe", [](ConsoleState& c) { c.input = false; }},
      {"output redirected", [](ConsoleState& c) { c.output = false; }},
      {"errors redirected", [](ConsoleState& c) { c.error = false; }},
      {"started hidden", [](ConsoleState& c) { c.windowVisible = false; }},
  };
  for (const Case& c : cases) {
    ConsoleState state = explorer;
    c.change(state);
    EXPECT_FALSE(WaitsForEnter(state)) << c.what;
  }
}

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The two ways a tool writes a file: replacing what holds the name, or only
// where nothing does. Either way the file appears whole or not at all, and no
// temporary file is left beside it.
TEST(OutputFile, ReplacesOrKeepsWhatHoldsTheName) {
  fs::path dir = fs::path(testing::TempDir()) / "d88_output_file";
  fs::remove_all(dir);
  ASSERT_TRUE(fs::create_directories(dir));
  const fs::path name = dir / "OUT";
  const std::string target = name.string();
  const unsigned char first[] = {'o', 'l', 'd', 0, 1};
  const unsigned char second[] = {'n', 'e', 'w', 0xFF};
  std::string reason;

  ASSERT_TRUE(WriteNewFile(target.c_str(), first, sizeof first, reason))
      << reason;
  EXPECT_EQ(Contents(name), std::string("old\0\1", 5));

  // Something holds the name: a new file is refused and the old one stays.
  EXPECT_FALSE(WriteNewFile(target.c_str(), second, sizeof second, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Contents(name), std::string("old\0\1", 5));

  reason.clear();
  ASSERT_TRUE(WriteFileReplacing(target.c_str(), second, sizeof second, reason))
      << reason;
  EXPECT_EQ(Contents(name), std::string("new\xFF", 4));

  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "OUT");
    ++files;
  }
  EXPECT_EQ(files, 1);
  fs::remove_all(dir);
}

// A folder of the test's own, empty.
fs::path FreshFolder(const char* name) {
  fs::path dir = fs::path(testing::TempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

int FileCount(const fs::path& dir) {
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    static_cast<void>(entry);
    ++files;
  }
  return files;
}

// A name near the system's limit is written, although its usual temporary
// name would be too long.
TEST(OutputFile, WritesANameNearTheLimit) {
  fs::path dir = FreshFolder("d88_output_long");
  const fs::path name = dir / (std::string(240, 'a') + ".2d");
  const unsigned char bytes[] = {7, 8, 9};
  for (bool replace : {false, true}) {
    std::string reason;
    EXPECT_TRUE(replace ? WriteFileReplacing(name.string().c_str(), bytes,
                                             sizeof bytes, reason)
                        : WriteNewFile(name.string().c_str(), bytes,
                                       sizeof bytes, reason))
        << reason;
    EXPECT_EQ(Contents(name), "\7\10\11");
  }
  EXPECT_EQ(FileCount(dir), 1);
  fs::remove_all(dir);
}

bool WriteIn(const OutputFolder& folder, const std::string& name,
             const std::string& bytes, bool replace, std::string& reason) {
  OutputFile out;
  if (!out.Open(folder, name, replace, reason)) return false;
  if (!out.Write(bytes.data(), bytes.size(), reason)) {
    out.Abandon();
    return false;
  }
  return out.Commit(reason);
}

// What EntersFoldersAndWritesIntoThem checks, in a scope of its own.
void EnterAndWrite(const fs::path& dir) {
  std::string reason;
  OutputFolder top, data, again, deep;
  ASSERT_TRUE(top.Open((dir / "top").string().c_str(), reason)) << reason;
  bool linked = true;
  ASSERT_TRUE(top.Enter("DATA", false, data, linked, reason)) << reason;
  EXPECT_FALSE(linked);
  ASSERT_TRUE(data.Enter("DEEP", false, deep, linked, reason)) << reason;
  ASSERT_TRUE(WriteIn(deep, "X.BIN", std::string("\0\1x", 3), false, reason))
      << reason;
  EXPECT_EQ(Contents(dir / "top/DATA/DEEP/X.BIN"), std::string("\0\1x", 3));
  ASSERT_TRUE(top.Enter("DATA", false, again, linked, reason)) << reason;
  ASSERT_TRUE(WriteIn(again, "Y", "y", false, reason)) << reason;
  EXPECT_EQ(Contents(dir / "top/DATA/Y"), "y");
  // Without replace, an existing file stays, and so does its name alone.
  EXPECT_FALSE(WriteIn(again, "Y", "new", false, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Contents(dir / "top/DATA/Y"), "y");
  ASSERT_TRUE(WriteIn(again, "Y", "new", true, reason)) << reason;
  EXPECT_EQ(Contents(dir / "top/DATA/Y"), "new");
  EXPECT_EQ(FileCount(dir / "top/DATA"), 2);
  // A file at a folder's place, a folder at a file's.
  OutputFolder file;
  reason.clear();
  EXPECT_FALSE(again.Enter("Y", true, file, linked, reason));
  EXPECT_FALSE(linked);
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(WriteIn(again, "DEEP", "z", true, reason));
  EXPECT_TRUE(fs::is_directory(dir / "top/DATA/DEEP"));
  EXPECT_EQ(FileCount(dir / "top/DATA"), 2);
  // The listing that looks before anything is written.
  FolderListing listing;
  ASSERT_TRUE(listing.Read((dir / "top/DATA").string().c_str()));
  EXPECT_EQ(listing.Kind("Y"), EntryKind::kFile);
  EXPECT_EQ(listing.Kind("DEEP"), EntryKind::kFolder);
  EXPECT_EQ(listing.Kind("Z"), EntryKind::kNothing);
#ifdef _WIN32
  EXPECT_EQ(listing.Kind("deep"), EntryKind::kFolder);  // as Windows compares
#else
  EXPECT_EQ(listing.Kind("deep"), EntryKind::kNothing);
#endif
  EXPECT_FALSE(listing.Read((dir / "none").string().c_str()));
  EXPECT_EQ(listing.Kind("Y"), EntryKind::kNothing);
}

// Folders entered one inside another, files written into them through a
// temporary file: made where missing, found where there, a file at a
// folder's place refused; a file is replaced only when asked, and nothing
// else is left beside it.
TEST(OutputFolder, EntersFoldersAndWritesIntoThem) {
  fs::path dir = FreshFolder("d88_output_folder");
  EnterAndWrite(dir);
  fs::remove_all(dir);  // the folders are let go first (Windows holds them)
}

#ifndef _WIN32
// A link at a folder's place, relative or absolute, is never followed:
// refused, or replaced by a folder when asked (what it pointed to is left
// alone). A folder once entered is written into even if its name is then
// swapped for a link.
TEST(OutputFolder, NeverFollowsALink) {
  fs::path dir = FreshFolder("d88_output_links");
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "d");
  std::string reason;
  OutputFolder top;
  ASSERT_TRUE(top.Open((dir / "d").string().c_str(), reason)) << reason;
  for (const fs::path& to : {fs::path("../outside"), dir / "outside"}) {
    SCOPED_TRACE(to.string());
    fs::remove(dir / "d/DATA");
    fs::create_directory_symlink(to, dir / "d/DATA");
    OutputFolder data;
    bool linked = false;
    EXPECT_FALSE(top.Enter("DATA", false, data, linked, reason));
    EXPECT_TRUE(linked);
    EXPECT_TRUE(fs::is_symlink(dir / "d/DATA"));
    ASSERT_TRUE(top.Enter("DATA", true, data, linked, reason)) << reason;
    EXPECT_TRUE(linked);
    EXPECT_FALSE(fs::is_symlink(dir / "d/DATA"));
    EXPECT_TRUE(fs::is_directory(dir / "d/DATA"));
    ASSERT_TRUE(WriteIn(data, "F.BIN", "f", false, reason)) << reason;
    EXPECT_EQ(Contents(dir / "d/DATA/F.BIN"), "f");
    EXPECT_EQ(FileCount(dir / "outside"), 0);
    fs::remove_all(dir / "d/DATA");
  }
  // A link to a file at a folder's place is a link too.
  std::ofstream(dir / "outside/file") << "x";
  fs::create_symlink(dir / "outside/file", dir / "d/F");
  OutputFolder f;
  bool linked = false;
  EXPECT_FALSE(top.Enter("F", false, f, linked, reason));
  EXPECT_TRUE(linked);
  // Entered, then swapped for a link: the writes follow the folder.
  OutputFolder held;
  ASSERT_TRUE(top.Enter("HELD", false, held, linked, reason)) << reason;
  fs::rename(dir / "d/HELD", dir / "d/MOVED");
  fs::create_directory_symlink("../outside", dir / "d/HELD");
  ASSERT_TRUE(WriteIn(held, "G.BIN", "g", false, reason)) << reason;
  EXPECT_EQ(Contents(dir / "d/MOVED/G.BIN"), "g");
  EXPECT_EQ(FileCount(dir / "outside"), 1);  // its file alone
  FolderListing listing;
  ASSERT_TRUE(listing.Read((dir / "d").string().c_str()));
  EXPECT_EQ(listing.Kind("HELD"), EntryKind::kLink);
  EXPECT_EQ(listing.Kind("F"), EntryKind::kLink);
  fs::remove_all(dir);
}
#endif

#ifdef _WIN32
// A file another program holds open without sharing it is named as in use,
// not with the one word "access denied".
TEST(OutputFile, NamesAFileInUse) {
  fs::path dir = FreshFolder("d88_output_in_use");
  const std::string target = (dir / "PROG").string();
  const unsigned char bytes[] = {1, 2, 3};
  std::string reason;
  ASSERT_TRUE(WriteNewFile(target.c_str(), bytes, sizeof bytes, reason));
  HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFileReplacing(target.c_str(), bytes, sizeof bytes, reason));
  EXPECT_EQ(reason, SystemErrorText(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_EQ(FileCount(dir), 1);
  fs::remove_all(dir);
}
#endif

}  // namespace
