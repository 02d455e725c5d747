#include "platform/OutputFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include "platform/WinText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

// An existing file or a link planted under a temporary name is never written
// through: the next name is tried.
constexpr int kTemporaryNames = 100;

// The temporary file stands beside its target, named after it; where that
// name would be too long for the system, a short one in the same folder, so
// that a name near the limit can still be written.
std::string TemporaryName(const std::string& path, int attempt, bool brief) {
  std::string tail = ".d88cut-" + std::to_string(attempt) + ".tmp";
  if (!brief) return path + tail;
  std::size_t slash = path.find_last_of("/\\");
#ifdef _WIN32
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') {
    slash = 1;
  }
#endif
  return (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + tail;
}

bool IsStandardOutput(const char* path) { return std::strcmp(path, "-") == 0; }

}  // namespace

#ifdef _WIN32

// Win32 calls throughout, so that the reason is the system's own message
// ("being used by another process", not the C runtime's one word for every
// access error) and the names may hold any character.
namespace {

// The temporary file an interruption removes. The console's handler runs on
// a thread of its own while the write goes on; the file is opened with
// FILE_SHARE_DELETE, so the removal takes effect when the process ends.
wchar_t pendingTemporary[32768];
volatile LONG pending = 0;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (InterlockedCompareExchange(&pending, 0, 0) != 0) {
    DeleteFileW(pendingTemporary);
  }
  return FALSE;  // and on to the default handler, which ends the process
}

void Remember(const std::wstring& temporary) {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  if (temporary.size() >= sizeof pendingTemporary / sizeof(wchar_t)) return;
  std::memcpy(pendingTemporary, temporary.c_str(),
              (temporary.size() + 1) * sizeof(wchar_t));
  InterlockedExchange(&pending, 1);
}

void Forget() { InterlockedExchange(&pending, 0); }

std::string Reason(DWORD error) {
  return SystemErrorText(error != 0 ? error : ERROR_WRITE_FAULT);
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A handle on path when it names a device or a pipe (NUL, CON, COM1,
// \\.\pipe\...), else INVALID_HANDLE_VALUE.
HANDLE OpenStream(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return h;
  CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

OutputKind OutputKindOf(const char* path) {
  if (IsStandardOutput(path)) return OutputKind::kStream;
  std::wstring wide = WidePath(path);
  if (IsFolder(wide)) return OutputKind::kFolder;
  HANDLE stream = OpenStream(wide);
  if (stream != INVALID_HANDLE_VALUE) {
    CloseHandle(stream);
    return OutputKind::kStream;
  }
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES
             ? OutputKind::kFile
             : OutputKind::kNothing;
}

bool OutputFile::Open(const char* path, bool replaceExisting,
                      std::string& reason) {
  Abandon();
  target = path;
  replace = replaceExisting;
  temporary.clear();
  if (IsStandardOutput(path)) {
    std::fflush(stdout);
    handle = GetStdHandle(STD_OUTPUT_HANDLE);
    ownsHandle = false;
    open = handle != INVALID_HANDLE_VALUE && handle != nullptr;
    if (!open) reason = Reason(GetLastError());
    return open;
  }
  std::wstring wide = WidePath(path);
  if (IsFolder(wide)) {
    reason = "Is a directory";
    return false;
  }
  HANDLE stream = OpenStream(wide);
  if (stream != INVALID_HANDLE_VALUE) {
    handle = stream;
    ownsHandle = open = true;
    return true;
  }
  bool shortName = false;
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(target, attempt, shortName);
    std::wstring wideName = WidePath(name.c_str());
    HANDLE h = CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      Remember(wideName);
      temporary = name;
      handle = h;
      ownsHandle = open = true;
      return true;
    }
    DWORD error = GetLastError();
    bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    // Where the name is longer than the system takes, it has said "not
    // found" as well as "too long"; a new file is never missing otherwise.
    bool tooLong = error == ERROR_FILENAME_EXCED_RANGE ||
                   error == ERROR_FILE_NOT_FOUND ||
                   error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
    if (tooLong && !shortName) {
      shortName = true;
      attempt = -1;
      continue;
    }
    if (!taken || attempt + 1 == kTemporaryNames) {
      reason = Reason(error);
      return false;
    }
  }
}

bool OutputFile::Write(const void* data, std::size_t size,
                       std::string& reason) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    std::size_t left = size - done;
    DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(handle, bytes + done, chunk, &wrote, nullptr) ||
        wrote == 0) {
      reason = Reason(GetLastError());
      return false;
    }
    done += wrote;
  }
  return true;
}

bool OutputFile::Close(std::string& reason) {
  open = false;
  if (!ownsHandle) return true;
  if (!CloseHandle(handle)) {
    reason = Reason(GetLastError());
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& reason) {
  if (!open) return false;
  bool done = Close(reason);
  if (done && !temporary.empty()) {
    std::wstring from = WidePath(temporary.c_str());
    std::wstring to = WidePath(target.c_str());
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
      DWORD error = GetLastError();
      // A file another program holds open is refused as "access denied";
      // asking for it shows whether it is in use, which says far more.
      if (error == ERROR_ACCESS_DENIED) {
        HANDLE probe =
            CreateFileW(to.c_str(), DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
          if (GetLastError() == ERROR_SHARING_VIOLATION) {
            error = ERROR_SHARING_VIOLATION;
          }
        } else {
          CloseHandle(probe);
        }
      }
      // Windows says only "access denied" when a folder holds the name.
      reason = IsFolder(to) ? "Is a directory" : Reason(error);
      done = false;
    }
  }
  if (!done && !temporary.empty()) {
    DeleteFileW(WidePath(temporary.c_str()).c_str());
  }
  Forget();
  temporary.clear();
  return done;
}

