// The page's extraction of a disk's files (web/DiskFiles), in-process: the
// names the page zips the files under stay below the zip's top whatever
// the disk's directory holds, they are d88fs get's names, and a link at a
// folder's place is never followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/D88Builder.h"
#include "tests/HuBasicDisk.h"
#include "tests/ToolRun.h"
#include "web/DiskFiles.h"

namespace {

using d88test::Bytes;
using d88test::ReadBytes;
using d88test::TempDir;

// A disk whose names would escape or mean a device if taken as they are.
d88test::HuBasicDisk HostileDisk() {
  d88test::HuBasicDisk x;
  x.File(0, 0, "..", "", 2, 0x10);
  x.File(0, 1, "CON", "TXT", 3, 0x11);
  x.File(0, 2, "A/B", "", 5, 0x12);
  x.File(0, 3, "A_B", "", 6, 0x13);
  x.Folder(0, 4, "..", 4);
  x.File(4, 0, "X", "BIN", 7, 0x14);
  x.File(4, 1, "\x01..", "", 8, 0x15);
  x.File(0, 5, "CONIN$", "", 9, 0x16);
  x.File(0, 6, "END.", "", 10, 0x17);
  x.File(0, 7, "C:", "", 11, 0x18);
  return x;
}

TEST(PageFiles, ZipNamesStayBelowTheirTop) {
  TempDir dir;
  ASSERT_TRUE(d88test::WriteBytes(dir / "h.d88", HostileDisk().disk.Build()));
  ASSERT_EQ(mkdir((dir / "files").c_str(), 0777), 0);
  nlohmann::json result = nlohmann::json::parse(
      DiskFilesJson((dir / "h.d88").c_str(), 0, (dir / "files").c_str()));
  EXPECT_EQ(result["status"], 0) << result.dump();
  EXPECT_EQ(result["fileSystem"], "hubasic");
  const std::set<std::string> expected = {
      "_x2E_x2E",          "_CON.TXT", "A_B",  "A_B~2", "_x2E_x2E~2/X.BIN",
      "_x2E_x2E~2/_x01__", "_CONIN$",  "END_", "C_"};
  std::set<std::string> hosts;
  ASSERT_TRUE(result["files"].is_array());
  for (const auto& f : result["files"]) {
    std::string host = f["host"];
    hosts.insert(host);
    EXPECT_NE(host.front(), '/') << host;
    for (std::size_t at = 0; at <= host.size();) {
      std::size_t slash = std::min(host.find('/', at), host.size());
      std::string name = host.substr(at, slash - at);
      EXPECT_TRUE(name != "" && name != "." && name != "..") << host;
      at = slash + 1;
    }
    EXPECT_EQ(host.find_first_of("\\:"), std::string::npos) << host;
    // Each written where its name says, with its bytes.
    Bytes bytes = ReadBytes(dir / ("files/" + host));
    EXPECT_EQ(bytes.size(), 10u) << host;
    EXPECT_EQ(f["bytes"], 10);
  }
  EXPECT_EQ(hosts, expected);
  // Nothing beside the folder and the image.
  std::set<std::string> top;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    top.insert(e.path().filename().string());
  }
  EXPECT_EQ(top, (std::set<std::string>{"files", "h.d88"}));
}

TEST(PageFiles, ALinkAtAFoldersPlaceIsNotFollowed) {
  TempDir dir;
  d88test::HuBasicDisk x;
  x.Folder(0, 0, "DATA", 4);
  x.File(4, 0, "F", "BIN", 5, 0x22);
  ASSERT_TRUE(d88test::WriteBytes(dir / "h.d88", x.disk.Build()));
  ASSERT_EQ(mkdir((dir / "files").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir / "outside").c_str(), 0777), 0);
  ASSERT_EQ(symlink("../outside", (dir / "files/DATA").c_str()), 0);
  nlohmann::json result = nlohmann::json::parse(
      DiskFilesJson((dir / "h.d88").c_str(), 0, (dir / "files").c_str()));
  EXPECT_EQ(result["status"], 3) << result.dump();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
  // An image that cannot be read, a disk with no file system: status 2.
  for (const char* image : {"missing.d88", "blank.d88"}) {
    ASSERT_TRUE(d88test::WriteBytes(dir / "blank.d88",
                                    d88test::Disk().AddTracks(0, 79).Build()));
    nlohmann::json refused = nlohmann::json::parse(
        DiskFilesJson((dir / image).c_str(), 0, (dir / "files").c_str()));
    EXPECT_EQ(refused["status"], 2) << image;
    EXPECT_TRUE(refused["why"].is_string()) << image;
  }
}

