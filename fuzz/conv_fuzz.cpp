// Fuzz target for the flat-image conversion: the input is an image, each of
// its disks converted to a flat image in memory. A conversion either refuses
// with a reason or gives exactly the bytes of the geometry it names, and
// converting that back to D88 and to a flat image again gives the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

namespace {

ByteSink Into(Bytes& bytes) {
  return [&bytes](const unsigned char* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("conv-in");
  static const std::string again = ScratchPath("conv-again");
  WriteScratch(path, data, size);
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  std::vector<DiskExtent> extents =
      ListDiskExtents(reader, static_cast<std::int64_t>(size));
  for (int disk = 0; disk < static_cast<int>(extents.size()) && disk < 4;
       ++disk) {
    DiskModel model =
        ReadDiskModel(reader, extents, disk, static_cast<std::int64_t>(size));
    if (!model.headerRead) continue;
    RawPlan plan;
    std::string why;
    unsigned char fill = size > 0 ? data[size - 1] : 0xE5;
    if (!PlanRaw(reader, model, fill, plan, why)) {
      FUZZ_CHECK(!why.empty());
      continue;
    }
    const RawGeometry& g = plan.geometry;
    Bytes raw;
    FUZZ_CHECK(WriteRaw(reader, plan, Into(raw)));
    FUZZ_CHECK(static_cast<std::int64_t>(raw.size()) == g.Bytes());
    FUZZ_CHECK(plan.notes.size() <= raw.size() / 128);
    // Back to D88 by the same geometry, and flat again: the same bytes.
    std::int64_t d88Size = 0;
    FUZZ_CHECK(D88SizeOf(g, g.Bytes(), "", d88Size, why));
    Bytes d88;
    std::size_t at = 0;
    ByteSource source = [&](unsigned char* to, std::size_t n) {
      std::copy(raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n), to);
      at += n;
      return true;
    };
    FUZZ_CHECK(RawToD88(source, g, MediaFor(g), "", Into(d88)));
    FUZZ_CHECK(static_cast<std::int64_t>(d88.size()) == d88Size);
    WriteScratch(again, d88.data(), d88.size());
    D88File second;
    FUZZ_CHECK(second.Open(again.c_str()));
    DiskModel model2 =
        ReadDiskModel(second, ListDiskExtents(second, d88Size), 0, d88Size);
    FUZZ_CHECK(model2.headerRead);
    RawPlan plan2;
    FUZZ_CHECK(PlanRaw(second, model2, fill, plan2, why));
    Bytes back;
    FUZZ_CHECK(WriteRaw(second, plan2, Into(back)));
    FUZZ_CHECK(plan2.notes.empty() && back == raw);
  }
  return 0;
}
