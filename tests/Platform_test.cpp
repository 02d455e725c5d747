// The decisions the platform layer takes from what it reads of the system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Console.h"
#include "platform/OutputFile.h"

#ifdef _WIN32
#include "platform/WinText.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "tests/ToolRun.h"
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

// Only a program that Explorer started, alone on a visible console, reading
// from and writing to it, waits: each condition on its own keeps it from
// waiting.
TEST(WaitsForEnter, OnlyStartedByExplorerAloneOnAVisibleConsole) {
  ConsoleState explorer;
  explorer.processes = 1;
  explorer.input = explorer.output = explorer.error = true;
  explorer.windowVisible = true;
  explorer.parent = "explorer.exe";
  EXPECT_TRUE(WaitsForEnter(explorer));  // double-clicked, or a file dropped
  explorer.parent = "EXPLORER.EXE";
  EXPECT_TRUE(WaitsForEnter(explorer));  // the name in any case
  explorer.parent = "explorer.exe";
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
      // A console of its own and a visible window, but a caller that waits
      // for it in a window of its own.
      {"cmd /c start /wait", [](ConsoleState& c) { c.parent = "cmd.exe"; }},
      {"a VBScript's Run ..., 1",
       [](ConsoleState& c) { c.parent = "wscript.exe"; }},
      {"a launcher", [](ConsoleState& c) { c.parent = "launcher.exe"; }},
      {"a parent that has gone", [](ConsoleState& c) { c.parent = ""; }},
      {"a name that only starts like Explorer's",
       [](ConsoleState& c) { c.parent = "explorer.exe.bak"; }},
      {"a name that only ends like Explorer's",
       [](ConsoleState& c) { c.parent = "iexplorer.exe"; }},
      {"Explorer's name without its extension",
       [](ConsoleState& c) { c.parent = "explorer"; }},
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

#ifndef _WIN32
// Opens the FIFO for writing, once a reader waits in open(), after a grace
// of some seconds: a test that would hang fails instead. True when it had to.
class Unblocker {
 public:
  explicit Unblocker(const std::string& fifo)
      : thread_([this, fifo] {
          auto deadline =
              std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < deadline) continue;
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
              unblocked_ = true;
              close(fd);
            }
          }
        }) {}
  ~Unblocker() { Stop(); }
  bool Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return unblocked_;
  }

 private:
  std::atomic<bool> done_{false}, unblocked_{false};
  std::thread thread_;
};

// A FIFO that no program writes into opens at once, and is then refused as
// not seekable; once open, its reads wait for the data as a FIFO's do.
TEST(OpenForReading, DoesNotWaitForAFifosWriter) {
  fs::path dir = FreshFolder("d88_fifo_open");
  const std::string fifo = (dir / "f").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    Unblocker unblocker(fifo);
    std::int64_t length = -1;
    errno = 0;
    EXPECT_EQ(OpenSeekable(fifo.c_str(), length), nullptr);
    int error = errno;
    EXPECT_FALSE(unblocker.Stop()) << "OpenSeekable waited for a writer";
    EXPECT_EQ(error, ESPIPE);
    EXPECT_EQ(OpenErrorReason(error), "not a seekable file");
    std::vector<unsigned char> bytes;
    Unblocker again(fifo);
    EXPECT_FALSE(ReadFileBytes(fifo.c_str(), bytes));
    EXPECT_FALSE(again.Stop()) << "ReadFileBytes waited for a writer";
  }
  {
    Unblocker unblocker(fifo);
    std::FILE* f = OpenForReading(fifo.c_str());
    EXPECT_FALSE(unblocker.Stop()) << "OpenForReading waited for a writer";
    ASSERT_NE(f, nullptr);
    // A writer that opens, then writes a moment later: a read that does not
    // wait for it (the open's O_NONBLOCK left set) gets nothing.
    std::atomic<bool> opened{false};
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      opened = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ssize_t wrote = write(fd, "abc", 3);
      static_cast<void>(wrote);
      close(fd);
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char got[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::fread(got, 1, 3, f), 3u);
    EXPECT_STREQ(got, "abc");
    writer.join();
    std::fclose(f);
  }
  fs::remove_all(dir);
}

