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

using d88test::Bytes;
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
    // A stray sector number on one track does not move the run.
    {"StraySectorNumber",
     [] {
       Disk d = d88test::FullDisk();
       d.At(5, 16).r = 0;
       return d;
     },
     SideLayout::kDoubleSided, 80, 40, 2, 16, 1, 1},
    // Nor do most tracks lacking their last sector, nor a few with more.
    {"MostTracksShort",
     [] {
       Disk d = d88test::FullDisk();
       for (int t = 0; t < 50; ++t) d.tracks[t].pop_back();
       for (int t = 60; t < 70; ++t) {
         d.tracks[t].push_back(d88test::Sector{t / 2, t % 2, 17, 1, {}});
       }
       return d;
     },
     SideLayout::kDoubleSided, 80, 40, 2, 16, 1, 1},
    // A number more than a quarter of the tracks hold is in the run; one a
    // quarter hold is not.
    {"QuarterOfTheTracks",
     [] {
       Disk d = d88test::FullDisk();
       for (int t = 0; t < 21; ++t) {
         d.tracks[t].push_back(d88test::Sector{t / 2, t % 2, 17, 1, {}});
       }
       for (int t = 21; t < 41; ++t) {
         d.tracks[t].push_back(d88test::Sector{t / 2, t % 2, 0, 1, {}});
       }
       return d;
     },
     SideLayout::kDoubleSided, 80, 40, 2, 17, 1, 1},
    // A few tracks of another layout's IDs are outvoted.
    {"MinorityOfHeadZeroIds",
     [] {
       Disk d = d88test::FullDisk();
       for (int t = 1; t < 20; t += 2) {
         for (d88test::Sector& s : d.tracks[t]) s.h = 0;
       }
       return d;
     },
     SideLayout::kDoubleSided, 80, 40, 2, 16, 1, 1},
    // As many sectors of two sizes: the larger size code.
    {"TiedSizeCodes",
     [] {
       Disk d;
       d.AddTrack(0, 0, 0, 8, 1).AddTrack(1, 0, 1, 8, 2);
       return d;
     },
     SideLayout::kDoubleSided, 2, 1, 2, 8, 2, 1},
    // Entries that share an offset are one track.
    {"SharedOffsets",
     [] {
       Disk d;
       d.AddTrack(0);
       return d;
     },
     SideLayout::kDoubleSided, 1, 1, 1, 16, 1, 1},
    {"Empty", [] { return Disk(); }, SideLayout::kDoubleSided, 0, 0, 0, 0, -1,
     0},
};

class InferGeometryOf : public testing::TestWithParam<GeometryCase> {};

TEST_P(InferGeometryOf, ReadsTheLayoutFromTheIds) {
  const GeometryCase& c = GetParam();
  Bytes bytes = c.make().Build();
  // The shared-offsets case: entries 2 and 4 point at track 0's sectors.
  if (std::string(c.label) == "SharedOffsets") {
    d88test::PutU32(bytes, d88::TrackEntry(2), 688);
    d88test::PutU32(bytes, d88::TrackEntry(4), 688);
  }
  Geometry g = InferGeometry(d88test::ModelOf(bytes));
  EXPECT_EQ(LayoutName(g.layout), std::string(LayoutName(c.layout)));
  EXPECT_EQ(g.tracks, c.tracks);
  EXPECT_EQ(g.cylinders, c.cylinders);
  EXPECT_EQ(g.heads, c.heads);
  EXPECT_EQ(g.sectorsPerTrack, c.sectorsPerTrack);
  EXPECT_EQ(g.sizeCode, c.sizeCode);
  EXPECT_EQ(g.firstSector, c.firstSector);
}

// The entries the file lost at its end still count as the disk's cylinders
// and heads, though they hold no sector that was read.
TEST(InferGeometry, CountsTracksTheFileLost) {
  Bytes b = d88test::FullDisk().Build();
  b.resize(688 + 9 * 4352 + 100);  // inside track 9
  DiskModel disk = d88test::ModelOf(b);
  Geometry all = InferGeometry(disk);
  EXPECT_EQ(all.cylinders, 40);
  EXPECT_EQ(all.heads, 2);
  EXPECT_EQ(all.tracks, 10);
  // Without the file's length the lost entries are not known as lost.
  disk.fileLength = -1;
  EXPECT_EQ(InferGeometry(disk).cylinders, 5);
  // A file that ends just where its last track begins has lost that track.
  Bytes single = SingleSided(40, 0x30).Build();
  single.resize(688 + 39 * 4352);
  Geometry exact = InferGeometry(d88test::ModelOf(single));
  EXPECT_EQ(exact.cylinders, 40);
  EXPECT_EQ(exact.tracks, 39);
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
