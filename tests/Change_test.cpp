// put, rm and mkdir on an image's bytes in-process (fs/Change.h), as the
// page runs them: blank disks of each file system changed and read back by
// d88fs's reader; a change refused whole, with its code, the item at fault
// and no bytes; an unsound or write-protected disk refused unless forced,
// its faults given even then; another disk of the file and another
// container's bytes kept as they were.
#include "fs/Change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "fs/FileSystem.h"
#include "fs/Writers.h"
#include "image/D88Disk.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

namespace {

using Data = std::vector<unsigned char>;

disk::Disk Blank(const char* fsName, const char* form) {
  disk::Disk d;
  const fs::Writer* w = fs::FindWriter(fsName);
  EXPECT_NE(w, nullptr);
  fs::WriteResult r = w->format(form, fs::FormatOptions{}, d);
  EXPECT_EQ(r.code, fs::WriteCode::kOk) << fsName << " " << form;
  return d;
}

Data D88Of(const std::vector<disk::Disk>& disks) {
  Data bytes;
  for (const disk::Disk& d : disks) d88::AppendD88(d, bytes);
  return bytes;
}

fs::ChangeItem Item(const std::string& name, Data data = {}) {
  fs::ChangeItem item;
  item.name = name;
  item.data = std::move(data);
  return item;
}

fs::ChangeRequest Put(std::vector<fs::ChangeItem> items) {
  fs::ChangeRequest request;
  request.verb = fs::ChangeVerb::kPut;
  request.items = std::move(items);
  return request;
}

// The files of disk n of D88 bytes as d88fs lists them, each path with its
// bytes; "" for a folder.
std::vector<std::pair<std::string, Data>> Listed(const Data& bytes, int n = 0) {
  D88File reader;
  reader.OpenMemory(bytes.data(), bytes.size());
  std::int64_t length = reader.FileLength();
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), n, length);
  fs::Sectors sectors(reader, model);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> found = fs::Open(sectors, "", why, problems);
  std::vector<std::pair<std::string, Data>> out;
  if (!found) return out;
  for (const fs::File& f : found->List(problems)) {
    Data data;
    if (!f.folder) found->Extract(f, data, problems);
    out.push_back({f.path + (f.folder ? "/" : ""), data});
  }
  return out;
}

Data Program(std::size_t size) {
  Data data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  return data;
}

struct Blanks {
  const char* fs;
  const char* form;
  bool folders;
};

class ChangeEach : public ::testing::TestWithParam<Blanks> {};

// Put, mkdir and rm in turn on the bytes each gave: each read back.
TEST_P(ChangeEach, PutsMakesAndRemovesOnTheBytes) {
  const Blanks& b = GetParam();
  Data image = D88Of({Blank(b.fs, b.form)});
  Data prog = Program(3000);
  fs::ChangeResult r =
      fs::ChangeImage(image, "d88", false, Put({Item("PROG.BIN", prog)}));
  ASSERT_EQ(r.code, fs::ChangeCode::kOk);
  EXPECT_EQ(r.fsName, b.fs);
  ASSERT_EQ(r.bytes.size(), image.size());
  auto files = Listed(r.bytes);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, "PROG.BIN");
  // N88-BASIC and F-BASIC keep a binary file to its last sector or
  // cluster: the bytes put come first.
  ASSERT_GE(files[0].second.size(), prog.size());
  EXPECT_TRUE(std::equal(prog.begin(), prog.end(), files[0].second.begin()));

  fs::ChangeRequest mkdir;
  mkdir.verb = fs::ChangeVerb::kMakeFolder;
  mkdir.items = {Item("SUB")};
  fs::ChangeResult made = fs::ChangeImage(r.bytes, "d88", false, mkdir);
  if (!b.folders) {
    ASSERT_EQ(made.code, fs::ChangeCode::kRefused);
    EXPECT_EQ(made.refusal.code, fs::WriteCode::kNoFolders);
    EXPECT_TRUE(made.bytes.empty());
  } else {
    ASSERT_EQ(made.code, fs::ChangeCode::kOk);
    EXPECT_EQ(Listed(made.bytes).size(), 2u);
  }

  fs::ChangeRequest rm;
  rm.verb = fs::ChangeVerb::kRemove;
  rm.items = {Item("PROG.BIN")};
  fs::ChangeResult removed = fs::ChangeImage(r.bytes, "d88", false, rm);
  ASSERT_EQ(removed.code, fs::ChangeCode::kOk);
  EXPECT_TRUE(Listed(removed.bytes).empty());
  // Put back, the disk is the blank one's with the file again.
  fs::ChangeResult again = fs::ChangeImage(removed.bytes, "d88", false,
                                           Put({Item("PROG.BIN", prog)}));
  ASSERT_EQ(again.code, fs::ChangeCode::kOk);
  EXPECT_EQ(Listed(again.bytes), Listed(r.bytes));
}

