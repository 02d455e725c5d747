#include "platform/Console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <io.h>

#include "platform/WinText.h"

// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace {

bool Set(const char* value) { return value != nullptr && *value != 0; }

// Reads standard input up to the end of a line.
void WaitForEnter() {
  int ch;
  do {
    ch = std::getchar();
  } while (ch != '\n' && ch != EOF);
}

}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = Set(lcAll) ? lcAll : Set(lcCtype) ? lcCtype : lang;
  if (!Set(name)) return false;
  // "ja_JP.UTF-8", "C.utf8", "en_US.UTF-8@euro": the codeset follows the
  // dot; a name without one, such as "UTF-8", is a codeset alone.
  const char* start = name;
  for (const char* p = name; *p != 0; ++p) {
    if (*p == '.') start = p + 1;
  }
  std::string codeset;
  for (const char* p = start; *p != 0 && *p != '@'; ++p) {
    if (*p != '-') {
      codeset +=
          static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
  }
  return codeset == "utf8";
}

bool IsExplorer(const std::string& name) {
  const char kExplorer[] = "explorer.exe";
  if (name.size() != sizeof kExplorer - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != kExplorer[i]) return false;
  }
  return true;
}

bool WaitsForEnter(const ConsoleState& console) {
  return console.processes == 1 && console.input && console.output &&
         console.error && console.windowVisible && IsExplorer(console.parent);
}

#ifdef _WIN32

namespace {

// The console behind stream, or null when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

}  // namespace

void WriteText(std::FILE* stream, const std::string& utf8) {
  HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    // The C runtime buffers standard error too when it goes to a file; a
    // message must land in a shared log where it happened.
    std::fputs(utf8.c_str(), stream);
    std::fflush(stream);
    return;
  }
  std::fflush(stream);
  // A console line ends in CR LF, as the text stream would write it.
  std::string lines;
  for (char ch : utf8) {
    if (ch == '\n') lines += '\r';
    lines += ch;
  }
  std::wstring wide = Widen(lines);
  const wchar_t* p = wide.c_str();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteConsoleW(console, p, chunk, &wrote, nullptr) || wrote == 0) break;
    p += wrote;
    left -= wrote;
  }
}

// A console of any code page takes Unicode: the C runtime would hand the
// bytes on one by one, which even a code page 932 console shows garbled.
bool TakesCp932Bytes(std::FILE* stream) { return ConsoleOf(stream) == nullptr; }

// A parent that has ended may have left its id to a process started after
// this one, which is then not taken for it.
std::string ParentProcessName() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::string();
  DWORD self = GetCurrentProcessId(), parent = 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  std::wstring name;
  entry.dwSize = sizeof entry;
  for (BOOL more = parent != 0 && Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) {
      name = entry.szExeFile;
      break;
    }
  }
  CloseHandle(snapshot);
  if (name.empty()) return std::string();
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
  if (process != nullptr) {
    FILETIME parentStart, selfStart, exited, kernel, user;
    bool later =
        GetProcessTimes(process, &parentStart, &exited, &kernel, &user) &&
        GetProcessTimes(GetCurrentProcess(), &selfStart, &exited, &kernel,
                        &user) &&
        CompareFileTime(&parentStart, &selfStart) > 0;
    CloseHandle(process);
    if (later) return std::string();
  }
  return Narrow(name.c_str(), static_cast<int>(name.size()));
}

bool StartedFromExplorer() {
  ConsoleState state;
  DWORD processes[2];
  state.processes = GetConsoleProcessList(processes, 2);
  DWORD mode = 0;
  state.input = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  state.output = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  state.error = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  HWND window = GetConsoleWindow();
  state.windowVisible = window != nullptr && IsWindowVisible(window) != 0;
  // The process list is read only where the rest would wait.
  if (state.processes == 1 && state.input && state.output && state.error &&
      state.windowVisible) {
    state.parent = ParentProcessName();
  }
  return WaitsForEnter(state);
}

std::string CurrentFolder() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return std::string();
  std::wstring folder(length, L'\0');
  length = GetCurrentDirectoryW(length, &folder[0]);
  return Narrow(folder.c_str(), static_cast<int>(length));
}

#else

void WriteText(std::FILE* stream, const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

bool TakesCp932Bytes(std::FILE* stream) {
  return !(isatty(fileno(stream)) &&
           LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                        std::getenv("LANG")));
}

std::string ParentProcessName() { return std::string(); }

bool StartedFromExplorer() { return false; }

std::string CurrentFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

#endif

void KeepWindowOpen(const std::string& lastWords) {
  if (!StartedFromExplorer()) return;
  WriteText(stdout, lastWords + "Press Enter to close.\n");
  std::fflush(stdout);
  WaitForEnter();
}
