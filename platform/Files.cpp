#include "platform/Files.h"

#include <cstdio>

#ifdef _WIN32
#include "platform/WinText.h"
#endif

std::FILE* OpenForReading(const char* path) {
#ifdef _WIN32
  return _wfopen(WidePath(path).c_str(), L"rb");
#else
  return std::fopen(path, "rb");
#endif
}
