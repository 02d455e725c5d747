// What the page shows of a file and of a sector, in-process: fs/Cat's JSON
// as d88fs cat --json writes it, with the hex dump's lines added only where
// the page asks (web/bindings.cpp's d88_cat), and d88info --sector's JSON
// with each sector's dump lines added only where the page asks
// (d88_sector). The page's tests compare both with the tools' output.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fs/Cat.h"
#include "fs/FileSystem.h"
#include "fs/Text.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "info/Sector.h"

namespace {

const std::string kImage =
    std::string(D88CUT_SOURCE_DIR) + "/tests/images/HuBASIC_Format_2D.d88";

struct Opened {
  D88File reader;
  DiskModel model;
  std::unique_ptr<fs::Sectors> sectors;
  std::unique_ptr<fs::FileSystem> fileSystem;

  bool Open() {
    if (!reader.Open(kImage.c_str())) return false;
    std::int64_t length = reader.FileLength();
    model = ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
    sectors = std::make_unique<fs::Sectors>(reader, model);
    std::string why;
    std::vector<fs::Problem> problems;
    fileSystem = fs::Open(*sectors, "", why, problems);
    return fileSystem != nullptr;
  }
};

// The hex lines of bytes, as d88fs cat --hex prints them.
std::vector<std::string> HexLines(const fs::Bytes& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    std::size_t count = std::min<std::size_t>(16, bytes.size() - at);
    lines.push_back(fs::HexLine(static_cast<long long>(at), bytes.data() + at,
                                static_cast<int>(count), fs::Code::kCp932));
  }
  return lines;
}

TEST(PageView, CatShowsEachModeAndAddsTheDumpOnlyWhenAsked) {
  Opened d;
  ASSERT_TRUE(d.Open());
  // As found: the program as its listing, no dump.
  fs::CatResult listing =
      fs::Cat(*d.fileSystem, false, "StopTheClock.Bas", fs::CatMode::kAuto);
  ASSERT_TRUE(listing.found);
  EXPECT_EQ(fs::CatStatus(listing), 0);
  nlohmann::json j =
      nlohmann::json::parse(fs::CatJson("x.d88", 0, "hubasic", listing, true));
  EXPECT_EQ(j["shownAs"], "basic");
  EXPECT_EQ(j["dialect"], "hubasic");
  EXPECT_EQ(j["lines"][0], "100 '**************************************");
  EXPECT_TRUE(j["dump"].is_null());
  EXPECT_TRUE(j["bytes"].is_null());
  // As a hex dump: the lines of d88fs cat --hex, the bytes as digits; the
  // tool's JSON (without the dump) is the page's less its "dump".
  fs::CatResult hex =
      fs::Cat(*d.fileSystem, false, "StopTheClock.Bas", fs::CatMode::kHex);
  EXPECT_EQ(fs::CatStatus(hex), 0);
  EXPECT_EQ(hex.lines, HexLines(hex.bytes));
  EXPECT_EQ(hex.bytes.size(), 1346u);
  nlohmann::json page =
      nlohmann::json::parse(fs::CatJson("x.d88", 0, "hubasic", hex, true));
  nlohmann::json tool =
      nlohmann::json::parse(fs::CatJson("x.d88", 0, "hubasic", hex));
  EXPECT_EQ(page["dump"], nlohmann::json(hex.lines));
  EXPECT_FALSE(tool.contains("dump"));
  page.erase("dump");
  EXPECT_EQ(page, tool);
  EXPECT_EQ(tool["bytes"], fs::HexDigits(hex.bytes.data(), hex.bytes.size()));
  EXPECT_TRUE(tool["lines"].is_null());
  // As text, whatever its type: decoded, not refused as not text.
  fs::CatResult text =
      fs::Cat(*d.fileSystem, false, "StopTheClock.Bas", fs::CatMode::kText);
  EXPECT_STREQ(text.shownAs, "text");
  EXPECT_EQ(fs::CatStatus(text), 0);
  EXPECT_EQ(text.lines, fs::DecodeText(text.bytes.data(), text.bytes.size(),
                                       fs::Code::kCp932)
                            .lines);
  // A dialect named: listed in it, its name in the JSON.
  fs::CatResult forced = fs::Cat(*d.fileSystem, false, "StopTheClock.Bas",
                                 fs::CatMode::kBasic, basic::Dialect::kN88);
  EXPECT_EQ(nlohmann::json::parse(
                fs::CatJson("x.d88", 0, "hubasic", forced))["dialect"],
            "n88");
  // No file of the name: nothing found, status 2.
  fs::CatResult none =
      fs::Cat(*d.fileSystem, false, "NoSuch.Bas", fs::CatMode::kAuto);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(fs::CatStatus(none), 2);
}

// d88info --sector's JSON of one sector, with or without its dump lines.
nlohmann::json SectorJson(int c, int h, int r, bool dump, int& status) {
  D88File reader;
  EXPECT_TRUE(reader.Open(kImage.c_str()));
  SectorQuery q;
  q.c = c;
  q.h = h;
  q.r = r;
  q.json = true;
  q.dump = dump;
  std::string out, problems;
  status = ShowSector(
      reader, kImage, q, [&out](const std::string& s) { out += s; },
      [&problems](const std::string& s) { problems += s; });
  return out.empty() ? nlohmann::json() : nlohmann::json::parse(out);
}

TEST(PageView, SectorDumpLinesOnlyWhenAsked) {
  int status = -1;
  nlohmann::json page = SectorJson(0, 0, 15, true, status);
  EXPECT_EQ(status, 0);
  nlohmann::json tool = SectorJson(0, 0, 15, false, status);
  ASSERT_EQ(page["sectors"].size(), 1u);
  const nlohmann::json& s = page["sectors"][0];
  EXPECT_EQ(s["uses"], nlohmann::json::parse(R"([{"use":"fat","path":null}])"));
  // The dump's lines are the sector's bytes, 16 a line, as d88info prints
  // them.
  std::string digits = s["bytes"];
  fs::Bytes bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(
        std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(s["dump"], nlohmann::json(HexLines(bytes)));
  EXPECT_FALSE(tool["sectors"][0].contains("dump"));
  page["sectors"][0].erase("dump");
  EXPECT_EQ(page, tool);
  // A file's sector names the file.
  nlohmann::json file = SectorJson(1, 0, 1, true, status);
  EXPECT_EQ(file["sectors"][0]["uses"][0]["path"], "StopTheClock.Bas");
  // No sector of the ID: no sectors, status 2.
  nlohmann::json none = SectorJson(0, 0, 30, true, status);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(none["sectors"].empty());
}

}  // namespace
