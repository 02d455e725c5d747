// d88conv's conversions in-process: what a refusal says as a code and its
// numbers, for the page that words it.
#include "conv/Convert.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// An image in a file of its own, open, and its first disk read into the
// model, as d88conv reads it.
struct Opened {
  explicit Opened(const d88test::Bytes& bytes, int index = 0) : image(bytes) {
    EXPECT_TRUE(reader.Open(image.path()));
    std::int64_t length = static_cast<std::int64_t>(bytes.size());
    model =
        ReadDiskModel(reader, ListDiskExtents(reader, length), index, length);
  }
  d88test::TempImage image;
  D88File reader;
  DiskModel model;
};

// The flat image of bytes' disk index, or empty when PlanRaw refuses it.
d88test::Bytes RawOf(const d88test::Bytes& bytes, RawPlan& plan,
                     std::string& why, int index = 0) {
  Opened disk(bytes, index);
  d88test::Bytes raw;
  if (!PlanRaw(disk.reader, disk.model, 0xE5, plan, why)) return raw;
  EXPECT_TRUE(WriteRaw(disk.reader, plan,
                       [&raw](const unsigned char* data, std::size_t size) {
                         raw.insert(raw.end(), data, data + size);
                         return true;
                       }));
  return raw;
}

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
    Opened disk(d.Build());
    RawPlan plan;
    std::string why;
    EXPECT_FALSE(PlanRaw(disk.reader, disk.model, 0xE5, plan, why)) << c.label;
    EXPECT_FALSE(why.empty()) << c.label;
    EXPECT_EQ(std::string(plan.refusal.code), c.code) << c.label;
    std::map<std::string, long long> got;
    for (const auto& [name, value] : plan.refusal.values) got[name] = value;
    EXPECT_EQ(got, c.values) << c.label;
  }
}

// Copies of one sector ID on a track: copies alike in marks and data are
// one sector, named once; a copy that differs in any of them is a sector
// more, so that a track with one more than the run is refused, while on a
// track within the run the first stands (as d88cut reads it), named.
TEST(PlanRaw, CopiesOfAnIdAreOneSectorOnlyWhenAlike) {
  using d88test::Sector;
  using d88test::SectorData;
  auto copyOf = [](Disk& d, int t, int r) {
    Sector s = d.At(t, r);
    d.tracks[t].push_back(s);
    return &d.tracks[t].back();
  };
  const struct {
    const char* label;
    void (*change)(Disk&);
    bool converts;
    int copies;  // of track 5's R3
    bool differ;
  } cases[] = {
      {"ExactCopyAtTheEnd", [](Disk&) {}, true, 2, false},
      {"TwoExactCopies",
       [](Disk& d) {
         Sector s = d.At(5, 3);
         d.tracks[5].insert(d.tracks[5].begin() + 5, s);
       },
       true, 3, false},
      {"DataDiffersInTheLastByte",
       [](Disk& d) { d.tracks[5].back().data.back() ^= 1; }, false, 0, false},
      {"DataDiffersInTheFirstByte",
       [](Disk& d) { d.tracks[5].back().data.front() ^= 0x80; }, false, 0,
       false},
      {"DeletedMark", [](Disk& d) { d.tracks[5].back().deleted = 0x10; }, false,
       0, false},
      {"Status", [](Disk& d) { d.tracks[5].back().status = 0xB0; }, false, 0,
       false},
      {"Density", [](Disk& d) { d.tracks[5].back().density = 0x40; }, false, 0,
       false},
      {"ShorterData", [](Disk& d) { d.tracks[5].back().data.pop_back(); },
       false, 0, false},
      // Sixteen headers, R4 relabelled R3: the first R3 stands, R4 missing.
      {"WithinTheRun",
       [](Disk& d) {
         d.tracks[5].pop_back();
         d.At(5, 4).r = 3;
       },
       true, 2, true},
  };
  Disk clean = d88test::FullDisk();
  RawPlan cleanPlan;
  std::string why;
  d88test::Bytes cleanRaw = RawOf(clean.Build(), cleanPlan, why);
  ASSERT_EQ(cleanRaw.size(), 327680u);
  for (const auto& c : cases) {
    Disk d = clean;
    copyOf(d, 5, 3);
    c.change(d);
    RawPlan plan;
    why.clear();
    d88test::Bytes raw = RawOf(d.Build(), plan, why);
    if (!c.converts) {
      EXPECT_TRUE(raw.empty()) << c.label;
      EXPECT_STREQ(plan.refusal.code, "tooMany") << c.label;
      EXPECT_NE(why.find("holds 17 sectors; the disk's tracks hold 16 (R3 is "
                         "there more than once, the copies differ)"),
                std::string::npos)
          << c.label << ": " << why;
      continue;
    }
    ASSERT_EQ(raw.size(), cleanRaw.size()) << c.label << ": " << why;
    const SectorNote* copies = nullptr;
    for (const SectorNote& n : plan.notes) {
      if (n.track == 5 && n.sector == 3) copies = &n;
    }
    ASSERT_NE(copies, nullptr) << c.label;
    EXPECT_EQ(copies->copies, c.copies) << c.label;
    EXPECT_EQ(copies->copiesDiffer, c.differ) << c.label;
    EXPECT_FALSE(copies->missing) << c.label;
    if (!c.differ) {
      EXPECT_EQ(plan.notes.size(), 1u) << c.label;
      EXPECT_TRUE(raw == cleanRaw) << c.label;
      EXPECT_EQ(NoteText(*copies),
                "track 5 (C2 H1) R3: " + std::to_string(c.copies) +
                    " copies alike in marks and data, taken once")
          << c.label;
    } else {
      ASSERT_EQ(plan.notes.size(), 2u) << c.label;
      EXPECT_EQ(NoteText(plan.notes[0]),
                "track 5 (C2 H1) R3: 2 copies that differ, the first taken "
                "(as d88cut reads it)");
      EXPECT_EQ(NoteText(plan.notes[1]),
                "track 5 (C2 H1) R4: missing, filled with 0xE5");
      std::ptrdiff_t r3 = (5 * 16 + 2) * 256, r4 = r3 + 256;
      EXPECT_TRUE(std::equal(raw.begin() + r3, raw.begin() + r4,
                             cleanRaw.begin() + r3));
      EXPECT_TRUE(std::all_of(raw.begin() + r4, raw.begin() + r4 + 256,
                              [](unsigned char b) { return b == 0xE5; }));
    }
  }
}

