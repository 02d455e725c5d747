// Fuzz target for the inspector: the input is an image, read into a report
// and written in all three forms. Each must stay in proportion to the input,
// and the JSON must parse.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "info/Report.h"

namespace {

// What one form may print of an image of size bytes: a few lines for each
// table entry and note, and a bounded amount for each sector header the
// file holds.
std::size_t Bound(std::size_t size) { return 16 * size + 65536; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("info");
  WriteScratch(path, data, size);

  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  Report report = Inspect(reader, "fuzz.d88", static_cast<std::int64_t>(size));
  std::string text, map, json;
  TextReport(report, [&text](const std::string& s) { text += s; });
  MapReport(report, [&map](const std::string& s) { map += s; });
  JsonReport(report, [&json](const std::string& s) { json += s; });
  FUZZ_CHECK(text.size() <= Bound(size));
  FUZZ_CHECK(map.size() <= Bound(size));
  FUZZ_CHECK(json.size() <= Bound(size));
  FUZZ_CHECK(nlohmann::json::accept(json));
  for (const DiskReport& d : report.disks) {
    FUZZ_CHECK(d.notes.kept.size() <= static_cast<std::size_t>(kNotesKept));
    for (const TrackReport& t : d.tracks) {
      FUZZ_CHECK(t.sectors.size() <= static_cast<std::size_t>(kSectorsKept));
    }
  }
  return 0;
}