void OutputFile::Abandon() {
  if (!open) return;
  std::string ignored;
  Close(ignored);
  if (!temporary.empty()) DeleteFileW(WidePath(temporary.c_str()).c_str());
  Forget();
  temporary.clear();
}

#else

namespace {

// The temporary file an interruption removes, kept where a signal handler
// may read it.
char pendingTemporary[4096];
volatile std::sig_atomic_t pending = 0;
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void OnInterruption(int signal) {
  if (pending != 0) unlink(pendingTemporary);
  // The default action, so that the caller sees how the run ended.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Remember(const std::string& temporary) {
  static bool installed = false;
  if (!installed) {
    for (int signal : kInterruptions) {
      struct sigaction now {}, before{};
      now.sa_handler = OnInterruption;
      sigemptyset(&now.sa_mask);
      sigaction(signal, &now, &before);
      // What the caller chose to ignore (nohup) stays ignored.
      if (before.sa_handler == SIG_IGN) sigaction(signal, &before, nullptr);
    }
    installed = true;
  }
  if (temporary.size() >= sizeof pendingTemporary) return;
  pending = 0;
  std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
  pending = 1;
}

void Forget() { pending = 0; }

std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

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

}  // namespace

OutputKind OutputKindOf(const char* path) {
  if (IsStandardOutput(path)) return OutputKind::kStream;
  struct stat st;
  if (lstat(path, &st) != 0) return OutputKind::kNothing;
  if (S_ISDIR(st.st_mode)) return OutputKind::kFolder;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return OutputKind::kFile;
  if (S_ISBLK(st.st_mode)) return OutputKind::kDevice;
  return OutputKind::kStream;
}

bool OutputFile::Open(const char* path, bool replaceExisting,
                      std::string& reason) {
  Abandon();
  target = path;
  replace = replaceExisting;
  temporary.clear();
  OutputKind kind = OutputKindOf(path);
  if (kind == OutputKind::kFolder) {
    reason = Reason(EISDIR);
    return false;
  }
  if (IsStandardOutput(path)) {
    std::fflush(stdout);
    fd = STDOUT_FILENO;
    ownsHandle = false;
    open = true;
    return true;
  }
  if (kind == OutputKind::kStream || kind == OutputKind::kDevice) {
    fd = ::open(path, O_WRONLY | O_NOCTTY);
    if (fd < 0) {
      reason = Reason(errno);
      return false;
    }
    ownsHandle = open = true;
    return true;
  }
  bool shortName = false;
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(target, attempt, shortName);
    // Created new, failing with EEXIST when anything, a link included, has
    // the name; the file gets the permissions of any created file.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd >= 0) {
      // A file replaced keeps its permissions, as cp keeps them.
      struct stat before;
      if (replace && stat(path, &before) == 0 && S_ISREG(before.st_mode)) {
        fchmod(fd, before.st_mode & 07777);
      }
      Remember(name);
      temporary = name;
      ownsHandle = open = true;
      return true;
    }
    if (errno == ENAMETOOLONG && !shortName) {
      shortName = true;
      attempt = -1;
      continue;
    }
    if (errno != EEXIST || attempt + 1 == kTemporaryNames) {
      reason = Reason(errno);
      return false;
    }
  }
}

bool OutputFile::Write(const void* data, std::size_t size,
                       std::string& reason) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) {
    ssize_t wrote = ::write(fd, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      reason = Reason(wrote < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool OutputFile::Close(std::string& reason) {
  open = false;
  if (!ownsHandle) return true;
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) {
    reason = Reason(errno);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& reason) {
  if (!open) return false;
  bool done = Close(reason);
  if (done && !temporary.empty()) {
    int error =
        replace
            ? (std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno)
            : RenameNew(temporary.c_str(), target.c_str());
    if (error != 0) {
      reason = Reason(error);
      done = false;
    }
  }
  if (!done && !temporary.empty()) unlink(temporary.c_str());
  Forget();
  temporary.clear();
  return done;
}

void OutputFile::Abandon() {
  if (!open) return;
  std::string ignored;
  Close(ignored);
  if (!temporary.empty()) unlink(temporary.c_str());
  Forget();
  temporary.clear();
}

#endif

OutputFile::~OutputFile() { Abandon(); }

namespace {

bool WriteWhole(const char* path, const unsigned char* data, std::size_t size,
                bool replace, std::string& reason) {
  OutputFile out;
  if (!out.Open(path, replace, reason)) return false;
  if (!out.Write(data, size, reason)) {
    out.Abandon();
    return false;
  }
  return out.Commit(reason);
}

}  // namespace

bool WriteFileReplacing(const char* path, const unsigned char* data,
                        std::size_t size, std::string& reason) {
  return WriteWhole(path, data, size, true, reason);
}

bool WriteNewFile(const char* path, const unsigned char* data, std::size_t size,
                  std::string& reason) {
  return WriteWhole(path, data, size, false, reason);
}
