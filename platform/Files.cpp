#include "platform/Files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/WinText.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// The system's reason for the last open that failed: the C runtime has one
// English word for most of them.
DWORD lastOpenError = 0;

}  // namespace
#endif

std::FILE* OpenForReading(const char* path) {
#ifdef _WIN32
  std::wstring wide = WidePath(path);
  lastOpenError = 0;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lastOpenError = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    errno = folder ? EISDIR
            : lastOpenError == ERROR_FILE_NOT_FOUND ||
                    lastOpenError == ERROR_PATH_NOT_FOUND
                ? ENOENT
                : EACCES;
    if (folder) lastOpenError = 0;
    return nullptr;
  }
  int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "rb");
  if (f == nullptr) _close(fd);
  return f;
#else
  // Opening a FIFO for reading waits for a writer, which may never come: the
  // open itself must not wait. Reads wait again once the file is open.
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return f;
#endif
}

std::FILE* OpenSeekable(const char* path, std::int64_t& length) {
  std::FILE* f = OpenForReading(path);
  if (f == nullptr) return nullptr;
  int error = 0;
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFDIR) != 0) {
    error = EISDIR;
  } else if (_fseeki64(f, 0, SEEK_END) != 0 || (length = _ftelli64(f)) < 0 ||
             _fseeki64(f, 0, SEEK_SET) != 0) {
    error = ESPIPE;
  }
#else
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
    length = st.st_size;
  } else if (fseeko(f, 0, SEEK_END) != 0 || (length = ftello(f)) < 0 ||
             fseeko(f, 0, SEEK_SET) != 0) {
    error = ESPIPE;
  }
#endif
  if (error == 0) return f;
  std::fclose(f);
  errno = error;
  return nullptr;
}

bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes) {
  std::int64_t length = 0;
  std::FILE* f = OpenSeekable(path, length);
  if (f == nullptr) return false;
  errno = 0;
  bool ok = length <= static_cast<std::int64_t>(bytes.max_size());
  if (ok) {
    bytes.resize(static_cast<std::size_t>(length));
    ok = bytes.empty() ||
         std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  int error = ok ? 0 : errno != 0 ? errno : EIO;
  std::fclose(f);
  errno = error;
  return ok;
}

namespace {

bool Local(std::time_t when, LocalTime& time) {
  std::tm parts = {};
#ifdef _WIN32
  __time64_t wide = when;
  if (_localtime64_s(&parts, &wide) != 0) {
    errno = EINVAL;
    return false;
  }
#else
  if (localtime_r(&when, &parts) == nullptr) {
    errno = EOVERFLOW;
    return false;
  }
#endif
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  return true;
}

}  // namespace

bool ModifiedTime(const char* path, LocalTime& time) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(WidePath(path).c_str(), &st) != 0) return false;
  return Local(static_cast<std::time_t>(st.st_mtime), time);
#else
  struct stat st;
  if (stat(path, &st) != 0) return false;
  return Local(st.st_mtime, time);
#endif
}

bool CurrentTime(LocalTime& time) {
  std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) {
    errno = EINVAL;
    return false;
  }
  return Local(now, time);
}

std::string OpenErrorReason(int error) {
  if (error == ESPIPE) return "not a seekable file";
#ifdef _WIN32
  if (error != EISDIR && lastOpenError != 0) {
    return SystemErrorText(lastOpenError);
  }
#endif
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

unsigned long LinkCount(const char* path) {
  BY_HANDLE_FILE_INFORMATION info;
  return Identity(path, info) ? info.nNumberOfLinks : 0;
}

bool Exists(const char* path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ResolvedPath(const char* path) { return path; }

bool MakeFolder(const char* path) {
  std::wstring wide = WidePath(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : EEXIST;
  return false;
}

#else

bool SameFile(const char* a, const char* b) {
  struct stat x, y;
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

unsigned long LinkCount(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? static_cast<unsigned long>(st.st_nlink) : 0;
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool MakeFolder(const char* path) {
  if (mkdir(path, 0777) == 0) return true;
  int error = errno;
  struct stat st;
  if (error == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    return true;
  }
  errno = error;
  return false;
}

std::string ResolvedPath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

#endif
