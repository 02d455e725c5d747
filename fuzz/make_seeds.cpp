// Writes the seed corpus for the fuzz targets: make_seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/D88Builder.h"

using d88test::Bytes;
using d88test::Disk;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s [folder]\n", argc > 0 ? argv[0] : "seeds");
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  std::vector<std::pair<std::string, Bytes>> seeds;

  seeds.emplace_back("plan", d88test::PlanDisk().Build());

  Disk oneTrack;
  oneTrack.name = "ONE";
  oneTrack.AddTrack(0);
  Bytes one = oneTrack.Build();
  seeds.emplace_back("one-track", one);
  seeds.emplace_back("chain", d88test::Concat({one, one, one}));

  Disk odd;
  odd.name = "ODD SECTORS";
  odd.mediaType = 0x20;
  for (int r : {1, 9, 2, 10, 3}) {
    odd.tracks[8].push_back({4, 0, r, 1, d88test::SectorData(8, r)});
  }
  odd.tracks[8].push_back({4, 0, 4, 1, d88test::SectorData(8, 4, 128)});
  odd.tracks[8].push_back({9, 9, 9, 0, d88test::SectorData(8, 9, 128)});
  odd.tracks[9].push_back({4, 1, 1, 3, d88test::SectorData(9, 1, 1024)});
  odd.tracks[9].back().count = 0;
  seeds.emplace_back("odd-sectors", odd.Build());

  Bytes hostile = one;
  d88test::PutU32(hostile, d88::kDiskSizeField, 0);
  d88test::PutU32(hostile, 36, 0x80000000u);
  seeds.emplace_back("hostile-fields", hostile);

  Bytes truncated = d88test::PlanDisk().Build();
  truncated.resize(truncated.size() / 2 + 7);
  seeds.emplace_back("truncated", truncated);

  seeds.emplace_back("empty", Bytes());

  // Layouts and marks the inspector tells apart.
  Disk single;
  single.mediaType = 0x30;
  for (int t = 0; t < 4; ++t) single.AddTrack(t, t, 0, 16, 1);
  single.At(1, 3).status = 0xB0;
  single.At(2, 5).deleted = 0x10;
  seeds.emplace_back("single-sided", single.Build());
  Disk mz;
  for (int t = 0; t < 4; ++t) mz.AddTrack(t, t / 2, 0, 16, 0);
  for (d88test::Sector& s : mz.tracks[1]) s.density = 0x40;
  seeds.emplace_back("head-zero-ids", mz.Build());

  for (const auto& [name, bytes] : seeds) {
    std::string path = std::string(argv[1]) + "/" + name + ".d88";
    if (!d88test::WriteBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
