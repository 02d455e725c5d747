// Runs a built tool as a separate process in a fresh temporary folder and
// collects what it printed, its exit status and the files it left.
//
#ifndef D88CUT_TESTS_TOOLRUN_H_
#define D88CUT_TESTS_TOOLRUN_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/D88Builder.h"

namespace d88test {

inline Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(f);
  return bytes;
}

inline std::string ReadText(const std::string& path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") +
        "/d88cut-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~TempDir() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

  // Names in the folder, with each regular file's bytes.
  std::map<std::string, Bytes> Files() const {
    std::map<std::string, Bytes> files;
    DIR* dir = opendir(path_.c_str());
    if (dir == nullptr) return files;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") files[name] = ReadBytes(*this / name);
    }
    closedir(dir);
    return files;
  }

 private:
  std::string path_;
};

struct ToolResult {
  int status = -1;  // exit status, or -1 when the tool did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  long maxRssKb = 0;  // the process's peak resident memory
};

// The environment can point the cases at another build of the tools:
//   D88CUT_EXE_DIR  the folder of the tools to run instead of the ones built
//                   here (d88cut.exe there for d88cut, with D88CUT_WINDOWS)
//   D88CUT_RUNNER   words to start it with, such as "wine" or "valgrind -q"
//   D88CUT_WINDOWS  set when the executable is a Windows build
inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

inline bool ForWindows() { return !Env("D88CUT_WINDOWS").empty(); }

// The line end of the tool's console output: Windows text streams write
// CR LF.
inline std::string Eol() { return ForWindows() ? "\r\n" : "\n"; }

inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : text + " ") {
    if (ch != ' ') {
      word += ch;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

struct RunOptions {
  // The program name to pass when the tool starts directly; empty: its path.
  // Null starts it with an empty argument vector (no arguments either).
  const char* argv0 = "";
  mode_t umask = 022;
  // When non-zero, writing a file past this size fails (EFBIG), or with
  // fileSizeSignal ends the tool with SIGXFSZ, as an interruption would.
  rlim_t fileSizeLimit = 0;
  bool fileSizeSignal = false;
  // When non-zero, the most address space the tool may take, as
  // "ulimit -v" sets it: an allocation past it fails.
  rlim_t addressSpaceLimit = 0;
  // Standard error goes into the same file as standard output, as in
  // "tool >log 2>&1"; ToolResult::out then holds both.
  bool mergeOutput = false;
  // When set, standard input is a pipe carrying these bytes (at most a pipe's
  // capacity, 64 KiB), instead of /dev/null.
  const Bytes* input = nullptr;
  // Standard error is a terminal (a pseudo-terminal whose output lands in
  // ToolResult::err, line ends as the terminal sends them: CR LF).
  bool errorToTerminal = false;
  // Variables set for the tool, "NAME=value"; "NAME" alone removes one.
  std::vector<std::string> environment;
  // When non-zero, the tool is ended by SIGALRM after this many seconds, so
  // that a tool that waits forever fails its case instead of hanging it.
  unsigned timeoutSeconds = 0;
};

// The program name the tool sees when argv0 is left empty.
inline std::string ToolPath(const std::string& exe) {
  std::string other = Env("D88CUT_EXE_DIR");
  if (other.empty()) return exe;
  std::string name = exe.substr(exe.find_last_of('/') + 1);
  return other + "/" + name + (ForWindows() ? ".exe" : "");
}

// What the tool printed, with Windows line ends made plain: each must be
// CR LF there, and a lone LF is left as "<LF without CR>" to fail the test.
inline std::string Plain(const std::string& text) {
  if (!ForWindows()) return text;
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      plain += "<LF without CR>";
    }
    plain += text[i];
  }
  return plain;
}

// Runs the tool in dir with the given arguments.
inline ToolResult RunTool(const std::string& exe, const TempDir& dir,
                          const std::vector<std::string>& args,
                          const RunOptions& options = {}) {
  std::vector<std::string> words = Words(Env("D88CUT_RUNNER"));
  bool direct = words.empty();
  if (!direct || options.argv0 != nullptr) {
    std::string name = direct && *options.argv0 != 0 ? options.argv0 : "";
    words.push_back(ToolPath(exe));
    if (!name.empty()) words.back() = name;
    words.insert(words.end(), args.begin(), args.end());
  }
  std::string program = direct ? ToolPath(exe) : words.front();
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::string outPath = dir.path() + ".out", errPath = dir.path() + ".err";
  ToolResult result;
  int pipeEnds[2] = {-1, -1};
  if (options.input != nullptr && pipe(pipeEnds) != 0) return result;
  // The parent holds the terminal's other side open too, so that what the
  // tool wrote can still be read once it has gone.
  int terminal = -1, terminalSide = -1;
  if (options.errorToTerminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 ||
        (terminalSide = open(ptsname(terminal), O_RDWR | O_NOCTTY)) < 0) {
      return result;
    }
  }
  pid_t pid = fork();
  if (pid == 0) {
    int in =
        options.input != nullptr ? pipeEnds[0] : open("/dev/null", O_RDONLY);
    if (options.input != nullptr) close(pipeEnds[1]);
    // Appending, so that the two streams of a merged log cannot overwrite
    // each other even where an emulator keeps a file position per stream.
    int out = open(
        outPath.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC | (options.mergeOutput ? O_APPEND : 0),
        0600);
    int err = options.mergeOutput ? out
              : options.errorToTerminal
                  ? terminalSide
                  : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (const std::string& variable : options.environment) {
      std::size_t equals = variable.find('=');
      if (equals == std::string::npos) {
        unsetenv(variable.c_str());
      } else {
        setenv(variable.substr(0, equals).c_str(),
               variable.c_str() + equals + 1, 1);
      }
    }
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(dir.path().c_str()) != 0) {
      _exit(127);
    }
    umask(options.umask);
    if (options.fileSizeLimit != 0) {
      rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      signal(SIGXFSZ, options.fileSizeSignal ? SIG_DFL : SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.addressSpaceLimit != 0) {
      rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (options.timeoutSeconds != 0) {
      // The alarm stays set across exec.
      signal(SIGALRM, SIG_DFL);
      alarm(options.timeoutSeconds);
    }
    if (direct) {
      execv(program.c_str(), argv.data());
    } else {
      execvp(program.c_str(), argv.data());
    }
    _exit(127);
  }
  if (options.input != nullptr) {
    // The pipe holds all of it, so this does not wait for the tool; a tool
    // that stops reading early must not end the test with SIGPIPE.
    close(pipeEnds[0]);
    signal(SIGPIPE, SIG_IGN);
    // A tool that has already gone makes this write fail, which is fine.
    const Bytes& bytes = *options.input;
    if (!bytes.empty()) {
      ssize_t ignored = write(pipeEnds[1], bytes.data(), bytes.size());
      static_cast<void>(ignored);
    }
    close(pipeEnds[1]);
  }
  int status = 0;
  rusage usage = {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
    result.maxRssKb = usage.ru_maxrss;
    result.status = WEXITSTATUS(status);
  } else if (pid > 0 && WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.out = ReadText(outPath);
  if (options.errorToTerminal) {
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char chunk[4096];
    ssize_t got;
    while ((got = read(terminal, chunk, sizeof chunk)) > 0) {
      result.err.append(chunk, static_cast<std::size_t>(got));
    }
    close(terminal);
    close(terminalSide);
  } else if (!options.mergeOutput) {
    result.err = ReadText(errPath);
  }
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

}  // namespace d88test

#endif  // D88CUT_TESTS_TOOLRUN_H_
