// Runs a fuzz target over saved inputs without libFuzzer, so that any build
// replays them: replay FILE|DIR ...
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

namespace {

int Replay(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::perror(path.c_str());
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.empty() || name[0] == '.' || name == "README.md") continue;
      int n = Replay(path + "/" + name);
      if (n < 0) return n;
      count += n;
    }
    closedir(dir);
    return count;
  }
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(f);
  } else {
    std::perror(path.c_str());
    return -1;
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int total = 0;
  for (int i = 1; i < argc; ++i) {
    int n = Replay(argv[i]);
    if (n < 0) return 1;
    total += n;
  }
  std::fprintf(stderr, "replayed %d inputs\n", total);
  return 0;
}
