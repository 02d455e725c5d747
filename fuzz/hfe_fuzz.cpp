// Fuzz target for HFE: the input read as an HFE file (a bounded decode
// into a D88 disk, whatever its tables and cells say), and as a D88 image,
// whose disks go to HFE and back: a disk written without a note comes back
// with every sector's ID, marks, data and order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "conv/Hfe.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"

namespace {

ReadAt ReaderOf(const std::vector<unsigned char>& bytes) {
  return [&bytes](std::int64_t at, std::size_t n, unsigned char* into) {
    if (at < 0 || static_cast<std::size_t>(at) > bytes.size() ||
        n > bytes.size() - static_cast<std::size_t>(at)) {
      return false;
    }
    std::memcpy(into, bytes.data() + at, n);
    return true;
  };
}

ByteSink Into(std::vector<unsigned char>& bytes) {
  return [&bytes](const unsigned char* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<unsigned char> input(data, data + size);
  HfeDisk decoded;
  Refusal refusal;
  if (ReadHfe(ReaderOf(input), static_cast<std::int64_t>(size), decoded,
              refusal)) {
    std::vector<unsigned char> d88;
    std::int64_t bytes = 0;
    FUZZ_CHECK(HfeToD88(decoded, "", Into(d88), bytes));
    FUZZ_CHECK(bytes == static_cast<std::int64_t>(d88.size()));
    // No more data than the file's cells hold, two cells a bit at least.
    FUZZ_CHECK(d88.size() <= 688 + size / 2 + 16 * 256 * decoded.tracks.size());
    // The cylinders said are those read; every note has its words.
    FUZZ_CHECK(decoded.cylinders > 0 &&
               decoded.cylinders <= decoded.header.cylinders);
    for (const Refusal& note : decoded.notes) {
      FUZZ_CHECK(HfeNoteText(note) != note.code);
    }
    return 0;
  }
  static const std::string path = ScratchPath("hfe-in");
  WriteScratch(path, data, size);
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  std::int64_t length = static_cast<std::int64_t>(size);
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  for (int disk = 0; disk < static_cast<int>(extents.size()) && disk < 2;
       ++disk) {
    DiskModel model = ReadDiskModel(reader, extents, disk, length);
    if (!model.headerRead) continue;
    HfePlan plan;
    std::string why;
    if (!PlanHfe(model, HfeOptions{}, plan, why)) {
      FUZZ_CHECK(!why.empty());
      continue;
    }
    // Every cylinder costs a revolution of cells each way, whatever the
    // input holds: a few keep each run short.
    if (plan.header.cylinders > 12) continue;
    std::vector<unsigned char> hfe;
    FUZZ_CHECK(WriteHfe(reader, model, plan, Into(hfe)));
    std::size_t perCylinder =
        static_cast<std::size_t>((plan.cellBytes + 255) / 256) * 512;
    FUZZ_CHECK(hfe.size() ==
               512u * (1 + static_cast<std::size_t>(
                               track::TrackListBlocks(plan.header.cylinders))) +
                   perCylinder *
                       static_cast<std::size_t>(plan.header.cylinders));
    HfeDisk back;
    FUZZ_CHECK(ReadHfe(ReaderOf(hfe), static_cast<std::int64_t>(hfe.size()),
                       back, refusal));
    if (!plan.notes.empty()) continue;
    // Without a note, each placed track comes back as it was.
    for (const HfeSide& side : plan.sides) {
      if (side.entry < 0) continue;
      const TrackModel* t = nullptr;
      for (const TrackModel& m : model.tracks) {
        if (m.index == side.entry) t = &m;
      }
      FUZZ_CHECK(t != nullptr);
      std::size_t at = static_cast<std::size_t>(&side - plan.sides.data());
      std::size_t entry = plan.header.sides == 2 ? at : at / 2;
      FUZZ_CHECK(entry < back.tracks.size());
      const std::vector<track::SectorIn>& got = back.tracks[entry];
      FUZZ_CHECK(got.size() == t->sectors.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        const SectorHeader& h = t->sectors[i];
        FUZZ_CHECK(got[i].c == h.c && got[i].h == h.h && got[i].r == h.r &&
                   got[i].n == h.n);
        FUZZ_CHECK(static_cast<int>(got[i].data.size()) == h.dataSize);
      }
    }
  }
  return 0;
}
