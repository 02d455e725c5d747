// Disk values from the tolerant reader's model (image/ModelDisk.h): what a
// writer of another container gets of a D88 disk.
#include "image/ModelDisk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/D88Disk.h"
#include "image/DiskExtent.h"
#include "image/Layout.h"
#include "tests/D88Builder.h"

namespace {

using d88test::Bytes;

disk::Disk FromModel(const Bytes& bytes) {
  D88File reader;
  EXPECT_TRUE(reader.OpenMemory(bytes.data(), bytes.size()));
  auto length = static_cast<std::int64_t>(bytes.size());
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
  return DiskFromModel(reader, model);
}

// A well-formed disk with every mark: the same sectors and facts the strict
// reader finds.
TEST(ModelDisk, AWellFormedDiskIsWhatTheStrictReaderReads) {
  d88test::Disk d = d88test::PlanDisk();
  d.name = "MARKS";
  d.mediaType = 0x10;
  d.writeProtect = 0x10;
  d.At(8, 3).density = 0x40;
  d.At(9, 5).deleted = 0x10;
  d.At(10, 7).status = 0xB0;
  Bytes bytes = d.Build();
  disk::Disk got = FromModel(bytes);
  d88::DiskReadResult strict = d88::ReadD88Disks(bytes.data(), bytes.size());
  ASSERT_EQ(strict.error, d88::DiskError::kNone);
  ASSERT_EQ(strict.disks.size(), 1u);
  const disk::Disk& want = strict.disks[0];
  EXPECT_TRUE(disk::SameSectors(got, want));
  EXPECT_TRUE(got.d88.fromD88);
  EXPECT_EQ(std::vector<std::uint8_t>(got.d88.name, got.d88.name + 17),
            std::vector<std::uint8_t>(want.d88.name, want.d88.name + 17));
  EXPECT_EQ(got.d88.media, 0x10);
  EXPECT_EQ(got.d88.writeProtect, 0x10);
  EXPECT_TRUE(got.writeProtected);
  EXPECT_EQ(got.heads, 2);
  EXPECT_TRUE(got.At(8).sectors[2].fm);
  EXPECT_TRUE(got.At(9).sectors[4].deleted);
  EXPECT_EQ(got.At(10).sectors[6].status, 0xB0);
  EXPECT_FALSE(got.At(7).present);
  // Written as D88 again, byte for byte.
  std::vector<unsigned char> again;
  d88::AppendD88(got, again);
  EXPECT_EQ(Bytes(again.begin(), again.end()), bytes);
}

// Where the strict reader refuses, the model's walk still gives the disk:
// a track entry that repeats another's holds its sectors again, one past
// the end of the file is absent, and a sector the file cuts keeps the bytes
// that arrived.
TEST(ModelDisk, ADamagedDiskIsWhatTheToolsShow) {
  d88test::Disk d;
  d.AddTrack(0).AddTrack(1).AddTrack(2);
  Bytes bytes = d.Build();
  std::uint32_t first = d88::GetU32(bytes.data() + d88::TrackEntry(1));
  d88test::PutU32(bytes, d88::TrackEntry(3), first);        // = track 1
  d88test::PutU32(bytes, d88::TrackEntry(4), 0x00FFFFF0u);  // past the end
  bytes.resize(bytes.size() - 100);  // the last sector of track 2 cut
  disk::Disk got = FromModel(bytes);
  ASSERT_TRUE(got.At(3).present);
  EXPECT_EQ(got.At(3).sectors.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(got.At(3).sectors[i].data, got.At(1).sectors[i].data) << i;
  }
  EXPECT_FALSE(got.At(4).present);
  ASSERT_EQ(got.At(2).sectors.size(), 16u);
  EXPECT_EQ(got.At(2).sectors[15].data.size(), 156u);
  EXPECT_EQ(got.At(2).sectors[15].data,
            Bytes(d.At(2, 16).data.begin(), d.At(2, 16).data.begin() + 156));
}

}  // namespace