INSTANTIATE_TEST_SUITE_P(Change, ChangeEach,
                         ::testing::Values(Blanks{"n88", "2D", false},
                                           Blanks{"hubasic", "2D", true},
                                           Blanks{"fbasic", "2D", false},
                                           Blanks{"fat12", "2HD", true}),
                         [](const ::testing::TestParamInfo<Blanks>& p) {
                           return std::string(p.param.fs);
                         });

// Several files are put all or none: the item that fails is named, and no
// bytes are given.
TEST(Change, RefusesTheWholeChangeAtTheItemThatFails) {
  Data image = D88Of({Blank("hubasic", "2D")});
  fs::ChangeItem unread = Item("LOST.BIN");
  unread.readable = false;
  struct Case {
    std::vector<fs::ChangeItem> items;
    fs::ChangeCode code;
    std::size_t item;
    fs::WriteCode write;
  } cases[] = {
      {{Item("A.BIN", Program(10)), Item("BIG.BIN", Data(70000))},
       fs::ChangeCode::kRefused,
       1,
       fs::WriteCode::kTooBig},
      {{Item("A.BIN", Program(10)), Item("A.BIN", Program(20))},
       fs::ChangeCode::kRefused,
       1,
       fs::WriteCode::kExists},
      {{Item("A.BIN", Program(10)), unread, Item("C.BIN", Program(5))},
       fs::ChangeCode::kUnreadable,
       1,
       fs::WriteCode::kOk},
  };
  for (const Case& c : cases) {
    fs::ChangeResult r = fs::ChangeImage(image, "d88", false, Put(c.items));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.item, c.item);
    if (c.code == fs::ChangeCode::kRefused) {
      EXPECT_EQ(r.refusal.code, c.write);
    }
    EXPECT_TRUE(r.bytes.empty());
  }
  // No room: how much there is, and what was asked for.
  Data full = D88Of({Blank("fat12", "2DD")});
  fs::ChangeResult r = fs::ChangeImage(full, "d88", false,
                                       Put({Item("HUGE.DAT", Data(800000))}));
  ASSERT_EQ(r.code, fs::ChangeCode::kRefused);
  EXPECT_EQ(r.refusal.code, fs::WriteCode::kNoRoom);
  EXPECT_EQ(r.refusal.limit, 800000);
  EXPECT_GT(r.refusal.value, 600000);
  EXPECT_LT(r.refusal.value, 800000);
}

// A write-protected disk is written into only when forced.
TEST(Change, WritesIntoAWriteProtectedDiskOnlyWhenForced) {
  disk::Disk d = Blank("n88", "2D");
  d.writeProtected = true;
  Data image = D88Of({d});
  fs::ChangeRequest request = Put({Item("A", Program(100))});
  fs::ChangeResult r = fs::ChangeImage(image, "d88", false, request);
  ASSERT_EQ(r.code, fs::ChangeCode::kRefused);
  EXPECT_EQ(r.refusal.code, fs::WriteCode::kProtected);
  request.force = true;
  r = fs::ChangeImage(image, "d88", false, request);
  ASSERT_EQ(r.code, fs::ChangeCode::kOk);
  EXPECT_EQ(Listed(r.bytes).size(), 1u);
}

