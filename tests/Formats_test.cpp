// The disk model, D88 in and out of it, and every container of the table:
// files built here from the layouts (not from the writers) read to the
// expected sectors, what the writers make reads back to the same sectors,
// hostile files end in a code, and MAME's floptool, an independent reader,
// reads what the writers make to the same sectors.
#include "formats/Formats.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/Flat.h"
#include "image/D88Disk.h"
#include "image/Disk.h"
#include "tests/D88Builder.h"
#include "tests/Td0Builder.h"

namespace {

using Bytes = std::vector<unsigned char>;
using formats::Code;
using formats::Loss;

// Writes over bytes that are already there and does not grow the vector, so a builder has to size
// its header before it patches a field in it.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  d88::PutU16(b.data() + at, v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  d88::PutU32(b.data() + at, v);
}

// The bytes depend on the track and R, and a shorter size gives the start of the longer pattern: a
// 256-byte sector cut to 100 bytes compares equal to Data(1, 6, 100). That lets a test make its
// expected bytes anew instead of keeping them.
Bytes Data(int t, int r, std::size_t size) {
  return d88test::SectorData(t, r, static_cast<int>(size));
}

// A disk of cylinders x 2 tracks of sectors R 1..sectors of size code n,
// each sector's data telling its track and R apart.
disk::Disk Regular(int cylinders, int sectors, int n, int rate = 0,
                   std::uint8_t media = 0x20) {
  disk::Disk d;
  d.d88.media = media;
  // Two entries for each cylinder, whatever the number of heads in use: entry t is cylinder t / 2,
  // head t % 2, so entry 5 is cylinder 2, head 1. A test that wants a one-sided disk empties the
  // odd entries afterwards.
  d.tracks.resize(static_cast<std::size_t>(cylinders) * 2);
  for (int t = 0; t < cylinders * 2; ++t) {
    disk::Track& track = d.tracks[static_cast<std::size_t>(t)];
    track.present = true;
    for (int r = 1; r <= sectors; ++r) {
      // Deleted mark, FM flag and status are left at the defaults of disk::Sector, so a test that
      // sets one of them differs from this disk in that point alone.
      disk::Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = static_cast<std::uint8_t>(n);
      s.rateKbps = rate;
      s.data = Data(t, r, disk::NominalSize(n));
      track.sectors.push_back(s);
    }
  }
  return d;
}

// The sectors of every track in stored order, as a flat image holds them.
Bytes FlatOf(const disk::Disk& d) {
  // An absent track has no sectors and adds nothing, so the result is packed: no gap is left for
  // it. The DIM and DCP tests with missing tracks and the one-sided images count on this.
  Bytes all;
  for (const disk::Track& t : d.tracks) {
    for (const disk::Sector& s : t.sectors) {
      all.insert(all.end(), s.data.begin(), s.data.end());
    }
  }
  return all;
}

bool HasLoss(const formats::WriteResult& w, Loss what) {
  for (const formats::LossNote& n : w.losses) {
    if (n.what == what) return true;
  }
  return false;
}

// The same sectors, IDs, marks and bytes; rates and D88 facts aside.
void ExpectSameSectors(const disk::Disk& want, const disk::Disk& got) {
  // SameSectors answers yes or no, so a failure here does not say which sector differs. The ASSERT
  // leaves this helper alone; the test that called it runs on with its next line.
  ASSERT_TRUE(disk::SameSectors(want, got));
}

// Both lookups go through at(), so a track or sector that a reader failed to produce throws
// std::out_of_range instead of reading past a vector. Here i is the position in stored order,
// counted from 0, not the R number.
const disk::Sector& SectorAt(const disk::Disk& d, int t, std::size_t i) {
  return d.tracks.at(static_cast<std::size_t>(t)).sectors.at(i);
}

// Takes the reader from the table by name, as a user of the library would. EXPECT stands here
// because the fatal ASSERT macros need a function that returns void. The name has to be one that
// the table holds.
formats::ReadResult ReadAs(const char* name, const Bytes& b) {
  const formats::Format* f = formats::Find(name);
  EXPECT_NE(f, nullptr) << name;
  return f->read(b.data(), b.size());
}

// ----------------------------------------------------------------------
// Files built from the layouts.

Bytes BuildFdi(const disk::Disk& d, int sectors, int n, int heads,
               int cylinders, std::uint32_t headerSize = 4096,
               std::uint32_t type = 0x90) {
  // The last field ends at 0x20, so headerSize must be at least that much. The sector data starts
  // right at headerSize, which lets a test move it.
  Bytes b(headerSize, 0);
  std::uint32_t size = 128u << n;
  Put32(b, 0x04, type);
  Put32(b, 0x08, headerSize);
  // The data size is stored as well as the numbers it comes from, and the reader is expected to
  // compare them. For 8 sectors of 1024 bytes, 2 heads and 77 cylinders it is 1024 * 8 * 2 * 77 =
  // 1261568.
  Put32(b, 0x0C,
        size * static_cast<std::uint32_t>(sectors * heads * cylinders));
  Put32(b, 0x10, size);
  Put32(b, 0x14, static_cast<std::uint32_t>(sectors));
  Put32(b, 0x18, static_cast<std::uint32_t>(heads));
  Put32(b, 0x1C, static_cast<std::uint32_t>(cylinders));
  for (int c = 0; c < cylinders; ++c) {
    for (int h = 0; h < heads; ++h) {
      // The model keeps two entries per cylinder even for one head, so the index is c * 2 + h and
      // not c * heads + h. With heads = 1 this takes entries 0, 2, 4 and so on.
      for (const disk::Sector& s :
           d.tracks[static_cast<std::size_t>(c * 2 + h)].sectors) {
        b.insert(b.end(), s.data.begin(), s.data.end());
      }
    }
  }
  return b;
}

// Returns the 256-byte header with the media byte and the signature. The track flags, one byte
// each from offset 1, stay 0; callers set the ones they need and append the track data themselves.
Bytes DimHeader(std::uint8_t media) {
  Bytes b(0x100, 0);
  b[0] = media;
  std::memcpy(b.data() + 0xAB, "DIFC HEADER  ", 13);
  return b;
}

// One slot of the sector table. t and slot say where the entry goes, while c, h, r and n are the
// ID stored in it and may disagree with that place. fill is the byte the sector reads as when no
// data is stored for it.
struct FddEntry {
  int t, slot;
  std::uint8_t c, h, r, n, fill, ddam, mfm, hd;
  // The value 1 is a signal to BuildFdd and does not reach the file. Other values are stored as
  // given: the tests use 0 and 0xFFFFFFFF for a sector that has a fill byte and no stored data,
  // and bad offsets for the hostile cases.
  std::uint32_t offset;  // 1: append the data given
  Bytes data;
};

Bytes BuildFdd(const std::vector<FddEntry>& entries, const char* memo = "",
               int protect = 0) {
  // The table runs from 0xDC to 0xC3DC: 160 tracks of 26 slots of 12 bytes, 49920 in all. Sector
  // data is appended after the whole header of 0xC3FC bytes.
  Bytes b(0xC3FC, 0);
  std::memcpy(b.data(), "VFD1.00", 8);
  std::memcpy(b.data() + 8, memo, std::strlen(memo));
  Put16(b, 0x88, static_cast<std::uint32_t>(protect));
  // 0xFF in the first byte marks a slot as unused. Without this the zeroed table would read as
  // 4160 sectors with C 0.
  for (std::size_t i = 0xDC; i < 0xC3DC; i += 12) b[i] = 0xFF;
  for (const FddEntry& e : entries) {
    // Slots are found by track and position, not by R. Track 5, slot 0 is row 130, at 0xDC + 130 *
    // 12 = 1780.
    std::size_t at = 0xDC + static_cast<std::size_t>(e.t * 26 + e.slot) * 12;
    b[at] = e.c;
    b[at + 1] = e.h;
    b[at + 2] = e.r;
    b[at + 3] = e.n;
    b[at + 4] = e.fill;
    b[at + 5] = e.ddam;
    b[at + 6] = e.mfm;
    b[at + 7] = e.hd;
    std::uint32_t off = e.offset;
    if (off == 1) {
      // The offset is taken before the insert, since the data begins where the file ends now. Only
      // the index at is kept over the insert, because growing b may move its storage.
      off = static_cast<std::uint32_t>(b.size());
      b.insert(b.end(), e.data.begin(), e.data.end());
    }
    Put32(b, at + 8, off);
  }
  return b;
}

// A sector as both NFD revisions describe it. pda is the device byte, from which the tests expect
// the data rate: 0x90 gives 500 kbps and 0x10 gives 250. retries counts the extra reads stored
// after the first; BuildNfdR0 ignores it.
struct NfdSector {
  int t;
  std::uint8_t c, h, r, n, mfm, ddam, status, pda;
  Bytes data;
  int retries = 0;
};

Bytes BuildNfdR0(const std::vector<NfdSector>& sectors, const char* comment,
                 int protect) {
  // The r0 table has a fixed size: 163 tracks of 26 slots of 16 bytes from 0x120, which ends at
  // 0x10A00. The header goes on for 16 more bytes, and sector data follows at 0x10A10.
  Bytes b(0x10A10, 0);
  std::memcpy(b.data(), "T98FDDIMAGE.R0", 15);
  std::memcpy(b.data() + 0x10, comment, std::strlen(comment));
  Put32(b, 0x110, 0x10A10);
  b[0x114] = static_cast<unsigned char>(protect);
  b[0x115] = 2;
  for (std::size_t i = 0x120; i < 0x120 + 163 * 26 * 16; i += 16) {
    b[i] = 0xFF;
  }
  std::vector<int> used(163, 0);
  for (const NfdSector& s : sectors) {
    // used counts the slots already taken on each track, so sectors fill a track's slots in the
    // order they are listed. The first sector of track 3 lands in row 78, at 0x120 + 78 * 16 =
    // 0x600.
    std::size_t at =
        0x120 + static_cast<std::size_t>(
                    s.t * 26 + used[static_cast<std::size_t>(s.t)]++) *
                    16;
    b[at] = s.c;
    b[at + 1] = s.h;
    b[at + 2] = s.r;
    b[at + 3] = s.n;
    b[at + 4] = s.mfm;
    b[at + 5] = s.ddam;
    b[at + 6] = s.status;
    b[at + 10] = s.pda;
  }
  // Data in table order: track by track (sectors were given in order).
  for (const NfdSector& s : sectors) {
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  return b;
}

// A special read of a track: length bytes, stored retries + 1 times, which belong to no sector. A
// reader has to step over them to find the data of the tracks that follow.
struct NfdDiag {
  int t;
  std::uint32_t length;
  int retries;
};

Bytes BuildNfdR1(const std::vector<NfdSector>& sectors,
                 const std::vector<NfdDiag>& diags) {
  // Revision 1 has a table of 164 track offsets from 0x120, which ends at 0x3B0, in place of the
  // fixed sector table. Each track that has something gets its own header further on, so the
  // header part grows with the disk.
  Bytes b(0x3C0, 0);
  std::memcpy(b.data(), "T98FDDIMAGE.R1", 15);
  b[0x115] = 2;
  // Sector data is gathered apart because the track headers must all come first. Put straight into
  // b, it would land between two track headers and break the offsets taken from b.size().
  Bytes data;
  for (int t = 0; t < 164; ++t) {
    std::vector<const NfdSector*> mine;
    std::vector<const NfdDiag*> special;
    for (const NfdSector& s : sectors) {
      if (s.t == t) mine.push_back(&s);
    }
    for (const NfdDiag& g : diags) {
      if (g.t == t) special.push_back(&g);
    }
    // A track with neither sectors nor special reads keeps offset 0 in the table, which stands for
    // an absent track.
    if (mine.empty() && special.empty()) continue;
    Put32(b, 0x120 + 4 * static_cast<std::size_t>(t),
          static_cast<std::uint32_t>(b.size()));
    std::size_t head = b.size();
    // One 16-byte track header, then a 16-byte row for each sector and for each special read. All
    // are made at once, zeroed, and filled by index below.
    b.resize(head + 16 * (1 + mine.size() + special.size()), 0);
    Put16(b, head, static_cast<std::uint32_t>(mine.size()));
    Put16(b, head + 2, static_cast<std::uint32_t>(special.size()));
    std::size_t at = head + 16;
    for (const NfdSector* s : mine) {
      b[at] = s->c;
      b[at + 1] = s->h;
      b[at + 2] = s->r;
      b[at + 3] = s->n;
      b[at + 4] = s->mfm;
      b[at + 5] = s->ddam;
      b[at + 6] = s->status;
      // The retry count takes the place at +10 that the device byte has in r0, and the device byte
      // moves to +11. A reader that shared one row layout between the revisions would take the
      // wrong byte for the rate.
      b[at + 10] = static_cast<unsigned char>(s->retries);
      b[at + 11] = s->pda;
      at += 16;
      // Runs retries + 1 times, so retries = 2 stores three copies. The first is the true one; in
      // the others byte 0 is inverted, so a reader that takes a re-read for the sector, or for the
      // next sector, fails the comparison.
      for (int k = 0; k <= s->retries; ++k) {
        Bytes copy = s->data;
        if (k > 0) copy[0] ^= 0xFF;  // a differing re-read
        data.insert(data.end(), copy.begin(), copy.end());
      }
    }
    for (const NfdDiag* g : special) {
      b[at + 9] = static_cast<unsigned char>(g->retries);
      Put32(b, at + 10, g->length);
      at += 16;
      // The filler goes after this track's sectors and before the next track's. With length 300
      // and one retry it is 600 bytes, and a reader that overlooks them finds later tracks shifted
      // by that much.
      data.insert(data.end(),
                  static_cast<std::size_t>(g->length) *
                      static_cast<std::size_t>(g->retries + 1),
                  0x5A);
    }
  }
  // The header size can be stored only now, when the last track header is in, and must be stored
  // before the data is appended, as it also tells where the data starts.
  Put32(b, 0x110, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// stored and all fill the header, while the data comes from the present tracks of d. The two are
// not checked against each other, so a caller has to name in stored exactly the tracks it left in
// d, or set all for a full disk.
Bytes BuildDcp(std::uint8_t media, const std::vector<int>& stored, bool all,
               const disk::Disk& d) {
  // 0xA2 bytes: the media byte, one map byte for each of 160 tracks, and the flag at 0xA1 that
  // says every track is stored.
  Bytes b(0xA2, 0);
  b[0] = media;
  for (int t : stored) b[1 + static_cast<std::size_t>(t)] = 1;
  b[0xA1] = all ? 1 : 0;
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    if (!d.tracks[t].present) continue;
    for (const disk::Sector& s : d.tracks[t].sectors) {
      b.insert(b.end(), s.data.begin(), s.data.end());
    }
  }
  return b;
}

// ----------------------------------------------------------------------
// The model and D88.

std::vector<std::string> RealImages() {
  std::vector<std::string> paths;
  std::string dir = std::string(D88CUT_SOURCE_DIR) + "/tests/images/";
  // A directory that cannot be opened gives an empty list and no error here. The test that uses
  // the list demands at least five images, so a wrong path cannot pass unseen.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
      if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".d88") {
        paths.push_back(dir + name);
      }
    }
    closedir(d);
  }
  return paths;
}