// Every tool given a FIFO that no program writes into says at once that it
// is not a seekable file (d88cut with its fixed open error) and writes
// nothing.
TEST(FifoWithoutWriter, EveryToolRefusesItAtOnce) {
  const std::string cutError =
      "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
      "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";
  const std::string conv = "d88conv: f: cannot open: not a seekable file\n";
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {D88CUT_PATH, {"f"}, 1, cutError},
      {D88INFO_PATH, {"f"}, 1, "cannot open f: not a seekable file\n"},
      {D88INFO_PATH,
       {"--json", "f"},
       1,
       "cannot open f: not a seekable file\n"},
      {D88FS_PATH,
       {"list", "f"},
       2,
       "d88fs: f: cannot open: not a seekable file\n"},
      {D88FS_PATH,
       {"get", "f", "--all"},
       2,
       "d88fs: f: cannot open: not a seekable file\n"},
      {D88CONV_PATH, {"raw", "f", "out.2d"}, 2, conv},
      {D88CONV_PATH, {"d88", "f", "out.d88"}, 2, conv},
      {D88CONV_PATH, {"fix", "f", "out.d88"}, 2, conv},
      {D88CONV_PATH, {"hfe", "f", "out.hfe"}, 2, conv},
      {D88CONV_PATH, {"split", "f"}, 2, conv},
      {D88CONV_PATH, {"join", "out.d88", "f"}, 2, conv},
  };
  for (const Case& c : cases) {
    d88test::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "f").c_str(), 0600), 0);
    d88test::RunOptions options;
    options.timeoutSeconds = 10;
    d88test::ToolResult r = d88test::RunTool(c.tool, dir, c.args, options);
    std::string what = std::string(c.tool) + " " + c.args[0];
    EXPECT_EQ(r.signal, 0) << what << ": waited for a writer";
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.out, "") << what;
    // Only the FIFO is there: no output, no temporary file.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"f"}) << what;
  }
  // set edits the file the name resolves to, and names it so.
  d88test::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "f").c_str(), 0600), 0);
  d88test::RunOptions options;
  options.timeoutSeconds = 10;
  d88test::ToolResult r = d88test::RunTool(
      D88CONV_PATH, dir, {"set", "f", "--protect", "on"}, options);
  EXPECT_EQ(r.signal, 0) << "set waited for a writer";
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/f: cannot open: not a seekable file\n"),
            std::string::npos)
      << r.err;
}

// set writes a new file under the name it was given, so the image's other
// hard links keep the old bytes: it says so, and says nothing of a file
// with one name.
TEST(HardLinks, SetNamesTheNamesThatKeepTheOldBytes) {
  d88test::Disk disk = d88test::FullDisk();
  const d88test::Bytes before = disk.Build();
  struct Case {
    int links;
    std::string note;
  };
  const Case cases[] = {
      {1, ""},
      {2,
       "d88conv: a.d88: had 2 names (hard links): only this one holds the "
       "edit; the other keeps the old bytes\n"},
      {3,
       "d88conv: a.d88: had 3 names (hard links): only this one holds the "
       "edit; the others keep the old bytes\n"},
  };
  for (const Case& c : cases) {
    d88test::TempDir dir;
    ASSERT_TRUE(d88test::WriteBytes(dir / "a.d88", before));
    for (int i = 1; i < c.links; ++i) {
      ASSERT_EQ(link((dir / "a.d88").c_str(),
                     (dir / ("b" + std::to_string(i) + ".d88")).c_str()),
                0);
    }
    EXPECT_EQ(LinkCount((dir / "a.d88").c_str()),
              static_cast<unsigned long>(c.links));
    d88test::ToolResult r = d88test::RunTool(
        D88CONV_PATH, dir, {"set", "a.d88", "--protect", "on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "set a.d88 disk 0: write protection on\n");
    EXPECT_EQ(r.err, c.note);
    d88test::Bytes edited = d88test::ReadBytes(dir / "a.d88");
    ASSERT_EQ(edited.size(), before.size());
    EXPECT_EQ(edited[0x1A], 0x10);
    for (int i = 1; i < c.links; ++i) {
      EXPECT_EQ(d88test::ReadBytes(dir / ("b" + std::to_string(i) + ".d88")),
                before);
    }
  }
}
#endif

// The test's own process was started by ctest (or a shell), not Explorer.
TEST(StartedFromExplorer, NotForATestRun) {
  EXPECT_FALSE(StartedFromExplorer());
  EXPECT_FALSE(IsExplorer(ParentProcessName()));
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
// The child's half of the next test: writes the name of the process that
// started it into the file the variable names.
TEST(ParentProcessName, DISABLED_Child) {
  const char* out = std::getenv("D88CUT_PARENT_OUT");
  if (out == nullptr) GTEST_SKIP();
  std::ofstream(out, std::ios::binary) << ParentProcessName();
}

// A process this test starts sees this test's program as its parent. The
// child is a copy under another name, so that its own name cannot pass for
// its parent's.
TEST(ParentProcessName, IsTheProgramThatStartedIt) {
  fs::path dir = FreshFolder("d88_parent");
  fs::path out = dir / "parent.txt";
  ASSERT_TRUE(
      SetEnvironmentVariableW(L"D88CUT_PARENT_OUT", out.wstring().c_str()));
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_GT(length, 0u);
  fs::path copy = dir / "d88_child.exe";
  fs::copy_file(std::wstring(self, length), copy);
  std::wstring command = L"\"" + copy.wstring() +
                         L"\" --gtest_filter=ParentProcessName.DISABLED_Child"
                         L" --gtest_also_run_disabled_tests";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &child));
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  SetEnvironmentVariableW(L"D88CUT_PARENT_OUT", nullptr);
  std::string name = fs::path(std::wstring(self, length)).filename().string();
  EXPECT_EQ(Contents(out), name);
  fs::remove_all(dir);
}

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
