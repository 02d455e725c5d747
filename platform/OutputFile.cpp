#include "platform/OutputFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Files.h"

#ifdef _WIN32
#include <cwchar>

#include "platform/WinText.h"
#else
#include <dirent.h>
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

bool OutputFile::Open(const OutputFolder& in, const std::string& name,
                      bool replaceExisting, std::string& reason) {
  std::string path = in.path();
  bool slash = path.empty() || path.back() == '/' || path.back() == '\\';
  return Open((path + (slash ? "" : "\\") + name).c_str(), replaceExisting,
              reason);
}

OutputFolder::~OutputFolder() { Close(); }

void OutputFolder::Close() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
  path_.clear();
}

namespace {

// A handle on the folder at path that lets no one rename or remove it while
// it is held, the folder itself where it is a link or a junction (its
// reparse point is not followed); attributes gets what it is.
HANDLE HoldFolder(const std::wstring& path, DWORD flags, DWORD& attributes) {
  HANDLE h = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  attributes = info.dwFileAttributes;
  return h;
}

}  // namespace

bool OutputFolder::Open(const char* path, std::string& reason) {
  Close();
  std::wstring wide = WidePath(path);
  if (!CreateDirectoryW(wide.c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    reason = Reason(GetLastError());
    return false;
  }
  DWORD attributes = 0;
  HANDLE h = HoldFolder(wide, 0, attributes);
  if (h == INVALID_HANDLE_VALUE) {
    reason = Reason(GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(h);
    reason = Reason(ERROR_ALREADY_EXISTS);
    return false;
  }
  handle_ = h;
  path_ = path;
  return true;
}

bool OutputFolder::Enter(const std::string& name, bool replaceLink,
                         OutputFolder& into, bool& linked,
                         std::string& reason) {
  into.Close();
  linked = false;
  bool slash = path_.empty() || path_.back() == '/' || path_.back() == '\\';
  std::string path = path_ + (slash ? "" : "\\") + name;
  std::wstring wide = WidePath(path.c_str());
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!CreateDirectoryW(wide.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      reason = Reason(GetLastError());
      return false;
    }
    DWORD attributes = 0;
    HANDLE h = HoldFolder(wide, FILE_FLAG_OPEN_REPARSE_POINT, attributes);
    if (h == INVALID_HANDLE_VALUE) {
      reason = Reason(GetLastError());
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(h);
        reason = Reason(ERROR_FILE_EXISTS);
        return false;
      }
      into.handle_ = h;
      into.path_ = path;
      return true;
    }
    CloseHandle(h);
    linked = true;
    if (!replaceLink) return false;
    // A link to a folder, or a junction, is removed as a folder (its target
    // untouched); a link to a file as a file.
    bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       ? RemoveDirectoryW(wide.c_str()) != 0
                       : DeleteFileW(wide.c_str()) != 0;
    if (!removed) {
      reason = Reason(GetLastError());
      return false;
    }
  }
  reason = Reason(ERROR_CANT_RESOLVE_FILENAME);
  return false;
}

