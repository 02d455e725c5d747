#include "platform/OutputFile.h"

#include <string>

#ifdef _WIN32
#include "platform/WinText.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace {

// An existing file or a link planted under a temporary name is never written
// through: the next name is tried.
constexpr int kTemporaryNames = 100;

std::string TemporaryName(const char* path, int attempt) {
  return std::string(path) + ".d88cut-" + std::to_string(attempt) + ".tmp";
}

}  // namespace

#ifdef _WIN32

// Win32 calls throughout, so that the reason is the system's own message
// ("being used by another process", not the C runtime's one word for every
// access error) and the names may hold any character.
namespace {

bool WriteSafely(const char* path, const unsigned char* data, std::size_t size,
                 bool replace, std::string& reason) {
  std::wstring target = WidePath(path);
  std::wstring temp;
  HANDLE out = INVALID_HANDLE_VALUE;
  for (int attempt = 0; out == INVALID_HANDLE_VALUE; ++attempt) {
    temp = WidePath(TemporaryName(path, attempt).c_str());
    out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) break;
    DWORD error = GetLastError();
    bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    if (!taken || attempt + 1 == kTemporaryNames) {
      reason = SystemErrorText(error);
      return false;
    }
  }

  DWORD error = 0;
  for (std::size_t done = 0; done < size && error == 0;) {
    std::size_t left = size - done;
    DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(out, data + done, chunk, &wrote, nullptr) || wrote == 0) {
      error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    }
    done += wrote;
  }
  if (!CloseHandle(out) && error == 0) error = GetLastError();
  if (error == 0 && !MoveFileExW(temp.c_str(), target.c_str(),
                                 replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    error = GetLastError();
  }
  if (error == 0) return true;
  DeleteFileW(temp.c_str());
  // Windows says only "access denied" when a folder holds the name.
  DWORD attributes = GetFileAttributesW(target.c_str());
  bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  reason = folder ? "Is a directory" : SystemErrorText(error);
  return false;
}

}  // namespace

#else

namespace {

// Moves from to to, failing with EEXIST when to exists. A hard link does
// that in one step; where the file system has none, the check comes first.
int RenameNew(const char* from, const char* to) {
  if (link(from, to) == 0) return unlink(from) == 0 ? 0 : errno;
  int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != EXDEV) return error;
  struct stat st;
  if (lstat(to, &st) == 0) return EEXIST;
  return std::rename(from, to) == 0 ? 0 : errno;
}

bool WriteSafely(const char* path, const unsigned char* data, std::size_t size,
                 bool replace, std::string& reason) {
  auto fail = [&reason](int error) {
    reason = std::strerror(error != 0 ? error : EIO);
    return false;
  };
  std::string temp;
  std::FILE* out = nullptr;
  for (int attempt = 0; out == nullptr; ++attempt) {
    temp = TemporaryName(path, attempt);
    errno = 0;
    // "x": created new, failing with EEXIST when anything, a link included,
    // has the name; the file gets the permissions of any created file.
    out = std::fopen(temp.c_str(), "wbx");
    if (out == nullptr && (errno != EEXIST || attempt + 1 == kTemporaryNames)) {
      return fail(errno);
    }
  }

  // One piece, written straight through: no stream buffer to fill.
  std::setvbuf(out, nullptr, _IONBF, 0);
  errno = 0;
  bool written = std::fwrite(data, 1, size, out) == size;
  written = written && std::fflush(out) == 0 && !std::ferror(out);
  int error = written ? 0 : (errno != 0 ? errno : EIO);
  errno = 0;
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) {
    if (!replace) {
      error = RenameNew(temp.c_str(), path);
    } else if (std::rename(temp.c_str(), path) != 0) {
      error = errno;
    }
  }
  if (error == 0) return true;
  std::remove(temp.c_str());
  return fail(error);
}

}  // namespace

#endif

bool WriteFileReplacing(const char* path, const unsigned char* data,
                        std::size_t size, std::string& reason) {
  return WriteSafely(path, data, size, true, reason);
}

bool WriteNewFile(const char* path, const unsigned char* data, std::size_t size,
                  std::string& reason) {
  return WriteSafely(path, data, size, false, reason);
}
