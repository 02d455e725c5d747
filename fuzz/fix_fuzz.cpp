// Fuzz target for d88conv fix: the input is an image, repaired in memory.
// Fix never fails on a file it can read, never makes a disk longer than its
// header's 688 bytes and what the file held, leaves none of the faults it
// mends for d88info to find, and mends nothing in its own output.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conv/Fix.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "info/Report.h"

namespace {

struct Fixed {
  Bytes bytes;
  FixReport report;
};

Fixed FixOf(const std::string& path, std::size_t size) {
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  Fixed f;
  FUZZ_CHECK(FixFile(
      reader, static_cast<std::int64_t>(size), -1,
      [&f](const unsigned char* data, std::size_t n) {
        f.bytes.insert(f.bytes.end(), data, data + n);
        return true;
      },
      f.report));
  FUZZ_CHECK(f.report.bytes == static_cast<std::int64_t>(f.bytes.size()));
  return f;
}

// The notes of d88info that a fixed image never gives.
bool Mended(const char* code) {
  for (const char* c :
       {"sizeFieldShort", "sizeFieldPastEnd", "shortHeader", "trackOutside",
        "trackInHeader", "sameOffset", "countSwapped", "countPastNextTrack",
        "countPastDiskEnd", "countDisagrees", "fileEnds"}) {
    if (std::strcmp(code, c) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("fix-in");
  static const std::string again = ScratchPath("fix-again");
  WriteScratch(path, data, size);
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  Refusal refusal;
  if (!CanFix(reader, static_cast<std::int64_t>(size), -1, refusal)) return 0;
  Fixed first = FixOf(path, size);
  FUZZ_CHECK(first.bytes.size() <=
             size + 16 * static_cast<std::size_t>(first.report.disks));
  WriteScratch(again, first.bytes.data(), first.bytes.size());
  D88File fixed;
  FUZZ_CHECK(fixed.Open(again.c_str()));
  std::int64_t length = static_cast<std::int64_t>(first.bytes.size());
  Report report = Inspect(fixed, again, length);
  // The disks fix wrote; what follows them (bytes that are no disk) it
  // keeps as they are, whatever d88info makes of them.
  for (std::size_t i = 0; i < report.disks.size() &&
                          i < static_cast<std::size_t>(first.report.disks);
       ++i) {
    for (const Note& n : report.disks[i].notes.kept) {
      FUZZ_CHECK(!Mended(n.code));
    }
  }
  Fixed second = FixOf(again, first.bytes.size());
  FUZZ_CHECK(second.report.mended == 0);
  FUZZ_CHECK(second.bytes == first.bytes);
  return 0;
}
