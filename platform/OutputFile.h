// Output files written safely, the same way on every platform.
#ifndef D88CUT_PLATFORM_OUTPUTFILE_H_
#define D88CUT_PLATFORM_OUTPUTFILE_H_

#include <cstddef>
#include <string>

// What an output's name holds before anything is written.
enum class OutputKind {
  kNothing,  // no such name: a new file
  kFile,     // a regular file, or a symbolic link (replaced, never followed)
  kFolder,   // never written
  kStream,   // "-" (standard output), a FIFO, a socket or a character
             // device such as /dev/null or NUL: written into directly
  kDevice,   // a block device, a whole disk: written into directly
};

OutputKind OutputKindOf(const char* path);

// One output, written in pieces. A file goes to a new temporary file beside
// path (UTF-8) that Commit renames over path, so that path is replaced whole
// or not at all; a stream or a device is written into directly, as cp and dd
// do. Until Commit, an interruption (Ctrl-C, SIGTERM, SIGHUP, a file size
// limit; Ctrl-C or the console closing on Windows) removes the temporary
// file, and so does Abandon or the destructor. Each failure gives the
// system's own words for the reason (UTF-8, no line end).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // replace: whether an existing file at path may be replaced (it keeps its
  // permissions, on POSIX systems). Without it
  // the check and the rename are one step, so nothing that appears
  // meanwhile is replaced either ("File exists"). A folder is refused ("Is a
  // directory").
  bool Open(const char* path, bool replace, std::string& reason);
  bool Write(const void* data, std::size_t size, std::string& reason);
  bool Commit(std::string& reason);
  void Abandon();

 private:
  bool Close(std::string& reason);

  std::string target;
  std::string temporary;  // empty when written into directly
  bool replace = false;
  bool open = false;
  bool ownsHandle = false;  // false for standard output
#ifdef _WIN32
  void* handle = nullptr;
#else
  int fd = -1;
#endif
};

// The whole of size bytes as one output; false and why as above.
bool WriteFileReplacing(const char* path, const unsigned char* data,
                        std::size_t size, std::string& reason);
bool WriteNewFile(const char* path, const unsigned char* data, std::size_t size,
                  std::string& reason);

#endif  // D88CUT_PLATFORM_OUTPUTFILE_H_
