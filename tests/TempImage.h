#ifndef D88CUT_TESTS_TEMPIMAGE_H_
#define D88CUT_TESTS_TEMPIMAGE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/DiskModel.h"
#include "tests/D88Builder.h"

namespace d88test {

// An image written to a file of its own under the test temporary directory,
// removed again when the test ends.
class TempImage {
 public:
  explicit TempImage(const Bytes& bytes) {
    static int serial = 0;
    const testing::TestInfo* info =
        testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info != nullptr ? info->name() : "image";
    for (char& ch : test) {
      if (ch == '/') ch = '_';
    }
    path_ = testing::TempDir() + "d88_" + test + "_" +
            std::to_string(++serial) + ".d88";
    EXPECT_TRUE(WriteBytes(path_, bytes)) << path_;
  }
  ~TempImage() { std::remove(path_.c_str()); }
  TempImage(const TempImage&) = delete;
  TempImage& operator=(const TempImage&) = delete;

  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The model of disk 0 of an image, read as the tools read it.
inline DiskModel ModelOf(const Bytes& bytes) {
  TempImage image(bytes);
  D88File reader;
  EXPECT_TRUE(reader.Open(image.path()));
  std::int64_t length = static_cast<std::int64_t>(bytes.size());
  return ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
}

}  // namespace d88test

#endif  // D88CUT_TESTS_TEMPIMAGE_H_
