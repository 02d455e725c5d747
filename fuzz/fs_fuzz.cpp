// Fuzz target for the file systems: the input is an image; each of its
// first disks opened as each file system, forced, and as found, every file
// listed and extracted. Whatever the tables say, a listing stays bounded,
// every file's bytes are at most what its listing says, and nothing reads
// past what the disk holds. What cat shows of the first files (as found,
// as text, as a hex dump, as each dialect's program), the text of the
// input's own bytes in both codes, and the sectors of a few IDs with what
// the file system uses them for, are bounded too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basic/Basic.h"
#include "fs/Cat.h"
#include "fs/FileSystem.h"
#include "fs/Text.h"
#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Geometry.h"
#include "info/Sector.h"

namespace {

// The text of bytes, and their hex lines, in code: no more than four bytes
// of UTF-8 a byte (\xNN at most), no more lines than bytes, and each dump
// line of 16 bytes or fewer, led by its offset.
void CheckText(const unsigned char* bytes, std::size_t size, fs::Code code) {
  fs::Text text = fs::DecodeText(bytes, size, code);
  std::size_t total = 0;
  for (const std::string& line : text.lines) total += line.size();
  FUZZ_CHECK(total <= 4 * size);
  FUZZ_CHECK(text.lines.size() <= size + 1);
  FUZZ_CHECK(text.odd <= static_cast<long long>(size));
  // Text by its looks holds no byte shown as \xNN but its form feeds.
  if (fs::LooksLikeText(bytes, size, code)) {
    FUZZ_CHECK(text.odd <= std::count(bytes, bytes + size, 0x0C));
  }
  for (std::size_t at = 0; at < size && at < 4096; at += 16) {
    int count = static_cast<int>(std::min<std::size_t>(16, size - at));
    std::string line =
        fs::HexLine(static_cast<long long>(at), bytes + at, count, code);
    FUZZ_CHECK(line.size() >= 10 + 3 * static_cast<std::size_t>(count));
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08llX",
                  static_cast<unsigned long long>(at));
    FUZZ_CHECK(line.compare(0, 8, offset) == 0);
  }
  FUZZ_CHECK(fs::HexDigits(bytes, size).size() == 2 * size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("fs-in");
  WriteScratch(path, data, size);
  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  std::int64_t length = static_cast<std::int64_t>(size);
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  CheckText(data, size, fs::Code::kJis0201);
  CheckText(data, size, fs::Code::kCp932);
  for (int disk = 0; disk < static_cast<int>(extents.size()) && disk < 2;
       ++disk) {
    DiskModel model = ReadDiskModel(reader, extents, disk, length);
    if (!model.headerRead) continue;
    fs::Sectors sectors(reader, model);
    for (const char* forced : {"", "n88", "hubasic", "fbasic", "fat12"}) {
      std::string why;
      std::vector<fs::Problem> problems;
      std::unique_ptr<fs::FileSystem> found =
          fs::Open(sectors, forced, why, problems);
      if (!found) {
        FUZZ_CHECK(!why.empty());
        continue;
      }
      std::vector<fs::File> files = found->List(problems);
      // Every entry comes from 16 bytes or more of a directory sector the
      // disk holds, each read once, whatever depth its folders reach.
      FUZZ_CHECK(files.size() <= size / 16 + 1);
      FUZZ_CHECK(fs::Crossings(files).size() <= files.size());
      // Files may share their clusters: a few keep each run short.
      std::size_t extracted = 0;
      for (const fs::File& f : files) {
        if (++extracted > 32) break;
        FUZZ_CHECK(!f.parts.empty());
        if (f.folder) continue;
        fs::Bytes bytes;
        std::vector<fs::Problem> faults;
        bool sound = found->Extract(f, bytes, faults);
        FUZZ_CHECK(static_cast<long long>(bytes.size()) <= f.size);
        FUZZ_CHECK(sound || !faults.empty());
        FUZZ_CHECK(!fs::HostName(f.parts.back()).empty());
      }
      // What cat shows of the first few files, in every mode.
      if (*forced == 0) {
        bool single = sectors.geometry().layout == SideLayout::kSingleSided;
        std::size_t shown = 0;
        for (const fs::File& f : files) {
          if (f.folder) continue;
          if (++shown > 4) break;
          for (fs::CatMode mode :
               {fs::CatMode::kAuto, fs::CatMode::kText, fs::CatMode::kHex}) {
            fs::CatResult r = fs::Cat(*found, single, f.path, mode);
            FUZZ_CHECK(r.found);
            FUZZ_CHECK(static_cast<long long>(r.bytes.size()) <= f.size);
            if (mode == fs::CatMode::kHex) {
              FUZZ_CHECK(r.lines.size() == (r.bytes.size() + 15) / 16);
            }
            FUZZ_CHECK((fs::CatStatus(r) == 0) ==
                       (r.sound && std::string(r.shownAs) != "none" &&
                        r.listingProblems.empty() && !r.protectedSave));
            std::string json = fs::CatJson("in", disk, found->Name(), r, true);
            FUZZ_CHECK(!json.empty() && json.front() == '{' &&
                       json.back() == '}');
          }
          basic::Dialect dialect = basic::Dialect::kN88;
          FUZZ_CHECK(basic::DialectByName("hubasic", dialect));
          fs::CatResult r =
              fs::Cat(*found, single, f.path, fs::CatMode::kBasic, dialect);
          FUZZ_CHECK(std::string(r.shownAs) == "basic");
        }
      }
    }
    // The sectors of a few IDs: the first tracks' first sectors, and what
    // the file system uses them for.
    int asked = 0;
    for (const TrackModel& t : model.tracks) {
      if (t.sectors.empty() || ++asked > 3) continue;
      const SectorHeader& h = t.sectors[0];
      SectorQuery q;
      q.disk = disk;
      q.c = h.c;
      q.h = h.h;
      q.r = h.r;
      q.json = asked != 2;
      q.dump = asked == 3;
      std::string out, problems;
      int status = ShowSector(
          reader, path, q, [&out](const std::string& s) { out += s; },
          [&problems](const std::string& s) { problems += s; });
      FUZZ_CHECK(status == 0 || status == 2);
      FUZZ_CHECK(status != 0 || !out.empty());
      // Bounded by what is shown: at most 64 sectors of one ID, each a few
      // lines of header and its data (no more than the file holds, nor 64
      // KiB, however the headers' sizes overlap), a dozen bytes of dump a
      // byte at most.
      std::size_t held = std::min<std::size_t>(size, 65536);
      FUZZ_CHECK(out.size() <= 64 * (12 * held + 1024));
    }
  }
  return 0;
}
