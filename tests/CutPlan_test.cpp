// The cutter in-process: which bytes of a run CutFile writes, and what the
// plan lists.
#include "tool/CutPlan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/D88Builder.h"
#include "tests/TempImage.h"
#include "tests/ToolRun.h"

namespace {

using d88test::Bytes;
using d88test::StandardRun;

struct Cutter {
  explicit Cutter(const Bytes& bytes) : image(bytes) {
    EXPECT_TRUE(reader.Open(image.path()));
    EXPECT_TRUE(reader.SelectDisk(0));
    reader.SetSectorRange(1, 16);
  }
  // Cuts into a file of the temporary folder and returns its bytes (empty
  // when none was written).
  Bytes Cut(int track, int r, int skip, int length, CutResult want) {
    std::string path = dir / "OUT";
    std::remove(path.c_str());
    EXPECT_EQ(CutFile(reader, path.c_str(), track, track >> 1, track & 1, r, 1,
                      skip, length),
              want);
    return d88test::ReadBytes(path);
  }
  d88test::TempImage image;
  D88File reader;
  d88test::TempDir dir;
};

TEST(CutFile, WritesTheWindowAfterTheSkippedBytes) {
  Cutter c(d88test::PlanDisk().Build());
  Bytes run = StandardRun(8, 1, 20);  // sector 1 of track 8 on, over track 9
  Bytes got = c.Cut(8, 1, 300, 4000, CutResult::kWritten);
  EXPECT_TRUE(got == Bytes(run.begin() + 300, run.begin() + 4300));
  // A window past what the run delivers is zeros there.
  Bytes tail = c.Cut(13, 15, 256, 512, CutResult::kWritten);
  Bytes want = StandardRun(13, 16, 1);
  want.resize(512, 0);
  EXPECT_TRUE(tail == want);
}

TEST(CutFile, ReadsNothingOutsideTheBuffer) {
  Cutter c(d88test::PlanDisk().Build());
  for (auto [skip, length] : {std::pair{-1, 256}, std::pair{0, -1},
                              std::pair{kCutBufferSize - 255, 256},
                              std::pair{0, kCutBufferSize + 1}}) {
    EXPECT_TRUE(c.Cut(8, 1, skip, length, CutResult::kNothingRead).empty())
        << skip << " " << length;
  }
  // The whole buffer is a window the cutter takes.
  EXPECT_EQ(c.Cut(8, 1, 0, kCutBufferSize, CutResult::kWritten).size(),
            static_cast<std::size_t>(kCutBufferSize));
}

TEST(ListPlan, NamesTheNineFilesInCuttingOrder) {
  PlanFile files[kPlanFileCount];
  ASSERT_EQ(ListPlan(files), kPlanFileCount);
  EXPECT_STREQ(files[0].name, "PROG");
  EXPECT_EQ(files[0].track, 8);
  EXPECT_EQ((std::vector<int>{files[0].c, files[0].h, files[0].r, files[0].n}),
            (std::vector<int>{4, 0, 1, 1}));
  EXPECT_EQ(files[0].length, 24576);
  for (int i = 1; i < kPlanFileCount; ++i) {
    EXPECT_EQ(files[i].name, "MUS0" + std::to_string(i - 1));
    EXPECT_EQ(files[i].track, MusicCuts[i - 1].track);
    EXPECT_EQ(files[i].c, MusicCuts[i - 1].track / 2);
    EXPECT_EQ(files[i].h, MusicCuts[i - 1].track % 2);
    EXPECT_EQ(files[i].r, MusicCuts[i - 1].sector);
    EXPECT_EQ(files[i].n, 1);
    EXPECT_EQ(files[i].length, MusicCuts[i - 1].length);
  }
}

}  // namespace