// Returns an empty vector when the file cannot be opened, which a caller cannot tell from an empty
// file. The tests compare the result with content that is not empty, so either case fails there.
Bytes ReadWhole(const std::string& path) {
  Bytes b;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return b;
  unsigned char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    b.insert(b.end(), buf, buf + got);
  }
  std::fclose(f);
  return b;
}

// A D88 file with several disks is just the disks one after another, so appending each in turn to
// the same buffer gives the whole file.
Bytes WriteAllD88(const std::vector<disk::Disk>& disks) {
  Bytes out;
  for (const disk::Disk& d : disks) d88::AppendD88(d, out);
  return out;
}

TEST(D88Disk, RealImagesWriteBackByteForByte) {
  std::vector<std::string> paths = RealImages();
  ASSERT_GE(paths.size(), 5u);
  for (const std::string& path : paths) {
    Bytes file = ReadWhole(path);
    d88::DiskReadResult got = d88::ReadD88Disks(file.data(), file.size());
    ASSERT_EQ(got.error, d88::DiskError::kNone) << path;
    EXPECT_EQ(got.trailing, 0u) << path;
    // The file itself is the expected output, byte for byte. Only the truncated image is allowed a
    // difference, and only in one count field.
    Bytes want = file;
    if (path.find("truncated") != std::string::npos) {
      // Its last track ends after the first of the 16 sectors its header
      // counts: written again, the count says the one sector there is.
      std::size_t last = d88::GetU32(file.data() + d88::TrackEntry(79));
      ASSERT_EQ(d88::GetU16(file.data() + last + d88::kCountField), 16u);
      // The reader accepts a track that stops cleanly between two sectors, so this image gives no
      // error. The writer counts the sectors it has, hence 1 in place of 16 in the one sector
      // header that is left.
      Put16(want, last + d88::kCountField, 1);
      EXPECT_EQ(got.disks[0].tracks[79].sectors.size(), 1u);
    }
    EXPECT_EQ(WriteAllD88(got.disks), want) << path;
  }
}

// Disks from the tests' builder that a writer may well get wrong.
std::vector<d88test::Disk> BuilderDisks() {
  // The order matters to the tests below: they pick index 2 for the disk of marks, and 0, 2 and 3
  // for the chain. Add new disks at the end.
  std::vector<d88test::Disk> disks;
  disks.push_back(d88test::FullDisk());
  disks.push_back(d88test::PlanDisk());
  d88test::Disk marks;
  // The length of 16 is given so that the string keeps the zero byte and what follows it. A writer
  // that copied the name as a C string would stop after MARKS and lose the rest.
  marks.name = std::string("MARKS\0junk after", 16);
  marks.mediaType = 0x20;
  marks.writeProtect = 0x10;
  marks.AddTrack(0, 0, 0, 26, 0).AddTrack(1).AddTrack(5, 9, 3, 4, 2);
  // Density 0x40 is what the D88 reader turns into the fm flag of the model.
  for (d88test::Sector& s : marks.tracks[0]) s.density = 0x40;
  // At counts by R from 1, while SectorAt in the field test counts from 0: R 3 here is SectorAt(d,
  // 1, 2) there.
  marks.At(1, 3).deleted = 0x10;
  marks.At(1, 4).status = 0xB0;
  marks.At(1, 5).status = 0xA0;
  marks.At(1, 6).data.resize(100);  // shorter than 128 << N
  marks.At(1, 7).data.clear();
  marks.At(1, 7).status = 0xF0;
  marks.At(5, 2).data.resize(600);  // longer
  marks.tracks[7] = {};             // an entry with no sector at all
  disks.push_back(marks);
  d88test::Disk odd;
  odd.mediaType = 0x10;
  odd.AddTrack(2);
  std::swap(odd.tracks[2][0], odd.tracks[2][9]);  // not in R order
  odd.tracks[2][3].r = 0xF5;
  // The size code now disagrees with the stored data, which stays as AddTrack made it. The bytes
  // must come back by the stored data size, not by a size worked out from N.
  odd.tracks[2][4].n = 0x07;
  disks.push_back(odd);
  return disks;
}

TEST(D88Disk, BuilderImagesWriteBackByteForByte) {
  for (const d88test::Disk& d : BuilderDisks()) {
    Bytes file = d.Build();
    d88::DiskReadResult got = d88::ReadD88Disks(file.data(), file.size());
    ASSERT_EQ(got.error, d88::DiskError::kNone) << d.name;
    ASSERT_EQ(got.disks.size(), 1u);
    EXPECT_EQ(WriteAllD88(got.disks), file) << d.name;
  }
  // Several disks chained in one file.
  std::vector<d88test::Disk> all = BuilderDisks();
  // Each disk has a different length, so the reader finds the second and third only by following
  // the size field of the disk before.
  Bytes chain =
      d88test::Concat({all[0].Build(), all[2].Build(), all[3].Build()});
  d88::DiskReadResult got = d88::ReadD88Disks(chain.data(), chain.size());
  ASSERT_EQ(got.error, d88::DiskError::kNone);
  ASSERT_EQ(got.disks.size(), 3u);
  EXPECT_EQ(WriteAllD88(got.disks), chain);
}

TEST(D88Disk, ReadsEachFieldIntoTheModel) {
  Bytes file = BuilderDisks()[2].Build();
  d88::DiskReadResult got = d88::ReadD88Disks(file.data(), file.size());
  ASSERT_EQ(got.error, d88::DiskError::kNone);
  const disk::Disk& d = got.disks[0];
  EXPECT_TRUE(d.d88.fromD88);
  // Compares all 17 bytes of the name field, with the zero after MARKS, the bytes behind it and
  // the closing zero. A string comparison would stop at the first zero.
  EXPECT_EQ(std::memcmp(d.d88.name, "MARKS\0junk after\0", 17), 0);
  EXPECT_EQ(d.d88.media, 0x20);
  EXPECT_EQ(d.d88.writeProtect, 0x10);
  EXPECT_TRUE(d.writeProtected);
  EXPECT_EQ(d.d88.headerSize, 0x2B0u);
  // The track list ends at the last entry in use. Entry 7 has an offset but no sectors, so it
  // counts, is present and is empty; entry 6 has no offset and is absent. The two states must stay
  // apart for the file to be written back unchanged.
  ASSERT_EQ(d.tracks.size(), 8u);
  EXPECT_TRUE(d.tracks[7].present);
  EXPECT_TRUE(d.tracks[7].sectors.empty());
  EXPECT_FALSE(d.tracks[6].present);
  ASSERT_EQ(d.tracks[0].sectors.size(), 26u);
  EXPECT_TRUE(SectorAt(d, 0, 0).fm);
  EXPECT_EQ(SectorAt(d, 0, 0).data.size(), 128u);
  EXPECT_FALSE(SectorAt(d, 1, 0).fm);
  EXPECT_TRUE(SectorAt(d, 1, 2).deleted);
  EXPECT_FALSE(SectorAt(d, 1, 1).deleted);
  EXPECT_EQ(SectorAt(d, 1, 3).status, 0xB0);
  EXPECT_EQ(SectorAt(d, 1, 4).status, 0xA0);
  // N says 256 bytes, but the sector holds the 100 its data size field gives. The same goes for
  // the 600 bytes under N 2 further down, where 128 << 2 would be 512.
  EXPECT_EQ(SectorAt(d, 1, 5).data.size(), 100u);
  EXPECT_EQ(SectorAt(d, 1, 5).data, Data(1, 6, 100));
  EXPECT_TRUE(SectorAt(d, 1, 6).data.empty());
  const disk::Sector& s = SectorAt(d, 5, 1);
  EXPECT_EQ(s.c, 9);
  EXPECT_EQ(s.h, 3);
  EXPECT_EQ(s.r, 2);
  EXPECT_EQ(s.n, 2);
  EXPECT_EQ(s.data.size(), 600u);
  EXPECT_EQ(disk::SectorCount(d), 26u + 16u + 4u);
}

TEST(D88Disk, ShortTableHeaderWritesBackByteForByte) {
  // A writer of a 160-entry table: the first track right at 0x2A0.
  Bytes full = d88test::FullDisk().Build();
  Bytes b(full.begin(), full.begin() + 0x2A0);
  // Leaves out the 16 bytes from 0x2A0 to 0x2B0, which are the last four entries of a 164-entry
  // table. Everything behind them moves down by 16.
  b.insert(b.end(), full.begin() + 0x2B0, full.end());
  for (int t = 0; t < 160; ++t) {
    std::uint32_t off = d88::GetU32(b.data() + d88::TrackEntry(t));
    // Offsets count from the start of the disk, so each shrinks by the 16 bytes removed. A zero
    // means no track and has to stay zero, since subtracting would turn it into a huge offset.
    if (off != 0) Put32(b, d88::TrackEntry(t), off - 16);
  }
  Put32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
  d88::DiskReadResult got = d88::ReadD88Disks(b.data(), b.size());
  ASSERT_EQ(got.error, d88::DiskError::kNone);
  // The model remembers the header size it was read with. Without it the writer could not know to
  // leave the four entries out again, and the last comparison would fail.
  EXPECT_EQ(got.disks[0].d88.headerSize, 0x2A0u);
  EXPECT_EQ(disk::SectorCount(got.disks[0]), 80u * 16u);
  EXPECT_EQ(WriteAllD88(got.disks), b);
}

TEST(D88Disk, ModelMadeInCodeWritesWhatTheBuilderBuilds) {
  // A disk from another container (no D88 facts) takes its D88 name from
  // its comment, cut whole at 16 bytes; media and protection cross.
  disk::Disk d = Regular(1, 16, 1, 250, 0x00);
  d.comment = "A COMMENT LONGER THAN SIXTEEN";
  d.writeProtected = true;
  Bytes out;
  d88::AppendD88(d, out);
  d88test::Disk want;
  want.name = "A COMMENT LONGER";
  want.writeProtect = 0x10;
  want.AddTrack(0).AddTrack(1);
  EXPECT_EQ(out, want.Build());
  // A two-byte character that would straddle byte 16 is left out whole.
  d.comment = std::string(15, 'x') + "\x83\x41";
  // AppendD88 adds to what is there, so the buffer is emptied first; otherwise out[15] would still
  // be a byte of the first disk. The name has 15 letters, so the pair 0x83 0x41 would need bytes
  // 15 and 16, and byte 15 is left zero.
  out.clear();
  d88::AppendD88(d, out);
  EXPECT_EQ(out[15], 0);
  EXPECT_EQ(out[14], 'x');
}

