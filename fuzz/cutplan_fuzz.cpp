// Fuzz target for the whole cut plan: the input is an image, cut in a folder
// of its own. Every file written must have its plan length, and nothing else
// (no temporary file) may be left in the folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"
#include "tool/CutPlan.h"

namespace {

// Moves into a fresh folder and silences the progress lines.
void Setup() {
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && *base != 0 ? base : "/tmp") +
                    "/d88-cutplan-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(dir.data()) != nullptr);
  FUZZ_CHECK(chdir(dir.c_str()) == 0);
  // The plan's files are taken one by one; the image and the folder go at
  // the end.
  RemoveAtExit(dir);
  RemoveAtExit(dir + "/image.d88");
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
}

long FileSize(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Removes name when it is there; true when it was, with the given length.
bool TakeFile(const char* name, int length) {
  long size = FileSize(name);
  if (size < 0) return false;
  FUZZ_CHECK(size == length);
  FUZZ_CHECK(std::remove(name) == 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool ready = (Setup(), true);
  FUZZ_CHECK(ready);
  const char* image = "image.d88";
  WriteScratch(image, data, size);

  {
    D88File reader;
    FUZZ_CHECK(reader.Open(image));
    reader.SelectDisk(0);
    reader.SetSectorRange(1, 16);
    FUZZ_CHECK(RunCutPlan(reader));
  }

  PlanFile files[kPlanFileCount];
  int count = ListPlan(files);
  FUZZ_CHECK(count == kPlanFileCount);
  for (int i = 0; i < count; ++i) TakeFile(files[i].name, files[i].length);
  FUZZ_CHECK(std::remove(image) == 0);
  DIR* dir = opendir(".");
  FUZZ_CHECK(dir != nullptr);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    FUZZ_CHECK(name == "." || name == "..");
  }
  closedir(dir);
  return 0;
}