// The end of the file inside a disk's first track of sectors (the second
// disk of a file cut badly) leaves a few sectors of one track: too few to
// show the disk's tracks, so the disk is refused rather than given the
// shape of those few. Once a track is whole, its run stands and the rest
// is missing.
TEST(PlanRaw, DiskCutInsideItsFirstTrack) {
  d88test::Bytes first = d88test::FullDisk().Build();
  struct {
    std::size_t kept;  // bytes of the second disk left
    bool converts;
    int found;  // sectors of track 0 in the file
  } cases[] = {
      {688 + 272 + 60, false, 2},           {688 + 16, false, 1},
      {688 + 15 * 272 + 15, false, 15},  // R16's header a byte short
      {688 + 15 * 272 + 16, true, 16},   // R16's header, not its data
      {688 + 16 * 272 - 1, true, 16},    // R16 one byte short
      {688 + 16 * 272 + 5 * 272, true, 16},
  };
  for (const auto& c : cases) {
    d88test::Bytes file = first;
    file.insert(file.end(), first.begin(),
                first.begin() + static_cast<std::ptrdiff_t>(c.kept));
    RawPlan plan;
    std::string why;
    d88test::Bytes raw = RawOf(file, plan, why, 1);
    if (c.converts) {
      EXPECT_EQ(raw.size(), 327680u) << c.kept << ": " << why;
      EXPECT_EQ(GeometryText(plan.geometry), "40x2x16x256") << c.kept;
      // Sector 1 of track 0 as the disk holds it.
      d88test::Bytes r1 = d88test::SectorData(0, 1);
      EXPECT_TRUE(std::equal(r1.begin(), r1.end(), raw.begin())) << c.kept;
      continue;
    }
    EXPECT_TRUE(raw.empty()) << c.kept;
    EXPECT_STREQ(plan.refusal.code, "noWholeTrack") << c.kept;
    std::map<std::string, long long> got;
    for (const auto& [name, value] : plan.refusal.values) got[name] = value;
    std::map<std::string, long long> want = {
        {"track", 0}, {"found", c.found}, {"said", 16}};
    EXPECT_EQ(got, want) << c.kept;
    EXPECT_EQ(why, "the file ends inside track 0, after " +
                       std::to_string(c.found) +
                       " of the 16 sectors its headers give, and no track of "
                       "the disk is whole to show how many sectors its "
                       "tracks hold")
        << c.kept;
  }
}

// The end of the file past a track's last sector, inside its extent:
// every header the track's count gives is there, so the track is whole.
TEST(PlanRaw, TrackCutAfterItsLastSectorIsWhole) {
  Disk one;
  one.AddTrack(0);
  d88test::Bytes b = one.Build();
  d88::PutU32(b.data() + d88::kDiskSizeField,
              static_cast<std::uint32_t>(b.size() + 100));
  b.insert(b.end(), 8, 0xFF);
  RawPlan plan;
  std::string why;
  d88test::Bytes raw = RawOf(b, plan, why);
  EXPECT_EQ(raw.size(), 4096u) << why;
  EXPECT_TRUE(plan.notes.empty());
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