TEST(D88Disk, TracksWithoutSectorsKeepTheirOwnOffsets) {
  // Tracks 2 and 3 formatted with nothing readable between full ones, and
  // tracks 8 and 9 the same at the end: written, read, written again.
  disk::Disk d = Regular(4, 16, 1, 0, 0x00);
  d.tracks[2].sectors.clear();
  d.tracks[3].sectors.clear();
  d.tracks[6] = disk::Track{};  // absent
  // The disk has entries 0 to 7 so far; At makes the ones past the end. They are marked present
  // but get no sectors.
  d.At(8).present = true;
  d.At(9).present = true;
  Bytes once;
  d88::AppendD88(d, once);
  d88::DiskReadResult got = d88::ReadD88Disks(once.data(), once.size());
  ASSERT_EQ(got.error, d88::DiskError::kNone);
  const disk::Disk& back = got.disks[0];
  ExpectSameSectors(d, back);
  for (int t : {2, 3, 8, 9}) {
    EXPECT_TRUE(back.tracks[static_cast<std::size_t>(t)].present) << t;
  }
  EXPECT_FALSE(back.tracks[6].present);
  EXPECT_EQ(d88::GetU32(once.data() + d88::TrackEntry(6)), 0u);
  std::uint32_t e2 = d88::GetU32(once.data() + d88::TrackEntry(2));
  std::uint32_t e3 = d88::GetU32(once.data() + d88::TrackEntry(3));
  // An empty track between others is stored as a header with a sector count of 0. That gives each
  // its own offset, as two entries with one offset on a real track are refused with kTrackShared.
  EXPECT_NE(e2, e3);
  EXPECT_EQ(d88::GetU16(once.data() + e2 + d88::kCountField), 0u);
  // Empty tracks at the very end point at the end of the disk, and both may hold that same offset.
  // The reader has to allow an offset equal to the disk size, while size + 1 is an error in the
  // hostile table below.
  EXPECT_EQ(d88::GetU32(once.data() + d88::TrackEntry(8)), once.size());
  EXPECT_EQ(d88::GetU32(once.data() + d88::TrackEntry(9)), once.size());
  Bytes twice;
  d88::AppendD88(back, twice);
  EXPECT_EQ(twice, once);
}

TEST(D88Disk, RecognisedByItsChainOfSizes) {
  Bytes one = d88test::FullDisk().Build();
  Bytes chain = d88test::Concat({one, one});
  int sure = 0;
  EXPECT_EQ(formats::Recognise(chain.data(), chain.size(), &sure),
            formats::Find("d88"));
  EXPECT_EQ(sure, formats::kBySignature);
  // Recognition rests on the chain of sizes covering the file exactly. An unknown media byte
  // lowers the certainty from kBySignature to kByHeader but does not rule the format out.
  chain[d88::kMediaField] = 0x77;  // a media byte no tool names
  EXPECT_EQ(formats::Recognise(chain.data(), chain.size(), &sure),
            formats::Find("d88"));
  EXPECT_EQ(sure, formats::kByHeader);
  // One byte less and the second disk's size field points past the end, so the chain no longer
  // closes. The recogniser is called directly, to see its own answer instead of the choice made
  // over the whole table.
  chain.resize(chain.size() - 1);  // the second disk cut short
  EXPECT_EQ(formats::Find("d88")->recognise(chain.data(), chain.size()),
            formats::kNot);
}

// Each case starts from a full, valid disk and spoils one thing, so the code expected is the one
// for that fault. A lambda without captures converts to the plain function pointer.
struct D88Hostile {
  const char* what;
  void (*mutate)(Bytes&);
  d88::DiskError error;
};

const D88Hostile kD88Hostile[] = {
    {"empty", [](Bytes& b) { b.clear(); }, d88::DiskError::kNoDisk},
    {"shorter than a header", [](Bytes& b) { b.resize(0x2AF); },
     d88::DiskError::kNoDisk},
    {"disk size under the header",
     [](Bytes& b) { Put32(b, d88::kDiskSizeField, 0x100); },
     d88::DiskError::kDiskSize},
    {"disk size past the file",
     [](Bytes& b) {
       Put32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size() + 1));
     },
     d88::DiskError::kDiskSize},
    {"disk size at its limit",
     [](Bytes& b) { Put32(b, d88::kDiskSizeField, 0xFFFFFFFFu); },
     d88::DiskError::kDiskSize},
    {"track inside the header",
     [](Bytes& b) { Put32(b, d88::TrackEntry(3), 0x100); },
     d88::DiskError::kTrackOffset},
    {"track past the disk",
     [](Bytes& b) {
       Put32(b, d88::TrackEntry(3), static_cast<std::uint32_t>(b.size() + 1));
     },
     d88::DiskError::kTrackOffset},
    {"two entries share a track",
     [](Bytes& b) {
       // Gives entry 5 the offset of entry 2, a track with sectors. Read without complaint, the
       // same bytes would become two tracks.
       Put32(b, d88::TrackEntry(5), d88::GetU32(b.data() + d88::TrackEntry(2)));
     },
     d88::DiskError::kTrackShared},
    {"sector data past the track",
     [](Bytes& b) {
       std::size_t at = d88::GetU32(b.data() + d88::TrackEntry(0));
       Put16(b, at + d88::kDataSizeField, 0xFFFF);
     },
     d88::DiskError::kSectorCut},
    {"last track cut inside a header",
     [](Bytes& b) {
       // A sector here is a 16-byte header and 256 data bytes. Taking 264 off the end leaves the
       // last header with 8 of its 16 bytes. The disk size is then set to the new length, or
       // kDiskSize would be reported before the cut sector is reached.
       b.resize(b.size() - 256 - 8);
       Put32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
     },
     d88::DiskError::kSectorCut},
};

TEST(D88Disk, HostileImagesEndInTheirCode) {
  for (const D88Hostile& c : kD88Hostile) {
    Bytes b = d88test::FullDisk().Build();
    c.mutate(b);
    // Shrinking a vector keeps its old storage, so a read past the new end could go unnoticed in
    // b. The copy is allocated for its own length, where a memory checker can catch it.
    Bytes exact(b);  // exactly as long as the reader is told
    d88::DiskReadResult got = d88::ReadD88Disks(exact.data(), exact.size());
    EXPECT_EQ(got.error, c.error) << c.what;
    // On an error no disk may be handed out, not even those read before the bad spot.
    EXPECT_TRUE(got.disks.empty() || got.error == d88::DiskError::kNone)
        << c.what;
  }
}

TEST(D88Disk, ClaimedCountsCostNoMoreThanTheBytes) {
  // Every header claims 65,535 sectors; the track holds three.
  d88test::Disk d;
  d.AddTrack(0, 0, 0, 3, 1);
  for (d88test::Sector& s : d.tracks[0]) s.count = 0xFFFF;
  Bytes b = d.Build();
  d88::DiskReadResult got = d88::ReadD88Disks(b.data(), b.size());
  ASSERT_EQ(got.error, d88::DiskError::kNone);
  EXPECT_EQ(got.disks[0].tracks[0].sectors.size(), 3u);
  // Room may be reserved by the bytes there are, not by the claimed count. Three sectors take 3 *
  // (16 + 256) = 816 bytes, so at most 816 / 16 = 51 headers could fit, against the 65,535
  // claimed.
  EXPECT_LE(got.disks[0].tracks[0].sectors.capacity(),
            (b.size() - d88::kDiskHeaderSize) / d88::kSectorHeaderSize);
  // 65 chained empty disks: more than the chain may hold.
  Bytes one = d88test::Disk().Build();
  std::vector<Bytes> many(65, one);
  Bytes chain = d88test::Concat(many);
  got = d88::ReadD88Disks(chain.data(), chain.size());
  EXPECT_EQ(got.error, d88::DiskError::kTooManyDisks);
  // Exactly 64 disks must still pass, so the pair of checks pins the limit from both sides.
  many.resize(64);
  chain = d88test::Concat(many);
  got = d88::ReadD88Disks(chain.data(), chain.size());
  EXPECT_EQ(got.error, d88::DiskError::kNone);
  EXPECT_EQ(got.disks.size(), 64u);
}

// ----------------------------------------------------------------------
// Each container read from a file built from its layout.

TEST(Formats, FdiReadsFromItsHeaderSize) {
  disk::Disk want = Regular(77, 8, 3, 500);
  // The usual 4096, the smallest header that holds all fields, and an odd size. A reader that
  // assumed 4096 would fail the last two.
  for (std::uint32_t header : {4096u, 0x20u, 0x1234u}) {
    Bytes b = BuildFdi(want, 8, 3, 2, 77, header);
    int sure = 0;
    EXPECT_EQ(formats::Recognise(b.data(), b.size(), &sure),
              formats::Find("fdi"));
    EXPECT_EQ(sure, formats::kByHeader);
    formats::ReadResult r = ReadAs("fdi", b);
    ASSERT_EQ(r.status.code, Code::kOk) << header;
    ExpectSameSectors(want, r.disks[0]);
    EXPECT_EQ(SectorAt(r.disks[0], 0, 0).rateKbps, 500);
    EXPECT_EQ(r.disks[0].d88.media, 0x20);
  }
  // One head: track C x 1 + 0 is cylinder C's head 0.
  disk::Disk one = Regular(40, 16, 1, 250, 0x00);
  // Empties every head 1 entry. The built file has 40 tracks in a row, and the reader must spread
  // them over entries 0, 2, 4 and so on instead of filling 0 to 39.
  for (std::size_t t = 1; t < one.tracks.size(); t += 2) one.tracks[t] = {};
  formats::ReadResult r =
      ReadAs("fdi", BuildFdi(one, 16, 1, 1, 40, 4096, 0x50));
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(one, r.disks[0]);
  EXPECT_EQ(r.disks[0].heads, 1);
  EXPECT_EQ(r.disks[0].d88.media, 0x00);
}

TEST(Formats, DimReadsPackedFixedAndUnflaggedTracks) {
  disk::Disk full = Regular(77, 8, 3, 500);
  // Every flag set.
  Bytes b = DimHeader(0x00);
  for (int t = 0; t < 154; ++t) b[1 + static_cast<std::size_t>(t)] = 1;
  Bytes data = FlatOf(full);
  b.insert(b.end(), data.begin(), data.end());
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("dim"));
  formats::ReadResult r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(full, r.disks[0]);

  // Tracks 3 and 10 not flagged and not stored: the rest packed.
  disk::Disk packed = Regular(6, 8, 3, 500);
  // The flags for these two tracks stay 0 and FlatOf skips them, so 10 tracks of data follow the
  // header for 12 entries. Track 4 must be read from the fourth place, not the fifth.
  packed.tracks[3] = {};
  packed.tracks[10] = {};
  b = DimHeader(0x00);
  for (int t = 0; t < 12; ++t) {
    if (t != 3 && t != 10) b[1 + static_cast<std::size_t>(t)] = 1;
  }
  data = FlatOf(packed);
  b.insert(b.end(), data.begin(), data.end());
  r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(packed, r.disks[0]);
  EXPECT_FALSE(r.disks[0].tracks[3].present);

  // Track 3 not flagged but kept in its place: read at fixed places.
  b.insert(b.begin() + 0x100 + 3 * 8192, 8192, 0xEE);
  // Now 9 tracks are flagged, 0 to 2 and 4 to 9, but the file holds 10 blocks of 8192 bytes, with
  // 0xEE in the place of track 3. The length is what tells the reader this is not the packed form:
  // 10 blocks reach exactly to track 9 at fixed places.
  b.resize(0x100 + 10 * 8192);
  b[1 + 10] = 0;
  b[1 + 11] = 0;
  b[1 + 9] = 1;
  r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  EXPECT_FALSE(r.disks[0].tracks[3].present);
  EXPECT_EQ(SectorAt(r.disks[0], 4, 0).data, Data(4, 1, 1024));
  EXPECT_EQ(SectorAt(r.disks[0], 9, 7).data, Data(9, 8, 1024));

  // 2HS (media 1): R 10..18, but R 1 first on cylinder 0, as MAME's loader
  // numbers them; written back as 2HS.
  disk::Disk hs = Regular(77, 9, 3, 500);
  // Position i gets R i + 10, so 10 to 18. On entries 0 and 1, the two heads of cylinder 0, the
  // first sector gets R 1 instead of 10.
  for (std::size_t t = 0; t < hs.tracks.size(); ++t) {
    for (std::size_t i = 0; i < 9; ++i) {
      hs.tracks[t].sectors[i].r =
          static_cast<std::uint8_t>(t < 2 && i == 0 ? 1 : i + 10);
    }
  }
  b = DimHeader(0x01);
  data = FlatOf(hs);
  b.insert(b.end(), data.begin(), data.end());
  r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(hs, r.disks[0]);
  formats::WriteResult hw = formats::Find("dim")->write(hs, {});
  ASSERT_EQ(hw.status.code, Code::kOk);
  ASSERT_EQ(hw.bytes.size(), b.size());
  EXPECT_EQ(hw.bytes[0], 0x01);
  // Compared from 0x100 on because the headers may differ: the one built here has no track flag
  // set.
  EXPECT_TRUE(std::equal(b.begin() + 0x100, b.end(), hw.bytes.begin() + 0x100));
  // 1.44 MB (media 9) and the media-3 size shared with 18 x 512.
  disk::Disk q = Regular(80, 18, 2, 500);
  b = DimHeader(0x09);
  data = FlatOf(q);
  b.insert(b.end(), data.begin(), data.end());
  r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);  // no flags: every track stored
  ExpectSameSectors(q, r.disks[0]);
  // 160 tracks of 9 x 1024 and of 18 x 512 both come to 1474560 bytes, so for media 3 the length
  // cannot decide. The bytes-per-sector field at 0x0B of the boot record does: the pattern data
  // there gives N 3, and 512 gives N 2.
  b[0] = 0x03;
  r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  EXPECT_EQ(SectorAt(r.disks[0], 0, 0).n, 3);  // 9 x 1024 unless the BPB...
  Put16(b, 0x100 + 0x0B, 512);                 // ...says 512
  r = ReadAs("dim", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  EXPECT_EQ(SectorAt(r.disks[0], 0, 0).n, 2);
  EXPECT_EQ(r.disks[0].tracks[0].sectors.size(), 18u);
}