// A folder that comes back to one the walk has read leaves the rest of the
// disk unread: the page's extraction says so by its status, as d88fs get
// --all does, and still gives the files it read.
TEST(PageFiles, AFolderLoopIsNotASoundExtraction) {
  TempDir dir;
  d88test::HuBasicDisk x;
  x.Folder(0, 0, "DATA", 4);
  x.File(4, 0, "F", "BIN", 5, 0x22);
  x.Entry(4, 1, 0x80, "BACK", "   ", 0, 4);
  ASSERT_TRUE(d88test::WriteBytes(dir / "h.d88", x.disk.Build()));
  ASSERT_EQ(mkdir((dir / "files").c_str(), 0777), 0);
  nlohmann::json result = nlohmann::json::parse(
      DiskFilesJson((dir / "h.d88").c_str(), 0, (dir / "files").c_str()));
  EXPECT_EQ(result["status"], 2) << result.dump();
  bool named = false;
  for (const auto& p : result["problems"]) named |= p["code"] == "folderLoop";
  EXPECT_TRUE(named) << result.dump();
  EXPECT_EQ(ReadBytes(dir / "files/DATA/F.BIN").size(), 10u);
}

// A file downloaded alone: d88fs get's name for it asked alone (A_B, not
// the A_B~2 of the zip, where "A/B" took A_B first), its bytes those of the
// zip's file, nothing else written; a folder or an index past the listing
// is refused.
TEST(PageFiles, OneFileAloneAsD88fsGetsIt) {
  TempDir dir;
  ASSERT_TRUE(d88test::WriteBytes(dir / "h.d88", HostileDisk().disk.Build()));
  ASSERT_EQ(mkdir((dir / "all").c_str(), 0777), 0);
  nlohmann::json all = nlohmann::json::parse(
      DiskFilesJson((dir / "h.d88").c_str(), 0, (dir / "all").c_str()));
  std::map<std::string, std::string> zipped;
  for (const auto& f : all["files"]) zipped[f["path"]] = f["host"];
  const std::map<std::string, std::string> alone = {
      {"..", "_x2E_x2E"},    {"CON.TXT", "_CON.TXT"},
      {"A/B", "A_B"},        {"A_B", "A_B"},
      {"../X.BIN", "X.BIN"}, {"CONIN$", "_CONIN$"},
      {"END.", "END_"},      {"C:", "C_"}};
  std::set<std::string> seen;
  int refused = 0;
  for (int index = -1; index <= 12; ++index) {
    std::filesystem::path one = dir / ("one" + std::to_string(index));
    ASSERT_EQ(mkdir(one.c_str(), 0777), 0);
    nlohmann::json r = nlohmann::json::parse(
        DiskFileJson((dir / "h.d88").c_str(), 0, index, one.c_str()));
    if (r["status"] != 0) {
      EXPECT_EQ(r["status"], 2) << index;
      EXPECT_TRUE(std::filesystem::is_empty(one)) << index;
      ++refused;
      continue;
    }
    std::string path = r["path"];
    std::string name = r["name"];
    seen.insert(path);
    if (alone.count(path) != 0) {
      EXPECT_EQ(name, alone.at(path)) << path;
    }
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(one)) {
      written.insert(e.path().filename().string());
    }
    EXPECT_EQ(written, std::set<std::string>{name}) << path;
    EXPECT_EQ(ReadBytes(one / name), ReadBytes(dir / ("all/" + zipped[path])))
        << path;
    EXPECT_EQ(r["bytes"], 10);
    EXPECT_EQ(r["sound"], true);
  }
  // Index -1, the folder, and those past the eleven entries.
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(seen.size(), 9u);
}

}  // namespace
