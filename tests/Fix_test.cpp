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
using d88test::PutU16;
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

// Sets the entries of tracks to value, as a damaged table has them.
Bytes Lose(Bytes b, std::vector<int> tracks, std::uint32_t value) {
  for (int t : tracks) PutU32(b, d88::TrackEntry(t), value);
  return b;
}

// A full disk whose head-1 tracks carry H0 in their IDs, and whose tracks
// 8 and 9 hold the same blank data.
Bytes SameIds() {
  Disk d = d88test::FullDisk();
  for (int t = 1; t < 80; t += 2) {
    for (d88test::Sector& s : d.tracks[t]) s.h = 0;
  }
  for (int t : {8, 9}) {
    for (d88test::Sector& s : d.tracks[t])
      std::fill(s.data.begin(), s.data.end(), 0xE5);
  }
  return d.Build();
}

// A single-sided disk of 40 cylinders on the even entries.
Bytes EvenEntries() {
  Disk d;
  for (int c = 0; c < 40; ++c) d.AddTrack(2 * c, c, 0, 16, 1);
  return d.Build();
}

// count zero bytes inserted before track t, the entries after it moved on.
Bytes Padded(Bytes b, int t, int count) {
  std::uint32_t at = Entry(b, t);
  b.insert(b.begin() + at, static_cast<std::size_t>(count), 0);
  for (int i = 0; i < d88::kTrackCount; ++i) {
    std::uint32_t e = Entry(b, i);
    if (e >= at)
      PutU32(b, d88::TrackEntry(i), e + static_cast<std::uint32_t>(count));
  }
  PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
  return b;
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
      // An exact copy is taken once on a track a revolution holds too: a
      // flat image has room for one, and either gives the same bytes.
      {"ExactCopyOnATrackARevolutionHolds",
       [] {
         Disk d = d88test::FullDisk();
         d.tracks[8].push_back(d.tracks[8][2]);
         for (d88test::Sector& s : d.tracks[8]) s.count = 17;
         return d.Build();
       },
       {"duplicateRemoved", "countSet", "sizeFieldSet"},
       {},
       {},
       Full},
      {"OtherCopyOnATrackARevolutionHolds",
       [] {
         Disk d = d88test::FullDisk();
         d.tracks[8].push_back(d.tracks[8][2]);
         d.tracks[8].back().data[9] ^= 0x40;
         for (d88test::Sector& s : d.tracks[8]) s.count = 17;
         return d.Build();
       },
       {},
       {"duplicate"},
       {"duplicate"},
       nullptr},
      // The same data under another ID is no copy, on a track longer than
      // a revolution too: nothing goes.
      {"SameDataUnderOtherIdsStays",
       [] {
         return TrackTwice([](std::vector<d88test::Sector>& copies) {
           for (d88test::Sector& s : copies) s.h = 1;
         });
       },
       {},
       {},
       {},
       nullptr},
      // Entries the table lost, each track found where its headers lie
      // and its entry restored: the disk as it was.
      {"EntrySetToZero",
       [] { return Lose(Full(), {9}, 0); },
       {"trackRestored"},
       {},
       {},
       Full},
      {"EntrySetToFFFFFFFF",
       [] { return Lose(Full(), {40}, 0xFFFFFFFF); },
       {"trackRestored"},
       {},
       {},
       Full},
      {"FirstEntrySetToZero",
       [] { return Lose(Full(), {0}, 0); },
       {"trackRestored"},
       {},
       {},
       Full},
      {"LastEntrySetToZero",
       [] { return Lose(Full(), {79}, 0); },
       {"trackRestored"},
       {},
       {},
       Full},
      {"TwoEntriesInARowSetToZero",
       [] {
         return Lose(Full(), {9, 10}, 0);
       },
       Times(2, "trackRestored"),
       {},
       {},
       Full},
      {"FirstTwoEntriesSetToZero",
       [] {
         return Lose(Full(), {0, 1}, 0);
       },
       Times(2, "trackRestored"),
       {},
       {},
       Full},
      {"EntryRepeatingTheOneBefore",
       [] {
         Bytes b = Full();
         PutU32(b, d88::TrackEntry(9), Entry(b, 8));
         return b;
       },
       {"trackRestored"},
       {},
       {},
       Full},
      // Head 1's IDs say H0 and both sides hold the same blank data: the
      // sector counts, not the IDs, show where the lost track begins, and
      // none of its sectors goes as a copy of head 0's.
      {"LostTrackWithTheSameIds",
       [] { return Lose(SameIds(), {9}, 0); },
       {"trackRestored"},
       {},
       {},
       [] { return SameIds(); }},
      // Entry 0 points at a track its plan drops (a sector cut short by
      // the end of the file): the entry is free for track 0, found before
      // the first track, in this fix as in the next.
      {"EntryOfADroppedTrack",
       [] {
         Bytes b = Full();
         std::uint32_t at = static_cast<std::uint32_t>(b.size());
         Bytes tail(16 + 100, 0);
         tail[2] = 1;
         tail[3] = 1;
         tail[4] = 16;
         PutU16(tail, d88::kDataSizeField, 256);
         b.insert(b.end(), tail.begin(), tail.end());
         PutU32(b, d88::TrackEntry(0), at);
         PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       {"trackCut", "trackRestored", "sizeFieldSet"},
       {},
       {},
       Full},
      // Track 1 (its first sector running past the track) is dropped and
      // entry 0 points at a track after the disk's: the sectors before the
      // first track go to entry 1, the first free one before track 2, as
      // they would in fix of the output, where track 1 is not there.
      {"LostTrackBeforeADroppedOne",
       [] {
         Disk d = d88test::FullDisk();
         d.tracks[1][0].n = 7;
         d.tracks[1][0].sizeField = 9000;
         Bytes b = d.Build();
         std::uint32_t at = static_cast<std::uint32_t>(b.size());
         Disk extra;
         extra.AddTrack(0, 0, 0, 1, 1);
         Bytes tail = extra.Build();
         b.insert(b.end(), tail.begin() + d88::kDiskHeaderSize, tail.end());
         PutU32(b, d88::TrackEntry(0), at);
         PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       {"sectorPastTrack", "emptyTrack", "trackRestored", "sizeFieldSet"},
       {},
       {},
       nullptr},
      // Entry 5 points at track 10, which its plan drops (its first sector
      // runs past it), and entries 9 and 10 are 0: the dropped track bounds
      // no track found, so 5 and 9 are restored, as in fix of the output.
      {"LostTrackBeforeADroppedOneOutOfOrder",
       [] {
         Disk d = d88test::FullDisk();
         d.tracks[10][0].n = 7;
         d.tracks[10][0].sizeField = 9000;
         Bytes b = d.Build();
         PutU32(b, d88::TrackEntry(5), Entry(b, 10));
         return Lose(b, {9, 10}, 0);
       },
       {"sectorPastTrack", "emptyTrack", "trackRestored", "trackRestored",
        "sizeFieldSet"},
       {},
       {},
       nullptr},
      // A disk on the even entries: its lost track 10 goes back to 10,
      // between 8 and 12, not to 9.
      {"LostTrackOnTheEvenEntries",
       [] { return Lose(EvenEntries(), {10}, 0); },
       {"trackRestored"},
       {},
       {},
       [] { return EvenEntries(); }},
      {"OnlyTrackLost",
       [] {
         Disk d;
         d.AddTrack(0);
         return Lose(d.Build(), {0}, 0xFFFFFFFF);
       },
       {"trackRestored"},
       {},
       {},
       [] {
         Disk d;
         d.AddTrack(0);
         return d.Build();
       }},
      // The last track, lost and cut short by the end of the file: found,
      // restored and kept as far as it goes.
      {"LostTrackCutShort",
       [] {
         Bytes b = Lose(Full(), {79}, 0);
         b.resize(b.size() - 15 * 272);
         return b;
       },
       {"trackRestored", "trackCut", "sizeFieldSet"},
       {},
       {},
       [] {
         Disk d = d88test::FullDisk();
         d.tracks[79].resize(1);
         return d.Build();
       }},
      // Runs that count themselves, but the second of two cylinders:
      // headers that are no one track's, no track restored.
      {"RunOfMixedIdsIsNoTrack",
       [] {
         Disk d = d88test::FullDisk();
         std::vector<d88test::Sector> more = d.tracks[9];
         for (std::size_t i = 0; i < more.size(); i += 2) more[i].c = 5;
         d.tracks[8].insert(d.tracks[8].end(), more.begin(), more.end());
         for (d88test::Sector& s : d.tracks[8]) s.count = 16;
         d.tracks.erase(9);
         return d.Build();
       },
       {"countSet"},
       {},
       {},
       nullptr},
      // The file ending 100 bytes into the lost track's first sector: no
      // whole sector of it, nothing to restore; the entry stays 0.
      {"LostTrackCutInsideItsFirstSector",
       [] {
         Bytes b = Lose(Full(), {79}, 0);
         b.resize(b.size() - 16 * 272 + 100);
         return b;
       },
       {"trackCut", "sizeFieldSet"},
       {},
       {},
       [] {
         Disk d = d88test::FullDisk();
         d.tracks.erase(79);
         return d.Build();
       }},
      // Two runs of 16 sectors that each count 16 on a track whose next
      // entry is there: no entry was lost, so the copies go as copies.
      {"RunsWithNoEntryFree",
       [] {
         Disk d = d88test::FullDisk();
         std::vector<d88test::Sector> copies = d.tracks[8];
         d.tracks[8].insert(d.tracks[8].end(), copies.begin(), copies.end());
         for (d88test::Sector& s : d.tracks[8]) s.count = 16;
         return d.Build();
       },
       With(Times(16, "duplicateRemoved"), {"sizeFieldSet"}),
       {},
       {},
       Full},
      // Sixteen bytes of padding after a track, one whole header of them:
      // kept as they are.
      {"SixteenBytesOfPadding",
       [] { return Padded(Full(), 9, 16); },
       {},
       {},
       {},
       [] { return Padded(Full(), 9, 16); }},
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

// Bytes after the last disk that do not read as a disk, 688 of them and
// more (which the chain of disks takes for a header), stay bytes after the
// last disk: copied as they are and named, never written as a disk.
TEST(Fix, BytesThatAreNoDiskStayAfterTheLastDisk) {
  Bytes text;
  while (text.size() < 2000) {
    for (char ch : std::string("trailing text of some tool\r\n")) {
      text.push_back(static_cast<std::uint8_t>(ch));
    }
  }
  Bytes noise(4096);
  std::uint32_t x = 12345;
  for (std::uint8_t& b : noise) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  // A header whose entries all point past the file.
  Bytes beyond(1000, 0);
  for (int t = 0; t < 80; ++t) PutU32(beyond, d88::TrackEntry(t), 0x10000);
  struct {
    const char* label;
    Bytes after;
  } cases[] = {{"688 zeros", Bytes(688, 0)},
               {"5000 zeros", Bytes(5000, 0)},
               {"0xFF", Bytes(1024, 0xFF)},
               {"text", text},
               {"noise", noise},
               {"entries beyond", beyond}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes file = d88test::Concat({Full(), c.after});
    Fixed f = Fix(file);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.report.disks, 1);
    EXPECT_TRUE(f.bytes == file);
    EXPECT_EQ(f.kept, Codes{"bytesAfterLastDisk"});
    EXPECT_EQ(f.mended, Codes{});
    ASSERT_EQ(f.report.notes.size(), 1u);
    EXPECT_EQ(f.report.notes[0].values.back().second,
              static_cast<long long>(c.after.size()));
    // They are no disk to choose either.
    d88test::TempImage image(file);
    D88File reader;
    ASSERT_TRUE(reader.Open(image.path()));
    Refusal refusal;
    EXPECT_FALSE(
        CanFix(reader, static_cast<std::int64_t>(file.size()), 1, refusal));
    EXPECT_STREQ(refusal.code, "noSuchDisk");
    EXPECT_EQ(refusal.values[1].second, 1);
    EXPECT_FALSE(Fix(file, 1).ok);
  }
  // An unformatted disk (a header whose size field is its own 688 bytes)
  // is a disk, and so is a second disk whose size field is 0.
  Disk blank;
  Bytes two = d88test::Concat({Full(), blank.Build(), Full()});
  PutU32(two, Full().size() + d88::kDiskHeaderSize + d88::kDiskSizeField, 0);
  Fixed f = Fix(two);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.report.disks, 3);
  EXPECT_EQ(f.mended, Codes{"sizeFieldSet"});
  EXPECT_TRUE(f.bytes == d88test::Concat({Full(), blank.Build(), Full()}));
}

// A file that reads but whose first header is no disk's: refused from the
// header, as no disk, apart from a file too short for a header.
TEST(Fix, AHeaderThatIsNoDiskIsNoDisk) {
  Bytes unformatted = Disk{}.Build();
  Bytes lost = Lose(Full(), {0}, 0xFFFFFFFF);
  for (int t = 1; t < 80; ++t) PutU32(lost, d88::TrackEntry(t), 0);
  PutU32(lost, d88::kDiskSizeField, 0);
  struct {
    const char* label;
    Bytes file;
    const char* refused;  // nullptr: fixed
  } cases[] = {{"100 zeros", Bytes(100, 0), "noDisk"},
               {"688 zeros", Bytes(688, 0), "notADisk"},
               {"100000 zeros", Bytes(100000, 0), "notADisk"},
               {"0xFF", Bytes(5000, 0xFF), "notADisk"},
               {"no entry and no size", lost, "notADisk"},
               {"unformatted", unformatted, nullptr},
               {"entries lost, size kept",
                [] {
                  Bytes b = Full();
                  for (int t = 0; t < 80; ++t) PutU32(b, d88::TrackEntry(t), 0);
                  return b;
                }(),
                nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    d88test::TempImage image(c.file);
    D88File reader;
    ASSERT_TRUE(reader.Open(image.path()));
    Refusal refusal;
    bool can =
        CanFix(reader, static_cast<std::int64_t>(c.file.size()), -1, refusal);
    if (c.refused != nullptr) {
      EXPECT_FALSE(can);
      EXPECT_STREQ(refusal.code, c.refused);
      EXPECT_FALSE(Fix(c.file).ok);
    } else {
      EXPECT_TRUE(can);
      EXPECT_TRUE(Fix(c.file).ok);
    }
  }
  // A disk whose every entry was lost, its size field kept: its tracks are
  // found one after another from the header on.
  Bytes b = Full();
  for (int t = 0; t < 80; ++t) PutU32(b, d88::TrackEntry(t), 0);
  Fixed f = Fix(b);
  EXPECT_EQ(f.mended, Times(80, "trackRestored"));
  EXPECT_TRUE(f.bytes == Full());
}

// An entry of FF FF FF FF is named as the 32-bit value it is.
TEST(Fix, NamesAnEntryAsItsThirtyTwoBits) {
  Bytes b = Lose(Full(), {100}, 0xFFFFFFFF);
  Fixed f = Fix(b);
  ASSERT_EQ(f.report.notes.size(), 1u);
  const FixNote& n = f.report.notes[0];
  EXPECT_STREQ(n.code, "trackOutside");
  EXPECT_EQ(n.values.back().second, 0xFFFFFFFFll);
  EXPECT_EQ(FixNoteText(n),
            "disk 0 track 100: offset 0xFFFFFFFF lies beyond the disk; "
            "entry dropped");
  // In the header: below 0x2B0.
  f = Fix(Lose(Full(), {100}, 0x80));
  ASSERT_EQ(f.report.notes.size(), 1u);
  EXPECT_EQ(FixNoteText(f.report.notes[0]),
            "disk 0 track 100: offset 0x80 points into the disk header; "
            "entry dropped");
}

// Entry 0 points past the end of a file cut after track 59, and track 0
// lies before the first track: found and restored, it is no track lost.
TEST(Fix, ATrackFoundIsNoTrackLost) {
  Bytes b = Full();
  PutU32(b, d88::TrackEntry(0), Entry(b, 70) + 16);
  b.resize(688 + 60 * 4352);
  Fixed f = Fix(b);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.mended, (Codes{"trackRestored", "tracksLost", "sizeFieldSet"}));
  for (const FixNote& n : f.report.notes) {
    if (std::strcmp(n.code, "tracksLost") == 0) {
      EXPECT_EQ(FixNoteText(n),
                "disk 0: the file ends at offset 261808; 20 tracks (60 to 79) "
                "lie past it; their entries dropped");
    }
  }
  Disk d = d88test::FullDisk();
  for (int t = 60; t < 80; ++t) d.tracks.erase(t);
  EXPECT_TRUE(f.bytes == d.Build());
  Fixed again = Fix(f.bytes);
  EXPECT_EQ(again.report.mended, 0);
}

// What a restored entry's note says: the value it had, where the track
// lay, and the entry it has now.
TEST(Fix, NamesARestoredTrack) {
  Fixed f = Fix(Lose(Full(), {9}, 0xFFFFFFFF));
  ASSERT_EQ(f.report.notes.size(), 1u);
  EXPECT_EQ(FixNoteText(f.report.notes[0]),
            "disk 0 track 9: its entry was 0xFFFFFFFF, but its 16 sectors (C4 "
            "H1) lie at offset 0x9BB0, inside track 8's bytes; entry set to "
            "0x9BB0");
  f = Fix(Lose(Full(), {0}, 0));
  ASSERT_EQ(f.report.notes.size(), 1u);
  EXPECT_EQ(FixNoteText(f.report.notes[0]),
            "disk 0 track 0: its entry was 0x0, but its 16 sectors (C0 H0) "
            "lie at offset 0x2B0, before the first track; entry set to 0x2B0");
}

// Whether a track with an exact copy is longer than a revolution, at the
// bound: MFM sectors cost their data and 62 bytes, FM ones twice that, and
// a 2D revolution holds 6,250.
TEST(Fix, SaysWhetherATrackOfCopiesIsLongerThanARevolution) {
  struct {
    const char* label;
    int extra;  // bytes of an odd-sized 18th sector, MFM
    bool fm;    // 16 FM sectors of 128 bytes and one copy instead
    long long longer;
  } cases[] = {// 17 sectors of 256 (5,406) and 782 + 62: the revolution.
               {"a revolution exactly", 782, false, 0},
               {"a byte more", 783, false, 1},
               // 17 x (128 + 62) x 2 = 6,460; counted once, 3,230.
               {"FM", 0, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Disk d = d88test::FullDisk();
    std::vector<d88test::Sector>& t = d.tracks[8];
    if (c.fm) {
      d.AddTrack(8, 4, 0, 16, 0);
      for (d88test::Sector& s : t) s.density = 0x40;
    }
    t.push_back(t[2]);
    if (!c.fm) {
      t.push_back(d88test::Sector{4, 0, 17, 2,
                                  Bytes(static_cast<std::size_t>(c.extra), 7)});
    }
    for (d88test::Sector& s : t) s.count = static_cast<int>(t.size());
    Fixed f = Fix(d.Build());
    ASSERT_TRUE(f.ok);
    const FixNote* removed = nullptr;
    for (const FixNote& n : f.report.notes) {
      if (std::strcmp(n.code, "duplicateRemoved") == 0) removed = &n;
    }
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->values.back().second, c.longer);
    EXPECT_EQ(
        FixNoteText(*removed),
        std::string("disk 0 track 8: C4 H0 R3 N") + (c.fm ? "0" : "1") +
            (c.longer != 0 ? " repeats an earlier sector byte for byte, on a "
                             "track longer than a revolution; removed"
                           : " repeats an earlier sector of the track byte for "
                             "byte (ID, marks and data); taken once"));
  }
}

// A track-table entry past the end of the file, in the last disk of a file
// of two: that disk's entries go, named with the file's end; the first
// disk, and its entry that points past its own end into the second, are
// told apart.
TEST(Fix, EntriesPastTheFileEndInTheSecondDisk) {
  Bytes first = Full(), second = Full();
  Bytes file = d88test::Concat({first, second});
  file.resize(first.size() + 688 + 60 * 4352);
  Fixed f = Fix(file);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.report.disks, 2);
  EXPECT_EQ(f.mended, (Codes{"tracksLost", "sizeFieldSet"}));
  std::map<std::string, long long> lost;
  for (const FixNote& n : f.report.notes) {
    if (std::strcmp(n.code, "tracksLost") == 0) {
      for (const auto& [name, value] : n.values) lost[name] = value;
    }
  }
  EXPECT_EQ(lost, (std::map<std::string, long long>{
                      {"disk", 1},
                      {"count", 20},
                      {"first", 60},
                      {"last", 79},
                      {"end", static_cast<long long>(file.size())}}));
  Disk kept = d88test::FullDisk();
  for (int t = 60; t < 80; ++t) kept.tracks.erase(t);
  EXPECT_TRUE(f.bytes == d88test::Concat({first, kept.Build()}));

  // The first disk's entry 100 points past the end of the file, which
  // is whole: outside the disk, no track lost.
  Bytes both = d88test::Concat({first, second});
  PutU32(both, d88::TrackEntry(100),
         static_cast<std::uint32_t>(both.size() + 5));
  f = Fix(both);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.report.disks, 2);
  EXPECT_EQ(f.mended, Codes{"trackOutside"});
  EXPECT_EQ(f.report.notes[0].values[0].second, 0);
  EXPECT_TRUE(f.bytes == d88test::Concat({first, second}));
}

}  // namespace