TEST(Formats, FddReadsIdsMarksAndFills) {
  std::vector<FddEntry> e = {
      {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, Data(0, 1, 256)},
      {0, 1, 0, 0, 7, 1, 0xE5, 0, 1, 1, 0xFFFFFFFFu, {}},
      {0, 2, 0, 0, 3, 1, 0x4E, 1, 1, 1, 0, {}},
      {1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, Data(1, 1, 128)},
      {5, 0, 0x50, 0x51, 0x52, 3, 0, 0, 1, 1, 1, Data(5, 1, 1024)},
  };
  // Track 0 holds one stored sector and two filled ones, in slots whose R values are 1, 7 and 3.
  // The reader must keep that order and take each size from N: 128 << 1 = 256 bytes of the fill
  // byte.
  Bytes b = BuildFdd(e, "MEMO TEXT", 1);
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("fdd"));
  formats::ReadResult r = ReadAs("fdd", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  const disk::Disk& d = r.disks[0];
  EXPECT_EQ(d.comment, "MEMO TEXT");
  EXPECT_TRUE(d.writeProtected);
  ASSERT_EQ(d.tracks[0].sectors.size(), 3u);
  EXPECT_EQ(SectorAt(d, 0, 0).data, Data(0, 1, 256));
  EXPECT_EQ(SectorAt(d, 0, 1).r, 7);
  EXPECT_EQ(SectorAt(d, 0, 1).data, Bytes(256, 0xE5));
  EXPECT_EQ(SectorAt(d, 0, 2).data, Bytes(256, 0x4E));
  EXPECT_TRUE(SectorAt(d, 0, 2).deleted);
  EXPECT_FALSE(SectorAt(d, 0, 1).deleted);
  // The rate comes from the entry's last flag: 1 gives 500 kbps, and the 0 in the FM sector of
  // track 1 gives 250.
  EXPECT_EQ(SectorAt(d, 0, 0).rateKbps, 500);
  EXPECT_TRUE(SectorAt(d, 1, 0).fm);
  EXPECT_EQ(SectorAt(d, 1, 0).rateKbps, 250);
  EXPECT_FALSE(SectorAt(d, 0, 0).fm);
  // The table place says track 5, the ID says C 0x50 and H 0x51. The track index must follow the
  // place and the ID must be kept as stored.
  const disk::Sector& s = SectorAt(d, 5, 0);
  EXPECT_EQ(s.c, 0x50);
  EXPECT_EQ(s.h, 0x51);
  EXPECT_EQ(s.r, 0x52);
  EXPECT_EQ(s.data, Data(5, 1, 1024));
  EXPECT_FALSE(d.tracks[4].present);
  EXPECT_EQ(d.tracks.size(), 6u);
}

TEST(Formats, NfdR0KeepsEverySectorsMarks) {
  std::vector<NfdSector> s = {
      {0, 0, 0, 1, 0, 0, 0, 0x00, 0x90, Data(0, 1, 128)},
      {0, 0, 0, 2, 1, 1, 1, 0x10, 0x90, Data(0, 2, 256)},
      {0, 0, 0, 3, 1, 1, 0, 0xB0, 0x90, Data(0, 3, 256)},
      {3, 9, 9, 9, 3, 1, 0, 0x00, 0x10, Data(3, 9, 1024)},
  };
  Bytes b = BuildNfdR0(s, "NFD COMMENT", 1);
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("nfd"));
  formats::ReadResult r = ReadAs("nfd", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  const disk::Disk& d = r.disks[0];
  EXPECT_EQ(d.comment, "NFD COMMENT");
  EXPECT_TRUE(d.writeProtected);
  ASSERT_EQ(d.tracks[0].sectors.size(), 3u);
  EXPECT_TRUE(SectorAt(d, 0, 0).fm);
  EXPECT_FALSE(SectorAt(d, 0, 1).fm);
  EXPECT_TRUE(SectorAt(d, 0, 1).deleted);
  EXPECT_EQ(SectorAt(d, 0, 1).status, 0x10);
  EXPECT_EQ(SectorAt(d, 0, 2).status, 0xB0);
  // r0 stores no data offsets, so a sector is found by adding up the sizes before it: this one
  // starts at 128 + 256 = 384 bytes into the data. A wrong size for an earlier sector would show
  // here.
  EXPECT_EQ(SectorAt(d, 0, 2).data, Data(0, 3, 256));
  EXPECT_EQ(SectorAt(d, 0, 0).rateKbps, 500);
  EXPECT_EQ(SectorAt(d, 3, 0).rateKbps, 250);
  EXPECT_EQ(SectorAt(d, 3, 0).data, Data(3, 9, 1024));
  EXPECT_EQ(SectorAt(d, 3, 0).c, 9);
  EXPECT_FALSE(d.tracks[1].present);
  EXPECT_EQ(d.tracks.size(), 4u);
}

TEST(Formats, NfdR1SkipsRetriesAndSpecialReads) {
  std::vector<NfdSector> s = {
      {0, 0, 0, 1, 3, 1, 0, 0, 0x90, Data(0, 1, 1024), 2},
      {0, 0, 0, 2, 3, 1, 1, 0xB0, 0x90, Data(0, 2, 1024), 0},
      {2, 1, 0, 1, 3, 1, 0, 0, 0x90, Data(2, 1, 1024), 1},
  };
  Bytes b = BuildNfdR1(s, {{0, 300, 1}, {2, 7, 0}});
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("nfd"));
  formats::ReadResult r = ReadAs("nfd", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  const disk::Disk& d = r.disks[0];
  // The special read of 300 bytes must not turn up as a third sector.
  ASSERT_EQ(d.tracks[0].sectors.size(), 2u);
  EXPECT_EQ(SectorAt(d, 0, 0).data, Data(0, 1, 1024));
  EXPECT_EQ(SectorAt(d, 0, 1).data, Data(0, 2, 1024));
  EXPECT_TRUE(SectorAt(d, 0, 1).deleted);
  EXPECT_EQ(SectorAt(d, 0, 1).status, 0xB0);
  ASSERT_EQ(d.tracks[2].sectors.size(), 1u);
  // Track 2's data starts behind three copies and one copy of 1024 bytes on track 0 and two
  // special reads of 300: 4096 + 600 = 4696 bytes in. It comes out right only if retries and
  // special reads were both skipped in full.
  EXPECT_EQ(SectorAt(d, 2, 0).data, Data(2, 1, 1024));
  EXPECT_EQ(SectorAt(d, 2, 0).c, 1);
}

TEST(Formats, DcpReadsByMapFlagAndSize) {
  // Media 0x01, every track by the flag.
  disk::Disk full = Regular(77, 8, 3, 500);
  // The map is empty and the flag alone says that all tracks are stored.
  Bytes b = BuildDcp(0x01, {}, true, full);
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("dcp"));
  formats::ReadResult r = ReadAs("dcp", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(full, r.disks[0]);
  // By the map: tracks 0, 1 and 5 only.
  disk::Disk some = Regular(3, 8, 3, 500);
  // BuildDcp writes what d holds, so the tracks missing from the map are removed from the model
  // too. Track 5 then follows track 1 directly in the file.
  some.tracks[2] = {};
  some.tracks[3] = {};
  some.tracks[4] = {};
  b = BuildDcp(0x01, {0, 1, 5}, false, some);
  r = ReadAs("dcp", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(some, r.disks[0]);
  // Media 0x21 of 80 cylinders, which NP2 would take as 77.
  disk::Disk wide = Regular(80, 26, 1, 500);
  r = ReadAs("dcp", BuildDcp(0x21, {}, true, wide));
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(wide, r.disks[0]);
  // BASIC 2HD: track 0 of 26 x 128 in FM.
  disk::Disk basic = Regular(77, 26, 1, 500);
  // This track has 26 * 128 = 3328 bytes where the others have 6656, so each later track sits 3328
  // bytes earlier than in an even layout. A reader that gave track 0 the common size would be off
  // for the whole disk.
  basic.tracks[0] = Regular(1, 26, 0, 500).tracks[0];
  for (disk::Sector& sec : basic.tracks[0].sectors) sec.fm = true;
  r = ReadAs("dcp", BuildDcp(0x11, {}, true, basic));
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(basic, r.disks[0]);
  // A DIM file is not taken for a DCP one.
  Bytes dim = DimHeader(0x01);
  // The first byte, 0x01, is a valid media byte in both formats, so it cannot decide; the DIM
  // signature has to.
  dim.resize(0x100 + 154 * 9 * 1024);
  EXPECT_EQ(formats::Recognise(dim.data(), dim.size()), formats::Find("dim"));
}

TEST(Formats, DipAndFlatImagesByTheirSize) {
  disk::Disk full = Regular(77, 8, 3, 500);
  // The 256-byte header is filled with a byte of no meaning. The format is known by the total
  // length of 256 + 1261568.
  Bytes b(256, 0x11);
  Bytes data = FlatOf(full);
  b.insert(b.end(), data.begin(), data.end());
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("dip"));
  formats::ReadResult r = ReadAs("dip", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(full, r.disks[0]);

  // bytes is written out instead of computed, so that ASSERT_EQ below checks the geometry against
  // a known image size. 655360 appears twice, as 8 x 512 and 16 x 256, and the length alone cannot
  // tell those apart.
  struct Case {
    int cylinders, sectors, n;
    std::size_t bytes;
  } cases[] = {
      {77, 8, 3, 1261568}, {80, 15, 2, 1228800}, {80, 18, 2, 1474560},
      {80, 9, 2, 737280},  {40, 16, 1, 327680},  {80, 8, 2, 655360},
      {80, 16, 1, 655360}, {80, 8, 3, 1310720},  {77, 26, 1, 1025024},
      {40, 9, 2, 368640},
  };
  for (const Case& c : cases) {
    disk::Disk want = Regular(c.cylinders, c.sectors, c.n);
    Bytes flat = FlatOf(want);
    ASSERT_EQ(flat.size(), c.bytes);
    // The boot record's bytes-per-sector field tells 8 x 512 from 16 x 256.
    Put16(flat, 0x0B, c.n == 2 ? 512 : 256);
    // The patch changed two bytes of the first sector in the file, so the expected sector is taken
    // from the patched bytes. Otherwise the comparison would fail at offset 0x0B.
    want.tracks[0].sectors[0].data =
        Bytes(flat.begin(), flat.begin() + (128 << c.n));
    int sure = 0;
    EXPECT_EQ(formats::Recognise(flat.data(), flat.size(), &sure),
              formats::Find("flat"))
        << c.bytes;
    EXPECT_EQ(sure, formats::kBySize);
    r = ReadAs("flat", flat);
    ASSERT_EQ(r.status.code, Code::kOk) << c.bytes;
    ExpectSameSectors(want, r.disks[0]);
  }
  // 1D, single-sided: head 0's tracks alone, read onto the even entries
  // and written back single-sided.
  disk::Disk one = Regular(40, 16, 1);
  // With the odd entries empty, FlatOf gives 40 * 16 * 256 = 163840 bytes. The one-sided shape
  // must survive reading, or the writer would fill in a second side and double the file.
  for (std::size_t t = 1; t < one.tracks.size(); t += 2) one.tracks[t] = {};
  Bytes oneFlat = FlatOf(one);
  ASSERT_EQ(oneFlat.size(), 163840u);
  r = ReadAs("flat", oneFlat);
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(one, r.disks[0]);
  EXPECT_EQ(r.disks[0].d88.media, 0x30);
  formats::WriteResult back = formats::Find("flat")->write(r.disks[0], {});
  ASSERT_EQ(back.status.code, Code::kOk);
  EXPECT_EQ(back.bytes, oneFlat);
  // HDB: track 0 in FM of 128-byte sectors.
  disk::Disk basic = Regular(77, 26, 1, 500);
  basic.tracks[0] = Regular(1, 26, 0, 500).tracks[0];
  for (disk::Sector& sec : basic.tracks[0].sectors) sec.fm = true;
  r = ReadAs("flat", FlatOf(basic));
  ASSERT_EQ(r.status.code, Code::kOk);
  ExpectSameSectors(basic, r.disks[0]);
  // One byte over a known size, all zeros: no header to go by and no size that fits, so the answer
  // must be no format at all.
  b.assign(1261568 + 1, 0);
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), nullptr);
}

