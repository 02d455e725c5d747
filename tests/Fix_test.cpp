// d88conv fix in-process: each fault of a table of broken images mended and
// named, the result clean to d88info, its sectors those of the original,
// and fix of its own output a copy that mends nothing.
#include "conv/Fix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "info/Report.h"
#include "tests/D88Builder.h"
#include "tests/TempImage.h"

namespace {

using d88test::Bytes;
using d88test::Disk;
using d88test::PutU32;
using Codes = std::multiset<std::string>;

Codes With(Codes codes, const Codes& more) {
  codes.insert(more.begin(), more.end());
  return codes;
}

Codes Times(int count, const char* code) {
  Codes codes;
  for (int i = 0; i < count; ++i) codes.insert(code);
  return codes;
}

struct Fixed {
  bool ok = false;
  Bytes bytes;
  FixReport report;
  Codes mended, kept;
};

Fixed Fix(const Bytes& image, int only = -1) {
  d88test::TempImage file(image);
  D88File reader;
  EXPECT_TRUE(reader.Open(file.path()));
  Fixed f;
  f.ok = FixFile(
      reader, static_cast<std::int64_t>(image.size()), only,
      [&f](const unsigned char* data, std::size_t size) {
        f.bytes.insert(f.bytes.end(), data, data + size);
        return true;
      },
      f.report);
  for (const FixNote& n : f.report.notes) {
    (n.mended ? f.mended : f.kept).insert(n.code);
  }
  return f;
}

// The codes of d88info's notes on an image, of its disks and of the file.
Codes InfoCodes(const Bytes& image) {
  d88test::TempImage file(image);
  D88File reader;
  EXPECT_TRUE(reader.Open(file.path()));
  Report report =
      Inspect(reader, file.path(), static_cast<std::int64_t>(image.size()));
  Codes codes;
  for (const Note& n : report.notes.kept) codes.insert(n.code);
  for (const DiskReport& d : report.disks) {
    for (const Note& n : d.notes.kept) codes.insert(n.code);
  }
  return codes;
}

Bytes Full() { return d88test::FullDisk().Build(); }

// The entry of track t.
std::uint32_t Entry(const Bytes& b, int t) {
  return d88::GetU32(b.data() + d88::TrackEntry(t));
}

// Removes the last 16 bytes of the header, as writers of 672-byte headers
// do, moving every track 16 bytes down.
Bytes ShortHeader(Bytes b) {
  b.erase(b.begin() + 0x2A0, b.begin() + d88::kDiskHeaderSize);
  for (int t = 0; t < 160; ++t) {
    std::uint32_t at = Entry(b, t);
    if (at != 0) PutU32(b, d88::TrackEntry(t), at - 16);
  }
  PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
  return b;
}

// A full disk whose track 8 holds its sectors twice, as a dump that read
// a revolution and more does; with change applied to the copies.
Bytes TrackTwice(void (*change)(std::vector<d88test::Sector>&)) {
  Disk d = d88test::FullDisk();
  std::vector<d88test::Sector> copies = d.tracks[8];
  change(copies);
  d.tracks[8].insert(d.tracks[8].end(), copies.begin(), copies.end());
  return d.Build();
}

struct Case {
  const char* label;
  std::function<Bytes()> make;
  Codes mended, kept;
  // What d88info still names after the fix: only what fix keeps.
  Codes still;
  // The fixed image, where it is known: the disk as it should have been.
  std::function<Bytes()> expect;
};

std::vector<Case> Cases() {
  return {
      {"SizeFieldZero",
       [] {
         Bytes b = Full();
         PutU32(b, d88::kDiskSizeField, 0);
         return b;
       },
       {"sizeFieldSet"},
       {},
       {},
       Full},
      {"SizeFieldShortOfTheTracks",
       [] {
         Bytes b = Full();
         PutU32(b, d88::kDiskSizeField, 4096);
         return b;
       },
       {"sizeFieldSet"},
       {},
       {},
       Full},
      {"SizeFieldPastTheFile",
       [] {
         Bytes b = Full();
         PutU32(b, d88::kDiskSizeField, 400000);
         return b;
       },
       {"sizeFieldSet"},
       {},
       {},
       Full},
      {"ShortHeader",
       [] { return ShortHeader(Full()); },
       {"headerWidened", "sizeFieldSet"},
       {},
       {},
       Full},
      {"EntriesOutsideInTheHeaderAndRepeated",
       [] {
         Bytes b = Full();
         PutU32(b, d88::TrackEntry(100), 0x7FFFFF00);
         PutU32(b, d88::TrackEntry(101), 0x100);
         PutU32(b, d88::TrackEntry(102), Entry(b, 5));
         return b;
       },
       {"trackOutside", "trackInHeader", "sameOffset"},
       {},
       {},
       Full},
      {"ByteSwappedCount",
       [] {
         Disk d = d88test::FullDisk();
         for (d88test::Sector& s : d.tracks[8]) s.count = 0x1000;
         return d.Build();
       },
       {"countSet"},
       {},
       {},
       Full},
      {"CountsThatDisagree",
       [] {
         Disk d = d88test::FullDisk();
         for (d88test::Sector& s : d.tracks[8]) s.count = 20;
         d.At(9, 3).count = 0;
         d.At(79, 16).count = 18;
         return d.Build();
       },
       {"countSet", "countSet", "countSet"},
       {},
       {},
       Full},
      // Data-size fields of 0 where the data is there: mid-track, and the
      // last sector of the disk.
      {"DataSizeFieldsWrong",
       [] {
         Disk d = d88test::FullDisk();
         d.At(8, 5).sizeField = 0;
         d.At(79, 16).sizeField = 0;
         return d.Build();
       },
       {"dataSizeSet", "dataSizeSet"},
       {},
       {},
       Full},
      {"WriteProtectByte",
       [] {
         Bytes b = Full();
         b[d88::kWriteProtectField] = 0x01;
         return b;
       },
       {"protectSet"},
       {},
       {},
       [] {
         Bytes b = Full();
         b[d88::kWriteProtectField] = 0x10;
         return b;
       }},
      {"ExactCopiesOnAnOverlongTrack",
       [] { return TrackTwice([](std::vector<d88test::Sector>&) {}); },
       With(Times(16, "duplicateRemoved"), {"countSet", "sizeFieldSet"}),
       {},
       {},
       Full},
      // A copy whose data differs is no copy: it stays, named, as do
      // copies on a track a revolution holds.
      {"OtherDuplicatesStay",
       [] {
         return TrackTwice([](std::vector<d88test::Sector>& copies) {
           copies[2].data[7] ^= 1;
           copies[3].status = 0xB0;
         });
       },
       With(Times(14, "duplicateRemoved"), {"countSet", "sizeFieldSet"}),
       {"duplicate", "duplicate"},
       {"duplicate", "duplicate"},
       nullptr},
      {"DuplicateOnATrackARevolutionHolds",
       [] {
         Disk d = d88test::FullDisk();
         d.tracks[8].push_back(d.tracks[8][2]);
         for (d88test::Sector& s : d.tracks[8]) s.count = 17;
         return d.Build();
       },
       {},
       {"duplicate"},
       {"duplicate"},
       nullptr},
      // Sizes other than the size code gives, where the track reads whole
      // by its fields, may be a protection: kept.
      {"OddSizesStay",
       [] {
         Disk d = d88test::FullDisk();
         d.At(8, 5).data.resize(300);
         d.At(8, 6).data.resize(100);
         return d.Build();
       },
       {},
       {"oddSize", "oddSize"},
       {"oddSize", "oddSize"},
       nullptr},
      // Track 8's last sector claims 300 bytes, running into track 9, and
      // its size code no sector fits: it is left out, named.
      {"SectorPastItsTrack",
       [] {
         Disk d = d88test::FullDisk();
         d.At(8, 16).n = 2;
         d.At(8, 16).sizeField = 300;
         return d.Build();
       },
       {"sectorPastTrack", "countSet", "sizeFieldSet"},
       {},
       {},
       nullptr},
      // The file ends 100 bytes into track 10's R6: the whole sectors
      // stay where they were, the lost tracks' entries go.
      {"TruncatedInsideATrack",
       [] {
         Bytes b = Full();
         b.resize(688 + 10 * 4352 + 5 * 272 + 100);
         return b;
       },
       {"trackCut", "tracksLost", "sizeFieldSet"},
       {},
       {},
       [] {
         Disk d = d88test::FullDisk();
         for (int t = 11; t < 80; ++t) d.tracks.erase(t);
         d.tracks[10].resize(5);
         return d.Build();
       }},
      {"BytesAfterTheLastDisk",
       [] {
         Bytes b = Full();
         b.insert(b.end(), 100, 0x5A);
         return b;
       },
       {},
       {"bytesAfterLastDisk"},
       {"bytesAfterLastDisk"},
       [] {
         Bytes b = Full();
         b.insert(b.end(), 100, 0x5A);
         return b;
       }},
      {"PaddingBetweenTracksStays",
       [] {
         Bytes b = d88test::PlanDisk().Build();
         b.insert(b.end(), 32, 0);
         PutU32(b, d88::TrackEntry(60),
                static_cast<std::uint32_t>(b.size() - 32));
         PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       {},
       {"noSector"},
       {"zeroHeader"},
       nullptr},
  };
}

TEST(Fix, MendsEachFaultAndNamesIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    Bytes broken = c.make();
    Fixed f = Fix(broken);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.mended, c.mended);
    EXPECT_EQ(f.kept, c.kept);
    EXPECT_EQ(f.report.mended, static_cast<int>(c.mended.size()));
    EXPECT_EQ(f.report.bytes, static_cast<std::int64_t>(f.bytes.size()));
    if (c.expect) {
      EXPECT_TRUE(f.bytes == c.expect());
    }
    EXPECT_EQ(InfoCodes(f.bytes), c.still);
    // Never larger than the broken image with a full header.
    EXPECT_LE(f.bytes.size(), broken.size() + 16);
    Fixed again = Fix(f.bytes);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.bytes == f.bytes);
    EXPECT_EQ(again.report.mended, 0);
    EXPECT_EQ(again.kept, c.kept);
  }
}

