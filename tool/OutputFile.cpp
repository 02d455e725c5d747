#include "tool/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// The two functions below are the only place where the Windows and POSIX
// builds differ.

// Creates a new file for writing, failing with EEXIST when anything, a link
// included, already has the name. The "x" mode does that in C11 and POSIX;
// the Windows C runtime ignores it and needs _O_EXCL. The file gets the
// permissions of any plainly created file.
std::FILE* CreateNewFile(const char* path) {
#ifdef _WIN32
  int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
#else
  return std::fopen(path, "wbx");
#endif
}

// rename() replaces an existing file on POSIX systems but refuses to on
// Windows, where replacing takes MoveFileEx.
int RenameOver(const char* from, const char* to) {
#ifdef _WIN32
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
#else
  return std::rename(from, to) == 0 ? 0 : errno;
#endif
}

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

int WriteFileReplacing(const char* path, const unsigned char* data,
                       std::size_t size) {
  // An existing file or a link planted under a temporary name is never
  // written through: the next name is tried.
  std::string temp;
  std::FILE* out = nullptr;
  for (int attempt = 0; out == nullptr; ++attempt) {
    temp = std::string(path) + ".d88cut-" + std::to_string(attempt) + ".tmp";
    errno = 0;
    out = CreateNewFile(temp.c_str());
    if (out == nullptr && (errno != EEXIST || attempt == 99)) {
      return ErrnoOr(EIO);
    }
  }

  // One piece, written straight through: no stream buffer to fill.
  std::setvbuf(out, nullptr, _IONBF, 0);
  errno = 0;
  bool written = std::fwrite(data, 1, size, out) == size;
  written = written && std::fflush(out) == 0 && !std::ferror(out);
  int error = written ? 0 : ErrnoOr(EIO);
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = ErrnoOr(EIO);
  if (error == 0) error = RenameOver(temp.c_str(), path);
  if (error != 0) std::remove(temp.c_str());
  return error;
}