// An IMD file: the header line, a comment, 0x1A, then the tracks given as
// their bytes.
Bytes BuildImd(const std::vector<Bytes>& tracks) {
  const char head[] = "IMD 1.18: 26/12/2026 04:00:00\r\nA COMMENT\x1A";
  // sizeof counts the closing zero of the string, so one is taken off; the text has to end at
  // 0x1A, and the first track follows at once.
  Bytes b(head, head + sizeof head - 1);
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

TEST(Formats, ImdReadsEveryRecordTypeAndMap) {
  // Cylinder 2 head 0 in MFM at 250 kbps, 256-byte sectors, with cylinder
  // and head maps, one sector of each record type 0-8.
  Bytes t0 = {5, 2, 0xC0, 9, 1};
  // Three maps of nine bytes follow the five header bytes, in this order: sector numbers 1 to 9,
  // cylinders 41 to 49, heads all 7. The two bits of 0xC0 in the head byte announce the last two
  // maps, and the head itself is 0.
  for (int r = 1; r <= 9; ++r) t0.push_back(static_cast<unsigned char>(r));
  for (int r = 1; r <= 9; ++r) t0.push_back(static_cast<unsigned char>(40 + r));
  for (int r = 1; r <= 9; ++r) t0.push_back(7);
  for (int type = 0; type <= 8; ++type) {
    t0.push_back(static_cast<unsigned char>(type));
    if (type == 0) continue;
    // After type 0, which has no data, the even types store one fill byte for the whole sector and
    // the odd ones store all 256 bytes. Type 4 is therefore followed by the single byte 0x34.
    if ((type - 1) & 1) {
      t0.push_back(static_cast<unsigned char>(0x30 + type));
    } else {
      Bytes d = Data(4, type, 256);
      t0.insert(t0.end(), d.begin(), d.end());
    }
  }
  // Cylinder 2 head 1 in FM at 500 kbps, sizes from a table: 128 and 300.
  Bytes t1 = {0, 2, 1, 2, 0xFF, 5, 6, 128, 0, 0x2C, 0x01, 1};
  // The size table in the header gives two bytes a sector, low byte first: 128, 0 is 128 and 0x2C,
  // 0x01 is 300. The header's last byte is already the record type of the first sector, which is
  // why only the second one gets its type pushed below.
  Bytes d5 = Data(5, 5, 128), d6 = Data(5, 6, 300);
  t1.insert(t1.end(), d5.begin(), d5.end());
  t1.push_back(1);
  t1.insert(t1.end(), d6.begin(), d6.end());
  Bytes b = BuildImd({t0, t1});
  EXPECT_EQ(formats::Recognise(b.data(), b.size()), formats::Find("imd"));
  formats::ReadResult r = ReadAs("imd", b);
  ASSERT_EQ(r.status.code, Code::kOk);
  const disk::Disk& d = r.disks[0];
  EXPECT_EQ(d.comment, "A COMMENT");
  ASSERT_EQ(d.tracks.size(), 6u);
  EXPECT_FALSE(d.tracks[0].present);
  ASSERT_EQ(d.tracks[4].sectors.size(), 9u);
  for (int type = 0; type <= 8; ++type) {
    const disk::Sector& s = SectorAt(d, 4, static_cast<std::size_t>(type));
    EXPECT_EQ(s.r, type + 1);
    EXPECT_EQ(s.c, 41 + type);
    EXPECT_EQ(s.h, 7);
    EXPECT_EQ(s.n, 1);
    EXPECT_FALSE(s.fm);
    EXPECT_EQ(s.rateKbps, 250);
    if (type == 0) {
      EXPECT_TRUE(s.data.empty());
      EXPECT_EQ(s.status, 0xF0);
      continue;
    }
    // The type less one is a set of bits: 1 for a fill byte, 2 for deleted, 4 for a data error.
    // Type 7 gives 6, so it is deleted, has an error and stores its bytes in full.
    int bits = type - 1;
    EXPECT_EQ(s.deleted, (bits & 2) != 0) << type;
    EXPECT_EQ(s.status, (bits & 4) != 0 ? 0xB0 : 0x00) << type;
    EXPECT_EQ(s.data, (bits & 1) != 0
                          ? Bytes(256, static_cast<unsigned char>(0x30 + type))
                          : Data(4, type, 256))
        << type;
  }
  ASSERT_EQ(d.tracks[5].sectors.size(), 2u);
  EXPECT_TRUE(SectorAt(d, 5, 0).fm);
  EXPECT_EQ(SectorAt(d, 5, 0).rateKbps, 500);
  EXPECT_EQ(SectorAt(d, 5, 0).c, 2);
  EXPECT_EQ(SectorAt(d, 5, 0).h, 1);
  EXPECT_EQ(SectorAt(d, 5, 0).data, d5);
  EXPECT_EQ(SectorAt(d, 5, 1).data, d6);
  // N 1 would mean 256 bytes and N 2 means 512, so 2 is the smallest code with room for 300. The
  // data keeps its real length.
  EXPECT_EQ(SectorAt(d, 5, 1).n, 2);  // 300 bytes: the size that holds them
}

// ----------------------------------------------------------------------
// Writers: what they make reads back to the same sectors.

struct RoundTrip {
  const char* format;
  disk::Disk disk;
};

// Pairs each format with shapes its writer can hold, so that every case is expected to be written
// without force. The 9 x 512 and 16 x 256 disks are left out for dim.
std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;
  for (const char* f : {"fdi", "dim", "nfd", "flat", "d88"}) {
    cases.push_back({f, Regular(77, 8, 3, 500)});
    cases.push_back({f, Regular(80, 18, 2, 500)});
    cases.push_back({f, Regular(80, 15, 2, 500)});
  }
  for (const char* f : {"fdi", "nfd", "flat", "d88", "imd"}) {
    cases.push_back({f, Regular(80, 9, 2, 250, 0x10)});
    cases.push_back({f, Regular(40, 16, 1, 250, 0x00)});
  }
  cases.push_back({"imd", Regular(77, 8, 3, 500)});
  cases.push_back({"imd", Regular(80, 18, 2, 500)});
  // What only NFD and D88 hold: IDs, marks, statuses, mixed sizes, FM.
  disk::Disk odd = Regular(3, 8, 3, 500);
  // Track 0 becomes 26 sectors of 128 bytes in FM while the rest keep 8 of 1024, as on a BASIC 2HD
  // disk. The changes after it each touch another property, so one disk covers them all.
  odd.tracks[0] = Regular(1, 26, 0, 500).tracks[0];
  for (disk::Sector& s : odd.tracks[0].sectors) s.fm = true;
  odd.tracks[1].sectors[2].deleted = true;
  odd.tracks[1].sectors[3].status = 0xB0;
  odd.tracks[1].sectors[4].r = 0xF7;
  odd.tracks[1].sectors[5].c = 0x30;
  std::swap(odd.tracks[2].sectors[0], odd.tracks[2].sectors[6]);
  odd.tracks[3].sectors.resize(3);
  // An absent track between present ones: the reader must not close the gap, or track 5 would come
  // back as track 4.
  odd.tracks[4] = {};
  odd.writeProtected = true;
  odd.comment = "ODD";
  cases.push_back({"nfd", odd});
  cases.push_back({"d88", odd});
  // IMD keeps all of it but the protection, and the data it cannot read.
  odd.writeProtected = false;
  // The nfd and d88 cases were copied on push_back, so changing odd from here on affects the imd
  // case alone.
  odd.tracks[2].sectors[1].data.clear();
  odd.tracks[2].sectors[1].status = 0xF0;
  // A sector of one repeated byte can be stored as a fill record, and the deleted mark must
  // survive that form as well.
  odd.tracks[5].sectors[0].data.assign(1024, 0xE5);
  odd.tracks[5].sectors[0].deleted = true;
  cases.push_back({"imd", odd});
  return cases;
}

TEST(Formats, WritersReadBackTheSameSectors) {
  for (const RoundTrip& c : RoundTrips()) {
    const formats::Format* f = formats::Find(c.format);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->write, nullptr);
    formats::WriteResult w = f->write(c.disk, formats::WriteOptions{});
    ASSERT_EQ(w.status.code, Code::kOk)
        << c.format << " " << c.disk.tracks[0].sectors.size();
    int sure = 0;
    // The file must also be found by its content with no name given, and as this very format. The
    // shapes are shared between formats, so a writer that left out its header would be caught
    // here.
    EXPECT_EQ(formats::Recognise(w.bytes.data(), w.bytes.size(), &sure), f)
        << c.format;
    formats::ReadResult r = f->read(w.bytes.data(), w.bytes.size());
    ASSERT_EQ(r.status.code, Code::kOk) << c.format;
    ASSERT_EQ(r.disks.size(), 1u);
    ExpectSameSectors(c.disk, r.disks[0]);
    // Checked on its own because ExpectSameSectors compares sectors and leaves facts about the
    // disk aside.
    EXPECT_EQ(r.disks[0].writeProtected, c.disk.writeProtected) << c.format;
    EXPECT_FALSE(HasLoss(w, Loss::kDeleted));
    EXPECT_FALSE(HasLoss(w, Loss::kStatus));
  }
}

TEST(Formats, NfdWriterStoresTheLayoutsFields) {
  disk::Disk d = Regular(1, 18, 2, 500);
  // Three neighbouring sectors each get one mark, so a value stored in the wrong row or the wrong
  // byte shows up in the checks below.
  d.tracks[1].sectors[0].status = 0xB0;
  d.tracks[1].sectors[1].deleted = true;
  d.tracks[1].sectors[2].fm = true;
  d.comment = "HELLO";
  formats::WriteResult w = formats::Find("nfd")->write(d, {});
  ASSERT_EQ(w.status.code, Code::kOk);
  const Bytes& b = w.bytes;
  ASSERT_EQ(b.size(), 0x10A10u + 36u * 512u);
  EXPECT_EQ(std::memcmp(b.data(), "T98FDDIMAGE.R0\0", 15), 0);
  EXPECT_EQ(std::memcmp(b.data() + 0x10, "HELLO\0", 6), 0);
  EXPECT_EQ(d88::GetU32(b.data() + 0x110), 0x10A10u);
  // Rows are 16 bytes and each track has 26 of them, used or not, so track 1 starts at 0x120 + 416
  // = 0x2C0 although track 0 has 18 sectors. The rows r + 16 and r + 32 are its second and third
  // sectors.
  std::size_t r = 0x120 + 26 * 16;  // track 1, slot 0
  EXPECT_EQ(b[r + 0], 0);
  EXPECT_EQ(b[r + 1], 1);
  EXPECT_EQ(b[r + 2], 1);
  EXPECT_EQ(b[r + 3], 2);
  EXPECT_EQ(b[r + 4], 1);     // MFM
  EXPECT_EQ(b[r + 6], 0xB0);  // status
  EXPECT_EQ(b[r + 7], 0x44);  // ST0: head 1, abnormal end
  // The controller's ST1 and ST2 at +8 and +9. Bit 5 means a data error in ST1 and, in ST2, that
  // it was in the data field, which is what status 0xB0 stands for.
  EXPECT_EQ(b[r + 8], 0x20);
  EXPECT_EQ(b[r + 9], 0x20);
  EXPECT_EQ(b[r + 10], 0x30);           // 18 x 512: the 1.44 MB device
  EXPECT_EQ(b[r + 16 + 5], 1);          // deleted
  EXPECT_EQ(b[r + 32 + 4], 0);          // FM
  EXPECT_EQ(b[0x120 + 18 * 16], 0xFF);  // slot 18 of track 0 empty
  EXPECT_EQ(b[0x120 + 52 * 16], 0xFF);  // track 2 empty
  // Unlike the table, the data has no gaps for unused slots: track 1 begins after the 18 sectors
  // of track 0, not after 26.
  EXPECT_EQ(
      Bytes(b.begin() + 0x10A10 + 18 * 512, b.begin() + 0x10A10 + 19 * 512),
      Data(1, 1, 512));
}