bool FolderListing::Read(const char* path) {
  names_.clear();
  std::string pattern = path;
  bool slash =
      pattern.empty() || pattern.back() == '/' || pattern.back() == '\\';
  pattern += slash ? "*" : "\\*";
  WIN32_FIND_DATAW found;
  HANDLE find =
      FindFirstFileExW(WidePath(pattern.c_str()).c_str(), FindExInfoBasic,
                       &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name =
        Narrow(found.cFileName, static_cast<int>(wcslen(found.cFileName)));
    if (name == "." || name == "..") continue;
    DWORD a = found.dwFileAttributes;
    for (char& ch : name) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    names_[name] = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kLink
                   : (a & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::kFolder
                                                           : EntryKind::kFile;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

EntryKind FolderListing::Kind(const std::string& name) const {
  std::string key = name;
  for (char& ch : key) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  auto found = names_.find(key);
  return found == names_.end() ? EntryKind::kNothing : found->second;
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
      struct sigaction now {
      }, before{};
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

// Moves from to to in folder, failing with EEXIST when to exists: in one
// step where the system can, else by a hard link (also one step), and
// where the file system has neither, the check comes first.
int RenameNew(int folder, const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  if (linkat(folder, from, folder, to, 0) == 0) {
    return unlinkat(folder, from, 0) == 0 ? 0 : errno;
  }
  int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != EXDEV &&
      error != ENOSYS) {
    return error;
  }
  struct stat st;
  if (fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  bool slash = folder.empty() || folder.back() == '/';
  return folder + (slash ? "" : "/") + name;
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
  folder = AT_FDCWD;
  targetName = target;
  return OpenTemporary(reason);
}

bool OutputFile::Open(const OutputFolder& in, const std::string& name,
                      bool replaceExisting, std::string& reason) {
  Abandon();
  target = InFolder(in.path(), name);
  replace = replaceExisting;
  temporary.clear();
  folder = in.fd_;
  targetName = name;
  return OpenTemporary(reason);
}

bool OutputFile::OpenTemporary(std::string& reason) {
  bool shortName = false;
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(targetName, attempt, shortName);
    // Created new, failing with EEXIST when anything, a link included, has
    // the name; the file gets the permissions of any created file.
    fd = ::openat(folder, name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // A file replaced keeps its permissions, as cp keeps them.
      struct stat before;
      if (replace && fstatat(folder, targetName.c_str(), &before, 0) == 0 &&
          S_ISREG(before.st_mode)) {
        fchmod(fd, before.st_mode & 07777);
      }
      temporaryName = name;
      temporary =
          folder == AT_FDCWD
              ? name
              : InFolder(target.substr(0, target.size() - targetName.size()),
                         name);
      Remember(temporary);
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
    const char* from = temporaryName.c_str();
    const char* to = targetName.c_str();
    int error = replace ? (renameat(folder, from, folder, to) == 0 ? 0 : errno)
                        : RenameNew(folder, from, to);
    if (error != 0) {
      reason = Reason(error);
      done = false;
    }
  }
  if (!done && !temporary.empty()) unlinkat(folder, temporaryName.c_str(), 0);
  Forget();
  temporary.clear();
  return done;
}

void OutputFile::Abandon() {
  if (!open) return;
  std::string ignored;
  Close(ignored);
  if (!temporary.empty()) unlinkat(folder, temporaryName.c_str(), 0);
  Forget();
  temporary.clear();
}

OutputFolder::~OutputFolder() { Close(); }

void OutputFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool OutputFolder::Open(const char* path, std::string& reason) {
  Close();
  if (!MakeFolder(path)) {
    reason = Reason(errno);
    return false;
  }
  fd_ = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    reason = Reason(errno);
    return false;
  }
  path_ = path;
  return true;
}

bool OutputFolder::Enter(const std::string& name, bool replaceLink,
                         OutputFolder& into, bool& linked,
                         std::string& reason) {
  into.Close();
  linked = false;
  const char* at = name.c_str();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mkdirat(fd_, at, 0777) != 0 && errno != EEXIST) {
      reason = Reason(errno);
      return false;
    }
    // Opened as a folder only if it is one itself: a link at the name fails
    // here (ELOOP) rather than being followed, however it came there.
    int fd = openat(fd_, at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      into.fd_ = fd;
      into.path_ = InFolder(path_, name);
      return true;
    }
    int error = errno;
    struct stat st;
    if (fstatat(fd_, at, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      reason = Reason(error == ENOTDIR ? EEXIST : error);
      return false;
    }
    linked = true;
    if (!replaceLink) return false;
    if (unlinkat(fd_, at, 0) != 0) {
      reason = Reason(errno);
      return false;
    }
  }
  reason = Reason(ELOOP);
  return false;
}

bool FolderListing::Read(const char* path) {
  names_.clear();
  DIR* dir = opendir(path);
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISLNK(st.st_mode)   ? DT_LNK
               : S_ISDIR(st.st_mode) ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_FIFO;
      }
    }
    names_[name] = type == DT_LNK   ? EntryKind::kLink
                   : type == DT_DIR ? EntryKind::kFolder
                   : type == DT_REG ? EntryKind::kFile
                                    : EntryKind::kOther;
  }
  closedir(dir);
  return true;
}

EntryKind FolderListing::Kind(const std::string& name) const {
  auto found = names_.find(name);
  return found == names_.end() ? EntryKind::kNothing : found->second;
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
