#ifndef D88CUT_FUZZ_FUZZCHECK_H_
#define D88CUT_FUZZ_FUZZCHECK_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken promise aborts, in every build type, so that libFuzzer and the
// replay runs both report it.
#define FUZZ_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

// The scratch files and folders of this run, removed when it ends normally
// (a replay, or a timed libFuzzer run), the last made first; an input that
// aborts leaves them for a look.
inline std::vector<std::string>& ScratchList() {
  static std::vector<std::string> list;
  return list;
}

inline void RemoveScratch() {
  std::vector<std::string>& list = ScratchList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    std::remove(it->c_str());  // a folder too, once it is empty
  }
}

// The list is made before the handler is registered, so it is still there
// when the handler runs.
inline void RemoveAtExit(const std::string& path) {
  std::vector<std::string>& list = ScratchList();
  static const bool registered = std::atexit(RemoveScratch) == 0;
  FUZZ_CHECK(registered);
  list.push_back(path);
}

// A new empty file for a target's images, in TMPDIR or /tmp:
// d88-TAG-fuzz-XXXXXX, removed at the end of the run.
inline std::string ScratchPath(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  std::string path =
      std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/d88-" +
      tag + "-fuzz-XXXXXX";
  int fd = mkstemp(&path[0]);
  FUZZ_CHECK(fd >= 0);
  close(fd);
  RemoveAtExit(path);
  return path;
}

// Writes the size bytes of data to path, in place of what it held.
inline void WriteScratch(const std::string& path, const unsigned char* data,
                         std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);
}

#endif  // D88CUT_FUZZ_FUZZCHECK_H_