TEST(Formats, FdiAndDimWritersStoreTheLayoutsFields) {
  formats::WriteResult w =
      formats::Find("fdi")->write(Regular(77, 8, 3, 500), {});
  ASSERT_EQ(w.status.code, Code::kOk);
  ASSERT_EQ(w.bytes.size(), 4096u + 1261568u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x00), 0u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x04), 0x90u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x08), 4096u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x0C), 1261568u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x10), 1024u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x14), 8u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x18), 2u);
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x1C), 77u);
  EXPECT_EQ(Bytes(w.bytes.begin() + 4096, w.bytes.end()),
            FlatOf(Regular(77, 8, 3)));
  w = formats::Find("fdi")->write(Regular(80, 18, 2, 500), {});
  // The type field follows the shape of the disk: 0x90 for 8 x 1024, 0x30 for 18 x 512 and 0x10
  // for the 2DD disk of 8 x 512.
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x04), 0x30u);
  w = formats::Find("fdi")->write(Regular(80, 8, 2, 250, 0x10), {});
  EXPECT_EQ(d88::GetU32(w.bytes.data() + 0x04), 0x10u);

  w = formats::Find("dim")->write(Regular(80, 18, 2, 500), {});
  ASSERT_EQ(w.status.code, Code::kOk);
  ASSERT_EQ(w.bytes.size(), 0x100u + 1474560u);
  EXPECT_EQ(w.bytes[0], 0x09);
  EXPECT_EQ(std::memcmp(w.bytes.data() + 0xAB, "DIFC HEADER  ", 13), 0);
  // Flags for tracks 0 to 159 sit at bytes 1 to 160. Byte 161 would belong to track 160, which an
  // 80-cylinder disk does not have, so it must stay 0.
  EXPECT_EQ(w.bytes[1], 1);
  EXPECT_EQ(w.bytes[160], 1);
  EXPECT_EQ(w.bytes[161], 0);
}

// One change to a plain disk of 77 x 2 x 8 x 1024 and how the writer must answer. kOk means the
// file is written with a note of what was lost; kChanged means nothing is written unless it is
// forced. The note is expected in both cases.
struct LossCase {
  const char* format;
  const char* what;
  void (*mutate)(disk::Disk&);
  Code code;  // kOk: written
  Loss loss;  // the note expected
};

const LossCase kLossCases[] = {
    {"fdi", "deleted mark",
     [](disk::Disk& d) { d.tracks[3].sectors[1].deleted = true; }, Code::kOk,
     Loss::kDeleted},
    {"fdi", "CRC error",
     [](disk::Disk& d) { d.tracks[3].sectors[1].status = 0xB0; }, Code::kOk,
     Loss::kStatus},
    {"fdi", "FM track",
     [](disk::Disk& d) {
       for (disk::Sector& s : d.tracks[0].sectors) s.fm = true;
     },
     Code::kOk, Loss::kDensity},
    {"fdi", "interleave",
     [](disk::Disk& d) {
       // Swaps two whole sectors, so IDs and data stay right and just the order on the track
       // differs. The writer can still place each sector by its R, and loses no more than the
       // interleave.
       std::swap(d.tracks[4].sectors[0], d.tracks[4].sectors[1]);
     },
     Code::kOk, Loss::kOrder},
    {"fdi", "missing sector",
     [](disk::Disk& d) { d.tracks[4].sectors.pop_back(); }, Code::kOk,
     Loss::kFilled},
    {"fdi", "write protection", [](disk::Disk& d) { d.writeProtected = true; },
     Code::kOk, Loss::kWriteProtect},
    {"fdi", "comment", [](disk::Disk& d) { d.comment = "GAME"; }, Code::kOk,
     Loss::kComment},
    {"fdi", "renumbered sector",
     [](disk::Disk& d) { d.tracks[2].sectors[0].r = 0x41; }, Code::kChanged,
     Loss::kSectorIds},
    {"fdi", "cylinder ID", [](disk::Disk& d) { d.tracks[9].sectors[0].c = 0; },
     Code::kChanged, Loss::kSectorIds},
    {"fdi", "short data",
     [](disk::Disk& d) { d.tracks[9].sectors[0].data.resize(10); },
     Code::kChanged, Loss::kOddLength},
    {"fdi", "a smaller sector",
     [](disk::Disk& d) {
       disk::Sector& s = d.tracks[6].sectors[2];
       s.n = 1;
       s.data.resize(256);
     },
     Code::kChanged, Loss::kMixedSizes},
    {"dim", "deleted mark",
     [](disk::Disk& d) { d.tracks[3].sectors[1].deleted = true; }, Code::kOk,
     Loss::kDeleted},
    {"dim", "long data",
     [](disk::Disk& d) { d.tracks[5].sectors[7].data.push_back(1); },
     Code::kChanged, Loss::kOddLength},
    {"flat", "status",
     [](disk::Disk& d) { d.tracks[0].sectors[0].status = 0xA0; }, Code::kOk,
     Loss::kStatus},
    {"flat", "extra sector",
     [](disk::Disk& d) {
       // A ninth sector with R 9 on one track of a disk that has 8 per track elsewhere. The flat
       // shape has no place for it, so writing would drop its data and is refused.
       d.tracks[1].sectors.push_back(d.tracks[1].sectors[0]);
       d.tracks[1].sectors.back().r = 9;
     },
     Code::kChanged, Loss::kSectorIds},
    {"nfd", "rate",
     [](disk::Disk& d) {
       for (disk::Sector& s : d.tracks[1].sectors) s.rateKbps = 300;
     },
     Code::kOk, Loss::kRate},
    {"nfd", "unreadable data",
     [](disk::Disk& d) {
       d.tracks[2].sectors[3].data.clear();
       d.tracks[2].sectors[3].status = 0xF0;
     },
     Code::kOk, Loss::kFilled},
    {"imd", "deleted and unreadable",
     [](disk::Disk& d) {
       d.tracks[2].sectors[3].data.clear();
       d.tracks[2].sectors[3].status = 0xF0;
       d.tracks[2].sectors[3].deleted = true;
     },
     Code::kOk, Loss::kDeleted},
    {"imd", "ID CRC error",
     [](disk::Disk& d) { d.tracks[3].sectors[1].status = 0xA0; }, Code::kOk,
     Loss::kStatus},
    {"imd", "mixed sizes in a track",
     [](disk::Disk& d) {
       disk::Sector& s = d.tracks[6].sectors[2];
       s.n = 1;
       s.data.resize(256);
     },
     Code::kChanged, Loss::kMixedSizes},
    {"nfd", "long data",
     [](disk::Disk& d) { d.tracks[5].sectors[7].data.push_back(1); },
     Code::kChanged, Loss::kOddLength},
};

TEST(Formats, WritersNameWhatTheyLoseAndRefuseWhatChanges) {
  for (const LossCase& c : kLossCases) {
    disk::Disk d = Regular(77, 8, 3, 500);
    c.mutate(d);
    const formats::Format* f = formats::Find(c.format);
    formats::WriteResult w = f->write(d, {});
    EXPECT_EQ(w.status.code, c.code) << c.format << ": " << c.what;
    EXPECT_TRUE(HasLoss(w, c.loss)) << c.format << ": " << c.what;
    EXPECT_EQ(w.bytes.empty(), c.code != Code::kOk) << c.what;
    // Loss values are bits, and cannotHold is the set of them that a format declares for itself.
    // This keeps the declaration in step with what its writer really reports.
    EXPECT_NE(f->cannotHold & static_cast<unsigned>(c.loss), 0u)
        << c.format << ": " << c.what;
    if (c.code == Code::kChanged) {
      // A refusal must name a track, so that the user can be told where the disk does not fit.
      EXPECT_GE(w.status.track, 0) << c.what;
      formats::WriteOptions force;
      force.force = true;
      // Forced, the same disk is written, but the note must still be there: force accepts the loss
      // and does not hide it.
      formats::WriteResult forced = f->write(d, force);
      EXPECT_EQ(forced.status.code, Code::kOk) << c.what;
      EXPECT_FALSE(forced.bytes.empty()) << c.what;
      EXPECT_TRUE(HasLoss(forced, c.loss)) << c.what;
    }
  }
  // A disk no shape of the container holds is refused even when forced.
  formats::WriteOptions force;
  force.force = true;
  EXPECT_EQ(formats::Find("dim")->write(Regular(80, 10, 2), force).status.code,
            Code::kGeometry);
  EXPECT_EQ(formats::Find("flat")->write(Regular(80, 10, 2), force).status.code,
            Code::kGeometry);
  // An NFD track has 26 slots, so 27 sectors do not fit. Force is for losing details and cannot
  // make room, hence kGeometry.
  EXPECT_EQ(formats::Find("nfd")->write(Regular(2, 27, 0), force).status.code,
            Code::kGeometry);
  EXPECT_EQ(formats::Find("fdi")->write(disk::Disk{}, force).status.code,
            Code::kGeometry);
  // A clean disk loses nothing.
  formats::WriteResult w =
      formats::Find("fdi")->write(Regular(77, 8, 3, 500), {});
  EXPECT_TRUE(w.losses.empty());
}

// ----------------------------------------------------------------------
// Hostile files.

struct Hostile {
  // build makes a whole file, as a rule a valid one from a Good function with one field spoiled,
  // so the code expected belongs to that field. format picks the reader directly; recognition
  // plays no part here.
  const char* format;
  const char* what;
  Bytes (*build)();
  Code code;
};

Bytes GoodFdi() { return BuildFdi(Regular(2, 8, 3), 8, 3, 2, 2); }
Bytes GoodFdd() {
  return BuildFdd({{0, 0, 0, 0, 1, 3, 0, 0, 1, 1, 1, Data(0, 1, 1024)}});
}
Bytes GoodNfd0() {
  return BuildNfdR0({{0, 0, 0, 1, 3, 1, 0, 0, 0x90, Data(0, 1, 1024)}}, "", 0);
}
Bytes GoodNfd1() {
  return BuildNfdR1({{0, 0, 0, 1, 3, 1, 0, 0, 0x90, Data(0, 1, 1024), 1}},
                    {{0, 10, 0}});
}
// One flagged track of 8 x 1024 zero bytes is the smallest DIM file that the length check accepts.
Bytes GoodDim() {
  Bytes b = DimHeader(0x00);
  b[1] = 1;
  b.resize(0x100 + 8192, 0);
  return b;
}
Bytes GoodDcp() { return BuildDcp(0x01, {}, true, Regular(77, 8, 3)); }
Bytes GoodImd() {
  // The byte positions that the imd cases patch, counted from ImdTrack(): 0 mode, 1 cylinder, 2
  // head, 3 sector count, 4 size code, 5 the sector map of one byte, 6 the record type. The 512
  // data bytes follow.
  Bytes t = {5, 0, 0, 1, 2, 1, 1};
  Bytes d = Data(0, 1, 512);
  t.insert(t.end(), d.begin(), d.end());
  return BuildImd({t});
}
std::size_t ImdTrack() {  // where GoodImd's track begins
  Bytes b = BuildImd({});
  return b.size();
}

