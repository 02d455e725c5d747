// shell/OpenImage in-process: which route each file takes, what the result
// says of it, and the limits.
#include "shell/OpenImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "image/D88Disk.h"
#include "image/Disk.h"
#include "shell/OpenWords.h"
#include "tests/D88Builder.h"

namespace {

using d88test::Bytes;

disk::Disk Regular(int cylinders, int sectors, int n) {
  disk::Disk d;
  d.d88.media = 0x20;
  for (int t = 0; t < cylinders * 2; ++t) {
    disk::Track& track = d.At(t);
    track.present = true;
    for (int r = 1; r <= sectors; ++r) {
      disk::Sector s;
      s.c = static_cast<std::uint8_t>(t / 2);
      s.h = static_cast<std::uint8_t>(t % 2);
      s.r = static_cast<std::uint8_t>(r);
      s.n = static_cast<std::uint8_t>(n);
      s.data.assign(disk::NominalSize(n), static_cast<std::uint8_t>(t + r));
      track.sectors.push_back(std::move(s));
    }
  }
  return d;
}

std::vector<unsigned char> As(const char* name, const disk::Disk& d) {
  formats::WriteResult w = formats::Find(name)->write(d, {});
  EXPECT_EQ(w.status.code, formats::Code::kOk) << name;
  return w.bytes;
}

// The sector R of track t as reader gives it, or empty.
Bytes SectorOf(D88File& reader, int t, int r, int n) {
  Bytes data(disk::NominalSize(n));
  data.resize(static_cast<std::size_t>(reader.ReadSector(
      t, t / 2, t % 2, r, n, data.data(), static_cast<int>(data.size()))));
  return data;
}

std::string Temp(const char* name) { return testing::TempDir() + name; }

TEST(OpenImage, AContainerBecomesTheD88DiskOfItsSectors) {
  disk::Disk d = Regular(77, 8, 3);
  d.comment = "A COMMENT LONGER THAN A NAME";
  d.writeProtected = true;
  for (const char* name : {"nfd", "imd", "dim", "fdi"}) {
    D88File reader;
    shell::ImageSource source;
    shell::OpenResult r = shell::OpenImageBytes(As(name, d), reader, source);
    ASSERT_EQ(r.code, shell::OpenCode::kOk) << name;
    EXPECT_EQ(source.container, name);
    EXPECT_TRUE(source.converted);
    EXPECT_EQ(source.disks, 1);
    ASSERT_EQ(reader.DiskCount(), 1) << name;
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_EQ(SectorOf(reader, 9, 5, 3), d.At(9).sectors[4].data) << name;
    EXPECT_EQ(reader.MediaType(), 0x20) << name;
    bool keepsComment =
        std::string(name) == "nfd" || std::string(name) == "imd";
    if (keepsComment) {
      EXPECT_EQ(source.comment, d.comment) << name;
      EXPECT_FALSE(source.commentInName) << name;
      EXPECT_STREQ(reader.DiskName(), "A COMMENT LONGER") << name;
    }
    if (std::string(name) == "nfd") {
      EXPECT_TRUE(source.writeProtected);
      EXPECT_NE(reader.WriteProtect(), 0);
    }
  }
}

TEST(OpenImage, D88StaysD88AndAShortCommentFitsTheName) {
  disk::Disk d = Regular(77, 8, 3);
  std::vector<unsigned char> d88;
  d88::AppendD88(d, d88);
  D88File reader;
  shell::ImageSource source;
  ASSERT_EQ(shell::OpenImageBytes(d88, reader, source).code,
            shell::OpenCode::kOk);
  EXPECT_EQ(source.container, "d88");
  EXPECT_FALSE(source.converted);
  EXPECT_EQ(reader.FileLength(), static_cast<std::int64_t>(d88.size()));
  d.comment = "SHORT";
  ASSERT_EQ(shell::OpenImageBytes(As("imd", d), reader, source).code,
            shell::OpenCode::kOk);
  EXPECT_TRUE(source.commentInName);
  // From a file, the same: and the file's length is the container's.
  std::string path = Temp("open-image.bin");
  std::vector<unsigned char> nfd = As("nfd", d);
  ASSERT_TRUE(d88test::WriteBytes(path, Bytes(nfd.begin(), nfd.end())));
  shell::OpenResult r = shell::OpenImage(path.c_str(), reader, source);
  EXPECT_EQ(r.code, shell::OpenCode::kOk);
  EXPECT_EQ(source.container, "nfd");
  EXPECT_EQ(source.fileLength, static_cast<std::int64_t>(nfd.size()));
  std::remove(path.c_str());
}

TEST(OpenImage, RefusesWhatCannotBeReadAndWhatIsTooLarge) {
  disk::Disk d = Regular(77, 8, 3);
  std::vector<unsigned char> nfd = As("nfd", d);
  nfd.resize(nfd.size() / 2);
  D88File reader;
  shell::ImageSource source;
  shell::OpenResult r = shell::OpenImageBytes(nfd, reader, source);
  EXPECT_EQ(r.code, shell::OpenCode::kUnreadable);
  EXPECT_EQ(r.container, "nfd");
  EXPECT_EQ(r.status.code, formats::Code::kTruncated);
  // A signature on more bytes than any floppy container has.
  std::vector<unsigned char> huge(
      static_cast<std::size_t>(shell::kMostContainerBytes) + 1, 0);
  const std::string head = "IMD 1.18: 01/02/2003 04:05:06\r\nA\x1A";
  std::copy(head.begin(), head.end(), huge.begin());
  r = shell::OpenImageBytes(huge, reader, source);
  EXPECT_EQ(r.code, shell::OpenCode::kTooLarge);
  EXPECT_EQ(r.size, shell::kMostContainerBytes + 1);
  EXPECT_EQ(r.limit, shell::kMostContainerBytes);
  // Without one, as large a file is D88 (up to 64 disks of any size).
  huge.assign(huge.size(), 0x41);
  r = shell::OpenImageBytes(huge, reader, source);
  EXPECT_EQ(r.code, shell::OpenCode::kOk);
  EXPECT_EQ(source.container, "d88");
  // A FIFO and a folder are refused by the open, with errno's reason.
  std::string fifo = Temp("open-image.fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  r = shell::OpenImage(fifo.c_str(), reader, source);
  EXPECT_EQ(r.code, shell::OpenCode::kCannotOpen);
  EXPECT_EQ(r.error, ESPIPE);
  std::remove(fifo.c_str());
  r = shell::OpenImage(testing::TempDir().c_str(), reader, source);
  EXPECT_EQ(r.code, shell::OpenCode::kCannotOpen);
  EXPECT_EQ(r.error, EISDIR);
}

// The article the messages put before a name, as it is read aloud:
// letters spelt from a vowel sound take "an", words by their first sound.
TEST(OpenWords, ArticleAsTheNameIsRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"F-BASIC", "an "}, {"N88-BASIC", "an "}, {"NFD", "an "},
      {"FDI", "an "},     {"IMD", "an "},       {"HFE", "an "},
      {"FDD", "an "},     {"X1", "an "},        {"MSX", "an "},
      {"S-OS", "an "},    {"R0", "an "},        {"L3", "an "},
      {"A1", "an "},      {"D88", "a "},        {"TD0", "a "},
      {"DCP", "a "},      {"DIM", "a "},        {"DSK", "a "},
      {"FAT12", "a "},    {"Hu-BASIC", "a "},   {"image", "an "},
      {"flat", "a "},     {"Image", "an "},     {"", "a "},
      {"2D", "a "},       {"JPEG", "a "},
  };
  for (const auto& [name, article] : cases) {
    EXPECT_EQ(shell::Article(name), article) << name;
  }
}

}  // namespace
