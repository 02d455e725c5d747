// Fuzz target for the flat-image conversion: the input is an image, each of
// its disks converted to a flat image in memory. A conversion either refuses
// with a reason or gives exactly the bytes of the geometry it names, and
// converting that back to D88 and to a flat image again gives the same.
#include <cstdint>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("conv-in");
  static const std::string again = ScratchPath("conv-again");
  WriteScratch(path, data, size);
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  for (int disk = 0; disk < reader.DiskCount() && disk < 4; ++disk) {
    if (!reader.SelectDisk(disk)) continue;
    Bytes raw;
    RawGeometry g;
    std::vector<SectorNote> notes;
    std::string why;
    unsigned char fill = size > 0 ? data[size - 1] : 0xE5;
    if (!D88ToRaw(reader, fill, raw, g, notes, why)) {
      FUZZ_CHECK(!why.empty());
      continue;
    }
    FUZZ_CHECK(static_cast<std::int64_t>(raw.size()) == g.Bytes());
    FUZZ_CHECK(notes.size() <= raw.size() / 128);
    // Back to D88 by the same geometry, and flat again: the same bytes.
    Bytes d88;
    FUZZ_CHECK(RawToD88(raw, g, MediaFor(g), "", d88, why));
    WriteScratch(again, d88.data(), d88.size());
    D88File second;
    FUZZ_CHECK(second.Open(again.c_str()) && second.SelectDisk(0));
    Bytes back;
    RawGeometry g2;
    std::vector<SectorNote> none;
    FUZZ_CHECK(D88ToRaw(second, fill, back, g2, none, why));
    FUZZ_CHECK(none.empty() && back == raw);
  }
  return 0;
}