const Hostile kHostile[] = {
    {"fdi", "header size under its fields",
     [] {
       Bytes b = GoodFdi();
       // One below 0x20, where the last field ends, so the fields would reach into the data.
       Put32(b, 0x08, 0x1F);
       return b;
     },
     Code::kField},
    {"fdi", "header size at its limit",
     [] {
       Bytes b = GoodFdi();
       // Header size plus data size no longer fits in 32 bits here. A sum made in 32 bits would
       // wrap to a small number, so it has to be done wider or checked beforehand.
       Put32(b, 0x08, 0xFFFFFFFFu);
       return b;
     },
     Code::kFileSize},
    {"fdi", "sector size not a power of two",
     [] {
       Bytes b = GoodFdi();
       Put32(b, 0x10, 1000);
       return b;
     },
     Code::kField},
    {"fdi", "no sector",
     [] {
       Bytes b = GoodFdi();
       Put32(b, 0x14, 0);
       return b;
     },
     Code::kField},
    {"fdi", "256 sectors",
     [] {
       Bytes b = GoodFdi();
       // R is one byte, so a track numbered from 1 can reach 255 and no further.
       Put32(b, 0x14, 256);
       return b;
     },
     Code::kField},
    {"fdi", "three heads",
     [] {
       Bytes b = GoodFdi();
       Put32(b, 0x18, 3);
       return b;
     },
     Code::kField},
    {"fdi", "absurd cylinders",
     [] {
       Bytes b = GoodFdi();
       // The product of all four numbers overflows 32 bits. The reader must reject the count
       // itself before it multiplies or reserves room for tracks.
       Put32(b, 0x1C, 0xFFFFFFFFu);
       return b;
     },
     Code::kField},
    {"fdi", "data size against the product",
     [] {
       Bytes b = GoodFdi();
       Put32(b, 0x0C, 1024);
       return b;
     },
     Code::kField},
    {"fdi", "a byte short",
     [] {
       Bytes b = GoodFdi();
       b.pop_back();
       return b;
     },
     Code::kFileSize},
    {"fdi", "a byte more",
     [] {
       Bytes b = GoodFdi();
       b.push_back(0);
       return b;
     },
     Code::kFileSize},
    {"fdd", "data past the end",
     [] {
       Bytes b = GoodFdd();
       b.resize(b.size() - 1);
       return b;
     },
     Code::kTruncated},
    {"fdd", "data offset at its limit",
     [] {
       Bytes b = GoodFdd();
       // One less than 0xFFFFFFFF, which would mean a filled sector with no data. This value is a
       // real offset, and adding the sector size to it wraps in 32 bits.
       Put32(b, 0xDC + 8, 0xFFFFFFFEu);
       return b;
     },
     Code::kTruncated},
    {"fdd", "data offset inside the header",
     [] {
       Bytes b = GoodFdd();
       Put32(b, 0xDC + 8, 0x100);
       return b;
     },
     Code::kOffset},
    {"fdd", "size code 200",
     [] {
       Bytes b = GoodFdd();
       // 128 << 200 is undefined in C++, so the code has to be checked before it is used as a
       // shift.
       b[0xDC + 3] = 200;
       return b;
     },
     Code::kField},
    {"fdd", "a track of 26 filled 8 KB sectors",
     [] {
       // Each slot asks for 128 << 6 = 8192 bytes of fill and gives no data in the file, so one
       // track would grow to 212992 bytes from 26 table rows. The reader must limit what filled
       // sectors add up to.
       std::vector<FddEntry> e;
       for (int i = 0; i < 26; ++i) {
         e.push_back({3,
                      i,
                      1,
                      1,
                      static_cast<std::uint8_t>(i + 1),
                      6,
                      0xE5,
                      0,
                      1,
                      1,
                      0xFFFFFFFFu,
                      {}});
       }
       return BuildFdd(e);
     },
     Code::kTooMany},
    {"fdd", "header cut",
     [] {
       Bytes b = GoodFdd();
       b.resize(0xC3FB);
       return b;
     },
     Code::kTruncated},
    {"nfd", "r0 header cut",
     [] {
       Bytes b = GoodNfd0();
       b.resize(0x10A0F);
       return b;
     },
     Code::kTruncated},
    {"nfd", "r0 header size past the file",
     [] {
       Bytes b = GoodNfd0();
       Put32(b, 0x110, 0xFFFFFFFFu);
       return b;
     },
     Code::kOffset},
    {"nfd", "r0 header size inside the table",
     [] {
       Bytes b = GoodNfd0();
       Put32(b, 0x110, 0x200);
       return b;
     },
     Code::kOffset},
    {"nfd", "r0 data cut",
     [] {
       Bytes b = GoodNfd0();
       b.pop_back();
       return b;
     },
     Code::kTruncated},
    {"nfd", "r0 size code 255... of a used slot",
     [] {
       Bytes b = GoodNfd0();
       b[0x123] = 0xFE;
       return b;
     },
     Code::kField},
    {"nfd", "r1 track offset past the file",
     [] {
       Bytes b = GoodNfd1();
       Put32(b, 0x120, 0x7FFFFFFFu);
       return b;
     },
     Code::kOffset},
    {"nfd", "r1 track offset in the header",
     [] {
       Bytes b = GoodNfd1();
       Put32(b, 0x120, 0x10);
       return b;
     },
     Code::kOffset},
    {"nfd", "r1 65,535 sectors claimed",
     [] {
       Bytes b = GoodNfd1();
       // The count is the first field of the track header. 65,535 rows of 16 bytes would be about
       // 1 MB, far more than the file has, so the count must be held against the length before the
       // rows are read.
       Put16(b, d88::GetU32(b.data() + 0x120), 0xFFFF);
       return b;
     },
     Code::kTruncated},
    {"nfd", "r1 retries past the end",
     [] {
       Bytes b = GoodNfd1();
       // Past the 16-byte track header comes the row of the single sector, with its retry count at
       // +10. 200 retries ask for 201 copies of 1024 bytes.
       b[d88::GetU32(b.data() + 0x120) + 16 + 10] = 200;
       return b;
     },
     Code::kTruncated},
    {"nfd", "r1 special read of 4 GB",
     [] {
       Bytes b = GoodNfd1();
       // The special read's row is the second one, at +32, with the length at +10 and the retries
       // at +9. 0xFFFFFFFF bytes times 256 reads needs 40 bits, so a 32-bit product would wrap and
       // could seem to fit.
       Put32(b, d88::GetU32(b.data() + 0x120) + 32 + 10, 0xFFFFFFFFu);
       b[d88::GetU32(b.data() + 0x120) + 32 + 9] = 0xFF;
       return b;
     },
     Code::kTruncated},
    {"nfd", "r1 data cut",
     [] {
       Bytes b = GoodNfd1();
       b.pop_back();
       return b;
     },
     Code::kTruncated},
    {"dim", "header cut",
     [] {
       Bytes b = GoodDim();
       b.resize(0xFF);
       return b;
     },
     Code::kTruncated},
    {"dim", "unknown media",
     [] {
       Bytes b = GoodDim();
       b[0] = 0x42;
       return b;
     },
     Code::kField},
    {"dim", "size against the tracks",
     [] {
       Bytes b = GoodDim();
       b.push_back(0);
       return b;
     },
     Code::kFileSize},
    {"dim", "no signature",
     [] {
       Bytes b = GoodDim();
       b[0xAB] = 'X';
       return b;
     },
     Code::kSignature},
    {"dcp", "map byte 2",
     [] {
       Bytes b = GoodDcp();
       b[7] = 2;
       return b;
     },
     Code::kField},
    {"dcp", "unknown media",
     [] {
       Bytes b = GoodDcp();
       b[0] = 0x77;
       return b;
     },
     Code::kField},
    {"dcp", "a byte short",
     [] {
       Bytes b = GoodDcp();
       b.pop_back();
       return b;
     },
     Code::kFileSize},
    {"dcp", "header cut",
     [] {
       Bytes b = GoodDcp();
       b.resize(0xA1);
       return b;
     },
     Code::kTruncated},
    {"dip", "a byte more",
     [] {
       Bytes b(256 + 1261568 + 1, 0);
       return b;
     },
     Code::kFileSize},
    {"flat", "no geometry of this size", [] { return Bytes(1000, 0); },
     Code::kFileSize},
    {"imd", "no end of the comment",
     [] {
       Bytes b = GoodImd();
       // 20 bytes end inside the first line, before the 0x1A that closes the comment.
       b.resize(20);
       return b;
     },
     Code::kTruncated},
    {"imd", "mode 6",
     [] {
       Bytes b = GoodImd();
       b[ImdTrack()] = 6;
       return b;
     },
     Code::kField},
    {"imd", "head 2",
     [] {
       Bytes b = GoodImd();
       b[ImdTrack() + 2] = 2;
       return b;
     },
     Code::kField},
    {"imd", "size code 7",
     [] {
       Bytes b = GoodImd();
       b[ImdTrack() + 4] = 7;
       return b;
     },
     Code::kField},
    {"imd", "record type 9",
     [] {
       Bytes b = GoodImd();
       b[ImdTrack() + 6] = 9;
       return b;
     },
     Code::kField},
    {"imd", "track header cut",
     [] {
       Bytes b = GoodImd();
       b.resize(ImdTrack() + 4);
       return b;
     },
     Code::kTruncated},
    {"imd", "sector map cut",
     [] {
       Bytes b = GoodImd();
       b.resize(ImdTrack() + 5);
       return b;
     },
     Code::kTruncated},
    {"imd", "data cut",
     [] {
       Bytes b = GoodImd();
       b.pop_back();
       return b;
     },
     Code::kTruncated},
    {"imd", "the same track twice",
     [] {
       Bytes b = GoodImd();
       // The track is copied out first, since a vector may not insert a range of its own elements.
       // The file then has cylinder 0, head 0 twice, which must not overwrite the first or be
       // merged with it.
       Bytes t(b.begin() + static_cast<std::ptrdiff_t>(ImdTrack()), b.end());
       b.insert(b.end(), t.begin(), t.end());
       return b;
     },
     Code::kOffset},
    {"imd", "filled sectors past any track's bytes",
     [] {
       // 255 sectors of 65,535 bytes, each one fill byte in the file.
       Bytes t = {3, 0, 0, 255, 0xFF};
       // The three loops write the sector numbers, a size table of 0xFFFF for every sector, and
       // then a fill record for each. These 1280 bytes of track would grow to 255 * 65535 =
       // 16711425 bytes in memory.
       for (int i = 0; i < 255; ++i) t.push_back(static_cast<unsigned char>(i));
       for (int i = 0; i < 255; ++i) {
         t.push_back(0xFF);
         t.push_back(0xFF);
       }
       for (int i = 0; i < 255; ++i) {
         t.push_back(2);
         t.push_back(0xE5);
       }
       return BuildImd({t});
     },
     Code::kTooMany},
};

TEST(Formats, HostileFilesEndInTheirCode) {
  for (const Hostile& c : kHostile) {
    Bytes b = c.build();
    // A copy gets storage for its own length, while b may still have the larger storage of the
    // file it was cut from. A read past the end then leaves the allocation.
    Bytes exact(b);
    formats::ReadResult r = ReadAs(c.format, exact);
    EXPECT_EQ(r.status.code, c.code) << c.format << ": " << c.what;
    EXPECT_TRUE(r.disks.empty()) << c.what;
  }
}

TEST(Formats, EveryCutOfAGoodFileEndsInACode) {
  // Cut at every length through the headers and the first data, and at a
  // spread of lengths past them; each cut copied to a buffer of its own
  // length, so that AddressSanitizer sees a read past it.
  std::vector<std::pair<const char*, Bytes>> files = {
      {"fdi", GoodFdi()},
      {"fdd", GoodFdd()},
      {"nfd", GoodNfd0()},
      {"nfd", GoodNfd1()},
      {"dim", GoodDim()},
      {"dcp", GoodDcp()},
      {"d88", d88test::PlanDisk().Build()},
      {"imd", GoodImd()},
  };
  for (const auto& [name, file] : files) {
    const formats::Format* f = formats::Find(name);
    // The whole file has to read first. If it did not, every cut would fail too and the loop would
    // prove nothing.
    ASSERT_EQ(f->read(file.data(), file.size()).status.code, Code::kOk) << name;
    // Steps by 1 below 0x400, by 61 below 0x10C00 and by 997 after that. 0x10C00 lies past the NFD
    // r0 header of 0x10A10 bytes, so that long header is still covered closely. The odd steps make
    // the cuts fall at changing alignments.
    for (std::size_t len = 0; len < file.size(); len += len < 0x400     ? 1
                                                        : len < 0x10C00 ? 61
                                                                        : 997) {
      Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(len));
      formats::ReadResult r = f->read(cut.data(), cut.size());
      // An IMD file may end after any whole track, and hold none.
      bool whole = std::strcmp(name, "imd") == 0 && len == ImdTrack();
      // Success is expected in one case only: an IMD file cut right where its track would start,
      // which is a valid file without tracks. Every other cut must give an error code.
      EXPECT_EQ(r.status.code != Code::kOk, !whole)
          << name << " cut at " << len;
      // The answer does not matter here; the call is made so that the recognisers also meet every
      // cut length, down to 0.
      formats::Recognise(cut.data(), cut.size());
    }
  }
}

// ----------------------------------------------------------------------
// Against MAME's floptool.

