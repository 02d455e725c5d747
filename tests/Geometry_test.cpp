// The layout and counts that InferGeometry reads off a disk's sector IDs.
#include "image/Geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "image/Format.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"

namespace {

// Notes are built with Format; a long one comes out whole.
TEST(Format, GivesTheWholeText) {
  EXPECT_EQ(Format("track %d (C%d H%d)", 3, 1, 1), "track 3 (C1 H1)");
  std::string longer(700, 'x');
  EXPECT_EQ(Format("%s: %d", longer.c_str(), 42), longer + ": 42");
  EXPECT_EQ(Format("%s", ""), "");
}

using d88test::Disk;

struct GeometryCase {
  const char* label;
  Disk (*make)();
  SideLayout layout;
  int tracks, cylinders, heads, sectorsPerTrack, sizeCode, firstSector;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.label; }

// Cylinders 0 ... count - 1 on entries 0 ... count - 1, head 0.
Disk SingleSided(int count, std::uint8_t media) {
  Disk d;
  d.mediaType = media;
  for (int t = 0; t < count; ++t) d.AddTrack(t, t, 0, 16, 1);
  return d;
}

const GeometryCase kCases[] = {
    {"DoubleSided", d88test::FullDisk, SideLayout::kDoubleSided, 80, 40, 2, 16,
     1, 1},
    {"SingleSided1D", [] { return SingleSided(40, 0x30); },
     SideLayout::kSingleSided, 40, 40, 1, 16, 1, 1},
    // Labelled 2D, but every ID says cylinder t on head 0.
    {"SingleSidedUnder2D", [] { return SingleSided(35, 0x00); },
     SideLayout::kSingleSided, 35, 35, 1, 16, 1, 1},
    // MZ-style: head-1 tracks whose IDs carry H = 0; FM, 128-byte sectors.
    {"HeadZeroIds",
     [] {
       Disk d;
       for (int t = 0; t < 70; ++t) d.AddTrack(t, t / 2, 0, 16, 0);
       return d;
     },
     SideLayout::kHeadZeroIds, 70, 35, 2, 16, 0, 1},
    // Only track 0: the IDs fit every layout, and the media type decides.
    {"TrackZeroOn1D", [] { return SingleSided(1, 0x30); },
     SideLayout::kSingleSided, 1, 1, 1, 16, 1, 1},
    {"TrackZeroOn2D", [] { return SingleSided(1, 0x00); },
     SideLayout::kDoubleSided, 1, 1, 1, 16, 1, 1},
    // Head 1 absent on a double-sided numbering.
    {"EvenEntriesOnly",
     [] {
       Disk d;
       for (int t = 0; t < 80; t += 2) d.AddTrack(t, t / 2, 0, 9, 2);
       return d;
     },
     SideLayout::kDoubleSided, 40, 40, 1, 9, 2, 1},
    // The count most tracks have wins; sectors numbered from 0.
    {"MostTracksDecide",
     [] {
       Disk d = d88test::FullDisk();
       d.AddTrack(0, 0, 0, 26, 0);
       for (int t = 1; t < 80; ++t) {
         for (d88test::Sector& s : d.tracks[t]) s.r -= 1;
       }
       return d;
     },
     SideLayout::kDoubleSided, 80, 40, 2, 16, 1, 0},
    {"Empty", [] { return Disk(); }, SideLayout::kDoubleSided, 0, 0, 0, 0, -1,
     0},
};

class InferGeometryOf : public testing::TestWithParam<GeometryCase> {};

TEST_P(InferGeometryOf, ReadsTheLayoutFromTheIds) {
  const GeometryCase& c = GetParam();
  d88test::TempImage image(c.make().Build());
  D88File reader;
  ASSERT_TRUE(reader.Open(image.path()));
  ASSERT_TRUE(reader.SelectDisk(0));
  Geometry g = InferGeometry(reader);
  EXPECT_EQ(LayoutName(g.layout), std::string(LayoutName(c.layout)));
  EXPECT_EQ(g.tracks, c.tracks);
  EXPECT_EQ(g.cylinders, c.cylinders);
  EXPECT_EQ(g.heads, c.heads);
  EXPECT_EQ(g.sectorsPerTrack, c.sectorsPerTrack);
  EXPECT_EQ(g.sizeCode, c.sizeCode);
  EXPECT_EQ(g.firstSector, c.firstSector);
}

INSTANTIATE_TEST_SUITE_P(Disks, InferGeometryOf, testing::ValuesIn(kCases),
                         [](const auto& p) { return p.param.label; });

TEST(PlaceOf, MapsEntriesByLayoutAndBack) {
  struct {
    SideLayout layout;
    int track, cylinder, head, idCylinder, idHead;
  } cases[] = {
      {SideLayout::kDoubleSided, 53, 26, 1, 26, 1},
      {SideLayout::kHeadZeroIds, 53, 26, 1, 26, 0},
      {SideLayout::kSingleSided, 53, 53, 0, 53, 0},
  };
  for (const auto& c : cases) {
    TrackPlace p = PlaceOf(c.layout, c.track);
    EXPECT_EQ((std::vector<int>{p.cylinder, p.head, p.idCylinder, p.idHead}),
              (std::vector<int>{c.cylinder, c.head, c.idCylinder, c.idHead}))
        << LayoutName(c.layout);
    // And back: the entry that holds that cylinder and head.
    EXPECT_EQ(TrackAt(c.layout, p.cylinder, p.head), c.track)
        << LayoutName(c.layout);
  }
}

}  // namespace
