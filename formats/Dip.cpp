// DIP (PC-98): a 256-byte header whose fields no source has worked out,
// then a flat 2HD image of 77 x 2 x 8 x 1024. Known by its size alone.
#include "formats/Containers.h"
#include "formats/Flat.h"

namespace formats {

namespace {
constexpr std::size_t kDipHeader = 256;
constexpr std::size_t kDipSize = kDipHeader + 77 * 2 * 8 * 1024;
}  // namespace

int RecogniseDip(const unsigned char*, std::size_t size) {
  return size == kDipSize ? kBySize : kNot;
}

ReadResult ReadDip(const unsigned char* data, std::size_t size) {
  if (size != kDipSize) {
    return Fail(Code::kFileSize, 0, static_cast<std::int64_t>(size),
                static_cast<std::int64_t>(kDipSize));
  }
  ReadResult r;
  r.disks.push_back(ReadFlatAs(kFlatGeometries[0], data + kDipHeader));
  return r;
}

}  // namespace formats