// FAT12 with its two FAT copies apart: not sound, refused; forced, written,
// the fault still given.
TEST(Change, AnUnsoundFileSystemIsWrittenOnlyWhenForcedWithItsFaults) {
  disk::Disk d = Blank("fat12", "2HD");
  // The boot sector's fields: reserved sectors, FATs, sectors per FAT,
  // sectors per track, sides; the second copy's first sector changed.
  const Data& boot = d.tracks[0].sectors[0].data;
  int reserved = boot[14] | boot[15] << 8;
  int perFat = boot[22] | boot[23] << 8;
  int perTrack = boot[24] | boot[25] << 8;
  int sector = reserved + perFat;
  disk::Track& t = d.tracks[static_cast<std::size_t>(sector / perTrack)];
  for (disk::Sector& s : t.sectors) {
    if (s.r == sector % perTrack + 1) s.data[5] ^= 0xFF;
  }
  Data image = D88Of({d});
  fs::ChangeRequest request = Put({Item("A.BIN", Program(100))});
  fs::ChangeResult r = fs::ChangeImage(image, "d88", false, request);
  ASSERT_EQ(r.code, fs::ChangeCode::kUnsound);
  ASSERT_EQ(r.unsound.size(), 1u);
  EXPECT_STREQ(r.unsound[0].code, "fatCopiesDiffer");
  EXPECT_TRUE(r.bytes.empty());
  request.force = true;
  r = fs::ChangeImage(image, "d88", false, request);
  ASSERT_EQ(r.code, fs::ChangeCode::kOk);
  ASSERT_EQ(r.unsound.size(), 1u);
  EXPECT_EQ(Listed(r.bytes).size(), 1u);
}

// The second disk of a file changed: the first's bytes, and the header of
// the second, stay as they were.
TEST(Change, ChangesTheDiskChosenAndNoOther) {
  Data image = D88Of({Blank("hubasic", "2D"), Blank("fat12", "2DD")});
  Data first = D88Of({Blank("hubasic", "2D")});
  fs::ChangeRequest request = Put({Item("B.DAT", Program(5000))});
  request.disk = 1;
  fs::ChangeResult r = fs::ChangeImage(image, "d88", false, request);
  ASSERT_EQ(r.code, fs::ChangeCode::kOk);
  EXPECT_EQ(r.fsName, "fat12");
  ASSERT_EQ(r.bytes.size(), image.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), r.bytes.begin()));
  EXPECT_TRUE(Listed(r.bytes, 0).empty());
  EXPECT_EQ(Listed(r.bytes, 1).size(), 1u);
  request.disk = 2;
  r = fs::ChangeImage(image, "d88", false, request);
  EXPECT_EQ(r.code, fs::ChangeCode::kNoDisk);
  EXPECT_EQ(r.value, 2);
}

// Another container's bytes go back in that container, through its writer;
// one without a writer is refused once its file system is known.
TEST(Change, WritesBackInTheImagesOwnContainer) {
  disk::Disk d = Blank("fat12", "2HD");
  const formats::Format* fdi = formats::Find("fdi");
  ASSERT_NE(fdi, nullptr);
  formats::WriteResult written = fdi->write(d, {});
  ASSERT_EQ(written.status.code, formats::Code::kOk);
  Data prog = Program(2048);
  fs::ChangeResult r =
      fs::ChangeImage(written.bytes, "fdi", true, Put({Item("P.BIN", prog)}));
  ASSERT_EQ(r.code, fs::ChangeCode::kOk);
  EXPECT_EQ(r.container, "fdi");
  formats::ReadResult back = fdi->read(r.bytes.data(), r.bytes.size());
  ASSERT_EQ(back.status.code, formats::Code::kOk);
  auto files = Listed(D88Of(back.disks));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].second, prog);
  // Bytes their container no longer reads (here a D88 image said to be an
  // FDI one) are refused, with nothing given; a container with no writer
  // (HFE) is refused by d88fs's tests of it.
  r = fs::ChangeImage(D88Of({d}), "fdi", true, Put({Item("P.BIN", prog)}));
  EXPECT_EQ(r.code, fs::ChangeCode::kNoLongerReads);
  EXPECT_TRUE(r.bytes.empty());
  // A container name the table does not know has no writer either.
  r = fs::ChangeImage(D88Of({d}), "xyz", true, Put({Item("P.BIN", prog)}));
  EXPECT_EQ(r.code, fs::ChangeCode::kNoContainerWriter);
  EXPECT_TRUE(r.bytes.empty());
}

}  // namespace
