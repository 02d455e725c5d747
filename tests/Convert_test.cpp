// d88conv's conversions in-process: what a refusal says as a code and its
// numbers, for the page that words it.
#include "conv/Convert.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "image/DiskModel.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"

namespace {

using d88test::Disk;

struct Case {
  const char* label;
  void (*change)(Disk&);
  const char* code;
  std::map<std::string, long long> values;
};

TEST(PlanRaw, RefusesWithACodeAndItsNumbers) {
  const Case cases[] = {
      {"NoSector", [](Disk& d) { d.tracks.clear(); }, "noSector", {}},
      {"ForeignId",
       [](Disk& d) { d.At(9, 4).c = 30; },
       "foreignId",
       {{"track", 9},
        {"c", 4},
        {"h", 1},
        {"sc", 30},
        {"sh", 1},
        {"sr", 4},
        {"sn", 1}}},
      {"OtherSize",
       [](Disk& d) { d.At(6, 2).n = 2; },
       "otherSize",
       {{"track", 6},
        {"c", 3},
        {"h", 0},
        {"bytes", 512},
        {"n", 2},
        {"size", 256}}},
      {"OutsideRun",
       [](Disk& d) { d.At(7, 16).r = 17; },
       "outsideRun",
       {{"track", 7},
        {"c", 3},
        {"h", 1},
        {"r", 17},
        {"first", 1},
        {"last", 16}}},
      {"TooMany",
       [](Disk& d) {
         d.tracks[5].push_back(d88test::Sector{2, 1, 3, 1, {}});
       },
       "tooMany",
       {{"track", 5}, {"c", 2}, {"h", 1}, {"found", 17}, {"sectors", 16}}},
      // Sector numbers 0 to 254 on two tracks, 1 to 255 on two more: a run
      // of 256, one more than a track holds.
      {"RunTooLong",
       [](Disk& d) {
         d.tracks.clear();
         for (int t = 0; t < 4; ++t) {
           std::vector<d88test::Sector>& sectors = d.tracks[t];
           for (int r = t % 2; r < 255 + t % 2; ++r) {
             sectors.push_back(d88test::Sector{t / 2, t % 2, r, 0,
                                               d88test::SectorData(t, r, 128)});
           }
         }
       },
       "runTooLong",
       {{"sectors", 256}, {"most", 255}}},
  };
  for (const Case& c : cases) {
    Disk d = d88test::FullDisk();
    c.change(d);
    DiskModel disk = d88test::ModelOf(d.Build());
    RawPlan plan;
    std::string why;
    EXPECT_FALSE(PlanRaw(disk, 0xE5, plan, why)) << c.label;
    EXPECT_FALSE(why.empty()) << c.label;
    EXPECT_EQ(std::string(plan.refusal.code), c.code) << c.label;
    std::map<std::string, long long> got;
    for (const auto& [name, value] : plan.refusal.values) got[name] = value;
    EXPECT_EQ(got, c.values) << c.label;
  }
}

// split's and join's refusals as codes.
TEST(ListDisks, RefusesWithACode) {
  d88test::Bytes disk = d88test::FullDisk().Build();
  d88test::Bytes cut(disk.begin(), disk.end() - 1);
  d88test::Bytes many;
  d88test::Disk one;
  one.AddTrack(0);
  for (int i = 0; i < 65; ++i) {
    d88test::Bytes b = one.Build();
    many.insert(many.end(), b.begin(), b.end());
  }
  const struct {
    d88test::Bytes bytes;
    const char* code;
  } cases[] = {{d88test::Bytes(100, 0), "noDisk"},
               {cut, "notWhole"},
               {many, "tooManyDisks"}};
  for (const auto& c : cases) {
    d88test::TempImage image(c.bytes);
    D88File reader;
    ASSERT_TRUE(reader.Open(image.path()));
    std::vector<DiskSpan> disks;
    std::int64_t trailing = 0;
    std::string why;
    Refusal refusal;
    EXPECT_FALSE(ListDisks(reader, static_cast<std::int64_t>(c.bytes.size()),
                           disks, trailing, why, &refusal));
    EXPECT_EQ(std::string(refusal.code), c.code);
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