// The lost tracks of a file cut short, as fix names them.
TEST(Fix, NamesTheTracksLost) {
  Bytes cut = Full();
  cut.resize(688 + 10 * 4352 + 5 * 272 + 100);
  Fixed f = Fix(cut);
  std::map<std::string, long long> lost, kept;
  for (const FixNote& n : f.report.notes) {
    auto& into = std::strcmp(n.code, "tracksLost") == 0 ? lost
                 : std::strcmp(n.code, "trackCut") == 0 ? kept
                 : n.values.empty()                     ? lost
                                                        : kept;
    if (std::strcmp(n.code, "sizeFieldSet") == 0) continue;
    for (const auto& [name, value] : n.values) into[name] = value;
  }
  EXPECT_EQ(lost, (std::map<std::string, long long>{{"disk", 0},
                                                    {"count", 69},
                                                    {"first", 11},
                                                    {"last", 79},
                                                    {"end", 45668}}));
  EXPECT_EQ(kept, (std::map<std::string, long long>{
                      {"disk", 0}, {"track", 10}, {"kept", 5}, {"said", 16}}));
}

// Every disk of a file, or the one asked for; the bytes after the last
// disk go with the whole file only.
TEST(Fix, EveryDiskOrOne) {
  Bytes one = Full();
  Bytes two = d88test::PlanDisk().Build();
  two[d88::kWriteProtectField] = 0x01;
  Bytes file = one;
  file.insert(file.end(), two.begin(), two.end());
  file.insert(file.end(), 7, 0x33);
  Fixed all = Fix(file);
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.report.disks, 2);
  EXPECT_EQ(all.mended, Codes{"protectSet"});
  EXPECT_EQ(all.bytes.size(), file.size());
  EXPECT_EQ(all.bytes[one.size() + d88::kWriteProtectField], 0x10);
  Fixed second = Fix(file, 1);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.report.disks, 1);
  EXPECT_TRUE(std::equal(second.bytes.begin(), second.bytes.end(),
                         all.bytes.begin() + static_cast<long>(one.size())));
  EXPECT_EQ(second.bytes.size(), two.size());
  EXPECT_EQ(second.report.notes.front().values.front().second, 1);

  d88test::TempImage image(file);
  D88File reader;
  ASSERT_TRUE(reader.Open(image.path()));
  Refusal refusal;
  EXPECT_TRUE(
      CanFix(reader, static_cast<std::int64_t>(file.size()), 1, refusal));
  EXPECT_FALSE(
      CanFix(reader, static_cast<std::int64_t>(file.size()), 2, refusal));
  EXPECT_STREQ(refusal.code, "noSuchDisk");
  d88test::TempImage tiny(Bytes(100, 0));
  ASSERT_TRUE(reader.Open(tiny.path()));
  EXPECT_FALSE(CanFix(reader, 100, -1, refusal));
  EXPECT_STREQ(refusal.code, "noDisk");
}

}  // namespace