std::string Floptool() {
  // Takes the first directory that holds an executable of that name. An empty result makes the
  // tests that need the tool skip instead of fail.
  for (const char* dir : {"/usr/games/", "/usr/bin/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + "floptool";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// A directory of its own for each test, removed with everything in it when the object goes out of
// scope, also when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string and not a literal, and
    // tmpl holds the real name afterwards.
    std::string tmpl = testing::TempDir() + "formats-XXXXXX";
    path_ = mkdtemp(&tmpl[0]) != nullptr ? tmpl : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// floptool's reading of file in its format fmt, written as a flat image of
// output (pc98 or xdf), or empty when it could not.
Bytes FloptoolFlat(const std::string& tool, const TempDir& dir,
                   const Bytes& file, const char* fmt, const char* output) {
  std::string in = dir.File("in");
  std::string out = dir.File("out");
  // The same two names are used on every call. Without this, a run that writes nothing could be
  // answered with the output of the run before.
  std::remove(out.c_str());
  EXPECT_TRUE(
      d88test::WriteBytes(in, d88test::Bytes(file.begin(), file.end())));
  std::string cmd = "'" + tool + "' flopconvert " + fmt + " " + output + " '" +
                    in + "' '" + out + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadWhole(out);
}

// Whether floptool identifies file as format fmt.
bool FloptoolKnows(const std::string& tool, const TempDir& dir,
                   const Bytes& file, const char* fmt) {
  std::string in = dir.File("id");
  EXPECT_TRUE(
      d88test::WriteBytes(in, d88test::Bytes(file.begin(), file.end())));
  // The tool's error output is joined to its normal output, so the name is found whichever of the
  // two it is printed on.
  std::string cmd = "'" + tool + "' identify '" + in + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) text += buf;
  pclose(p);
  // The name must be followed by a space, tab or line end. Otherwise looking for pc98 would also
  // succeed on a line that says pc98_fdi.
  return text.find(std::string(fmt) + " ") != std::string::npos ||
         text.find(std::string(fmt) + "\t") != std::string::npos ||
         text.find(std::string(fmt) + "\n") != std::string::npos;
}

struct FloptoolCase {
  const char* ours;    // our writer
  const char* theirs;  // floptool's reader
  const char* output;  // floptool's flat writer
  int cylinders, sectors, n, rate;
  std::uint8_t media;
};

// The geometries floptool 0.251 converts to a flat image at all: it lays
// every PC-98 container's tracks out at the 2HD 360 rpm length, so 1.44 MB
// FDI and the 2DD ones do not come through whoever wrote them.
const FloptoolCase kFloptoolCases[] = {
    {"fdi", "pc98_fdi", "pc98", 77, 8, 3, 500, 0x20},
    {"fdi", "pc98_fdi", "pc", 80, 15, 2, 500, 0x20},
    {"dim", "dim", "xdf", 77, 8, 3, 500, 0x20},
    {"nfd", "nfd", "pc98", 77, 8, 3, 500, 0x20},
    {"nfd", "nfd", "pc98", 80, 15, 2, 500, 0x20},
    {"imd", "imd", "pc98", 77, 8, 3, 500, 0x20},
    {"flat", "pc98", "pc98", 77, 8, 3, 500, 0x20},
    {"flat", "pc98", "pc98", 80, 18, 2, 500, 0x20},
};

TEST(Formats, FloptoolReadsWhatTheWritersWrite) {
  std::string tool = Floptool();
  if (tool.empty()) GTEST_SKIP() << "floptool (mame-tools) is not installed";
  TempDir dir;
  for (const FloptoolCase& c : kFloptoolCases) {
    disk::Disk d = Regular(c.cylinders, c.sectors, c.n, c.rate, c.media);
    // With {} for options nothing is forced, so the shapes in the table must be ones the writer
    // holds in full.
    formats::WriteResult w = formats::Find(c.ours)->write(d, {});
    ASSERT_EQ(w.status.code, Code::kOk) << c.ours;
    EXPECT_TRUE(FloptoolKnows(tool, dir, w.bytes, c.theirs))
        << c.ours << " " << c.cylinders << "x" << c.sectors;
    Bytes flat = FloptoolFlat(tool, dir, w.bytes, c.theirs, c.output);
    // The data pattern tells track and R apart, so sectors in the wrong order or on the wrong
    // track fail this as surely as damaged bytes do.
    EXPECT_EQ(flat, FlatOf(d))
        << c.ours << " " << c.cylinders << "x" << c.sectors;
  }
}

TEST(Formats, FloptoolReadsTheBuiltFilesAsWeDo) {
  std::string tool = Floptool();
  if (tool.empty()) GTEST_SKIP() << "floptool (mame-tools) is not installed";
  TempDir dir;
  disk::Disk full = Regular(77, 8, 3, 500);
  std::vector<NfdSector> r1;
  std::vector<FddEntry> fdd;
  // Goes through tracks and sectors in ascending order, as the builders append data in the order
  // of the list. The FDD slot is r - 1, because slots count from 0.
  for (int t = 0; t < 154; ++t) {
    for (int r = 1; r <= 8; ++r) {
      r1.push_back({t, static_cast<std::uint8_t>(t / 2),
                    static_cast<std::uint8_t>(t % 2),
                    static_cast<std::uint8_t>(r), 3, 1, 0, 0, 0x90,
                    Data(t, r, 1024)});
      fdd.push_back({t, r - 1, static_cast<std::uint8_t>(t / 2),
                     static_cast<std::uint8_t>(t % 2),
                     static_cast<std::uint8_t>(r), 3, 0, 0, 1, 1, 1,
                     Data(t, r, 1024)});
    }
  }
  Bytes dip(256, 0);
  Bytes data = FlatOf(full);
  dip.insert(dip.end(), data.begin(), data.end());
  struct {
    const char* ours;
    const char* theirs;
    Bytes file;
  } cases[] = {
      {"nfd", "nfd", BuildNfdR1(r1, {})},
      {"fdd", "fdd", BuildFdd(fdd)},
      {"dcp", "dcx", BuildDcp(0x01, {}, true, full)},
      {"dip", "dip", dip},
      {"fdi", "pc98_fdi", BuildFdi(full, 8, 3, 2, 77)},
  };
  for (const auto& c : cases) {
    formats::ReadResult ours = ReadAs(c.ours, c.file);
    ASSERT_EQ(ours.status.code, Code::kOk) << c.ours;
    Bytes flat = FloptoolFlat(tool, dir, c.file, c.theirs, "pc98");
    // The tool's result is held against our reading of the same file and then against the source
    // data. If only the first fails, our reader is at odds; if both fail, the built file or the
    // tool's view of it is.
    EXPECT_EQ(flat, FlatOf(ours.disks[0])) << c.theirs;
    EXPECT_EQ(flat, data) << c.theirs;
  }
}

}  // namespace

namespace {

std::string Dsktrans() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + "dsktrans";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

TEST(Formats, DsktransAndTheImdReaderAndWriterAgree) {
  std::string tool = Dsktrans();
  if (tool.empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) is not installed";
  TempDir dir;
  disk::Disk d = Regular(80, 9, 2, 250, 0x10);
  Bytes flat = FlatOf(d);
  // What dsktrans writes, read here.
  std::string raw = dir.File("in.img"), imd = dir.File("out.imd");
  ASSERT_TRUE(
      d88test::WriteBytes(raw, d88test::Bytes(flat.begin(), flat.end())));
  std::string cmd = "'" + tool + "' -itype raw -otype imd -format ibm720 '" +
                    raw + "' '" + imd + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  formats::ReadResult r = ReadAs("imd", ReadWhole(imd));
  ASSERT_EQ(r.status.code, Code::kOk);
  EXPECT_EQ(FlatOf(r.disks[0]), flat);
  // The flat comparison cannot show where one sector ends and the next begins, so the count is
  // checked too: 80 cylinders, 2 heads, 9 sectors make 1440.
  EXPECT_EQ(disk::SectorCount(r.disks[0]), 80u * 2u * 9u);
  // Entry 1 must be cylinder 0, head 1. A file read one side after the other would have cylinder
  // 1, head 0 there.
  EXPECT_EQ(SectorAt(r.disks[0], 1, 0).c, 0);
  EXPECT_EQ(SectorAt(r.disks[0], 1, 0).h, 1);
  // What is written here, read by dsktrans.
  formats::WriteResult w = formats::Find("imd")->write(d, {});
  ASSERT_EQ(w.status.code, Code::kOk);
  ASSERT_TRUE(
      d88test::WriteBytes(imd, d88test::Bytes(w.bytes.begin(), w.bytes.end())));
  cmd = "'" + tool + "' -itype imd -otype raw -format ibm720 '" + imd + "' '" +
        raw + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadWhole(raw), flat);
}

// Inside a ViewScope a reader lets each sector stored as it is view the
// container's bytes; outside one every sector owns a copy, which outlives
// the bytes. A change to a viewed sector never reaches the container.
TEST(Formats, SectorsViewTheContainerOnlyInsideAViewScope) {
  disk::Disk d = Regular(4, 8, 3);
  std::vector<std::pair<std::string, Bytes>> files;
  for (const formats::Format& f : formats::Table()) {
    // A format that can be read but not written has no file to offer here, and one whose writer
    // does not take this 4-cylinder shape is passed over below. The count after the loop guards
    // against too many dropping out.
    if (f.write == nullptr) continue;
    formats::WriteResult w = f.write(d, {});
    if (w.status.code != Code::kOk) continue;
    files.emplace_back(f.name, Bytes(w.bytes.begin(), w.bytes.end()));
  }
  const std::uint8_t date[6] = {95, 3, 7, 13, 5, 9};
  files.emplace_back("td0", d88test::Td0Image("A DISK", date));
  ASSERT_GE(files.size(), 6u);  // d88, nfd, imd, dsk, dim, fdi, flat, td0
  for (const auto& [name, file] : files) {
    const formats::Format* f = formats::Find(name.c_str());
    ASSERT_NE(f, nullptr) << name;
    // The reader gets a copy that this round may change and free. file stays untouched as the
    // reference for both comparisons below.
    Bytes bytes = file;
    const std::uint8_t* lo = bytes.data();
    const std::uint8_t* hi = bytes.data() + bytes.size();
    std::size_t sectors = 0;
    {
      // The result r is declared after the scope and so is destroyed before it. The views in r
      // point into bytes, which outlives them both.
      disk::ViewScope viewing;
      EXPECT_TRUE(disk::Viewing());
      formats::ReadResult r = f->read(bytes.data(), bytes.size());
      ASSERT_EQ(r.status.code, Code::kOk) << name;
      for (const disk::Track& t : r.disks[0].tracks) {
        for (const disk::Sector& s : t.sectors) {
          ++sectors;
          EXPECT_TRUE(s.data.IsView()) << name;
          // A view must lie wholly inside the buffer that was passed in. Its end may equal hi,
          // since that is one past the last byte.
          EXPECT_TRUE(s.data.data() >= lo &&
                      s.data.data() + s.data.size() <= hi)
              << name;
        }
      }
      ASSERT_GT(sectors, 0u) << name;
      // Changed, a viewed sector becomes its own; the file stays as it was.
      disk::Sector& first = r.disks[0].tracks[0].sectors[0];
      // first is a reference that is not const, and writing through it makes the sector take a
      // copy before the change. The file comparison below would show a write that went through to
      // the container.
      std::uint8_t was = first.data[0];
      first.data[0] = static_cast<std::uint8_t>(was ^ 0xFF);
      EXPECT_FALSE(first.data.IsView()) << name;
      EXPECT_EQ(bytes, file) << name;
      EXPECT_EQ(first.data[0], was ^ 0xFF) << name;
    }
    EXPECT_FALSE(disk::Viewing());
    formats::ReadResult owned = f->read(bytes.data(), bytes.size());
    ASSERT_EQ(owned.status.code, Code::kOk) << name;
    // Read from file, which lives on, to have something to compare with once bytes is gone.
    formats::ReadResult again = f->read(file.data(), file.size());
    // The bytes gone, the disk read outside a scope keeps its sectors.
    std::fill(bytes.begin(), bytes.end(), 0x5A);
    // Swapping with an empty vector frees the storage, which clear() would keep. The bytes were
    // overwritten just before, so a sector that still pointed there would not match.
    Bytes().swap(bytes);
    for (const disk::Track& t : owned.disks[0].tracks) {
      for (const disk::Sector& s : t.sectors) EXPECT_FALSE(s.data.IsView());
    }
    EXPECT_TRUE(disk::SameSectors(owned.disks[0], again.disks[0])) << name;
  }
}

TEST(Formats, ViewScopesNest) {
  EXPECT_FALSE(disk::Viewing());
  {
    disk::ViewScope outer;
    {
      disk::ViewScope inner;
      EXPECT_TRUE(disk::Viewing());
    }
    // The end of the inner scope must restore the state it found and not simply switch viewing
    // off, or the rest of the outer scope would copy without notice.
    EXPECT_TRUE(disk::Viewing());
  }
  EXPECT_FALSE(disk::Viewing());
}

// A view compares, copies and grows as the bytes it shows.
TEST(Formats, AViewedSectorActsAsItsBytes) {
  // A view owns nothing, so this array has to outlive v and copy. The byte before and the two ways
  // past the viewed part let the last check catch a stray write.
  const Bytes file = {1, 2, 3, 4, 5};
  disk::Bytes v;
  {
    disk::ViewScope viewing;
    v.Take(file.data() + 1, 3);
  }
  // The scope decides how Take stores the bytes at that moment. A view made inside it stays a view
  // after the scope has ended.
  ASSERT_TRUE(v.IsView());
  EXPECT_EQ(v, Bytes({2, 3, 4}));
  EXPECT_NE(v, Bytes({2, 3}));
  disk::Bytes copy = v;  // a view of the same bytes
  EXPECT_EQ(copy, v);
  // Equal addresses prove that copying a view copies no bytes. as_const makes these const calls,
  // so that asking for the address does not count as a change.
  EXPECT_EQ(std::as_const(copy).data(), std::as_const(v).data());
  // A plain vector must own its elements, so handing v out as one makes it take a copy first; its
  // address differs from then on. copy is not affected and is still a view.
  const std::vector<std::uint8_t>& asVector = v;  // becomes its own
  EXPECT_EQ(asVector, Bytes({2, 3, 4}));
  EXPECT_FALSE(v.IsView());
  EXPECT_NE(std::as_const(v).data(), file.data() + 1);
  // Growing the view where it stands would write 9 over the 5 that follows it in file. It has to
  // take its own copy of 2, 3, 4 first and add to that, which the comparison of file below
  // confirms.
  copy.push_back(9);
  EXPECT_EQ(copy, Bytes({2, 3, 4, 9}));
  copy.resize(1);
  EXPECT_EQ(copy, Bytes({2}));
  EXPECT_EQ(file, Bytes({1, 2, 3, 4, 5}));
  // Outside a scope, Take copies.
  disk::Bytes taken;
  // No scope is open here, so Take makes a copy with an address of its own, and the result no
  // longer depends on file.
  taken.Take(file.data(), 2);
  EXPECT_FALSE(taken.IsView());
  EXPECT_EQ(taken, Bytes({1, 2}));
  EXPECT_NE(std::as_const(taken).data(), file.data());
}

}  // namespace
