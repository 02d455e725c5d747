// Benchmarks of the reader and the cut plan on images made by the tests'
// builder. Each reports the bytes it moves per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/D88File.h"
#include "tests/D88Builder.h"
#include "tool/CutPlan.h"

namespace {

// A folder of the benchmarks' own, holding the images; removed at exit.
class Workspace {
 public:
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    dir_ = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
           "/d88cut-bench-XXXXXX";
    if (mkdtemp(dir_.data()) == nullptr) std::abort();
    d88test::Bytes disk = d88test::FullDisk().Build();
    fullDisk_ = dir_ + "/full.d88";
    manyDisks_ = dir_ + "/64-disks.d88";
    if (!d88test::WriteBytes(fullDisk_, disk) ||
        !d88test::WriteBytes(
            manyDisks_,
            d88test::Concat(std::vector<d88test::Bytes>(kMaxDisks, disk)))) {
      std::abort();
    }
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  const std::string& dir() const { return dir_; }
  const char* fullDisk() const { return fullDisk_.c_str(); }
  const char* manyDisks() const { return manyDisks_.c_str(); }

 private:
  std::string dir_, fullDisk_, manyDisks_;
};

const Workspace& Images() {
  static const Workspace workspace;
  return workspace;
}

void BM_Open64Disks(benchmark::State& state) {
  D88File reader;
  for (auto _ : state) {
    if (!reader.Open(Images().manyDisks()) || reader.DiskCount() != 64) {
      state.SkipWithError("open failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * kMaxDisks * kDiskHeaderSize);
}
BENCHMARK(BM_Open64Disks);

void BM_SelectDisk(benchmark::State& state) {
  D88File reader;
  reader.Open(Images().manyDisks());
  int disk = 0;
  for (auto _ : state) {
    if (!reader.SelectDisk(disk)) state.SkipWithError("select failed");
    disk = (disk + 1) % kMaxDisks;
  }
  state.SetBytesProcessed(state.iterations() * kDiskHeaderSize);
}
BENCHMARK(BM_SelectDisk);

void BM_ReadSectorFullDisk(benchmark::State& state) {
  D88File reader;
  reader.Open(Images().fullDisk());
  reader.SelectDisk(0);
  unsigned char buffer[256];
  for (auto _ : state) {
    for (int t = 0; t < 80; ++t) {
      for (int r = 1; r <= 16; ++r) {
        if (reader.ReadSector(t, t / 2, t % 2, r, 1, buffer, 256) != 256) {
          state.SkipWithError("sector missing");
        }
      }
    }
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * 80 * 16 * 256);
}
BENCHMARK(BM_ReadSectorFullDisk);

std::int64_t PlanBytes() {
  PlanFile files[kPlanFileCount];
  std::int64_t bytes = 0;
  for (int i = 0, count = ListPlan(files); i < count; ++i) {
    bytes += files[i].length;
  }
  return bytes;
}

void BM_ReadSectorsPlan(benchmark::State& state) {
  D88File reader;
  reader.Open(Images().fullDisk());
  reader.SelectDisk(0);
  PlanFile files[kPlanFileCount];
  int count = ListPlan(files);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const PlanFile& e = files[i];
      if (reader.ReadSectors(e.track, e.c, e.h, e.r, e.n, CutBuffer,
                             e.length) != e.length) {
        state.SkipWithError("run short");
      }
    }
    benchmark::DoNotOptimize(CutBuffer);
  }
  state.SetBytesProcessed(state.iterations() * PlanBytes());
}
BENCHMARK(BM_ReadSectorsPlan);

// The whole plan, from opening the image to the nine files in place, in a
// folder of its own; the progress lines go to /dev/null meanwhile.
void BM_CutPlan(benchmark::State& state) {
  std::string out = Images().dir() + "/out";
  std::error_code error;
  std::filesystem::create_directories(out, error);
  char cwd[4096];
  if (error || getcwd(cwd, sizeof cwd) == nullptr || chdir(out.c_str()) != 0) {
    state.SkipWithError("no output folder");
    return;
  }
  std::fflush(stdout);
  int savedStdout = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state) {
    D88File reader;
    reader.Open(Images().fullDisk());
    reader.SelectDisk(0);
    reader.SetSectorRange(1, 16);
    if (!RunCutPlan(reader)) state.SkipWithError("a file was not written");
  }
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(null);
  if (chdir(cwd) != 0) state.SkipWithError("cannot return");
  state.SetBytesProcessed(state.iterations() * PlanBytes());
}
BENCHMARK(BM_CutPlan);

}  // namespace

BENCHMARK_MAIN();
