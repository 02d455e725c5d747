#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "platform/WinText.h"
#else
#include <sys/stat.h>
#endif

std::FILE* OpenForReading(const char* path) {
#ifdef _WIN32
  return _wfopen(WidePath(path).c_str(), L"rb");
#else
  return std::fopen(path, "rb");
#endif
}

bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes) {
  std::FILE* f = OpenForReading(path);
  if (f == nullptr) return false;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  bool ok = length >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(length));
    ok = bytes.empty() ||
         std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  int error = length < 0 ? ESPIPE : errno != 0 ? errno : EIO;
  std::fclose(f);
  errno = error;
  return ok;
}

std::string OpenErrorReason(int error) {
  if (error == ESPIPE) return "not a seekable file";
  return std::strerror(error != 0 ? error : EIO);
}

#ifdef _WIN32

namespace {

bool Identity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE file =
      CreateFileW(WidePath(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool got = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return got;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return Identity(a, x) && Identity(b, y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool Exists(const char* path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

#else

bool SameFile(const char* a, const char* b) {
  struct stat x, y;
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

#endif
