// Output files written safely, the same way on every platform.
#ifndef D88CUT_PLATFORM_OUTPUTFILE_H_
#define D88CUT_PLATFORM_OUTPUTFILE_H_

#include <cstddef>
#include <map>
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

// What a name in a folder holds, a link never followed.
enum class EntryKind { kNothing, kFile, kFolder, kLink, kOther };

// The names a folder holds, read at once, so that many outputs can be
// looked up before any is written. Names are compared as the host compares
// them: on Windows in any case (of ASCII letters).
class FolderListing {
 public:
  // False when path is no folder that can be read (nothing is then found).
  bool Read(const char* path);
  EntryKind Kind(const std::string& name) const;

 private:
  std::map<std::string, EntryKind> names_;
};

// A folder outputs go into, held open while it is written into, so that a
// folder entered below it cannot be swapped for a link meanwhile: on POSIX
// systems files are made relative to its descriptor, on Windows it is held
// by a handle that lets no one rename or remove it.
class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // The folder at path (UTF-8 on Windows), made when missing; links in path
  // are followed, as the user named it.
  bool Open(const char* path, std::string& reason);
  // The folder name inside this one, made when missing. A link at its place
  // (a symbolic link, a junction) is never followed: linked says so and it
  // is refused, or with replaceLink removed and a folder made instead. A
  // file there is refused with the system's "exists".
  bool Enter(const std::string& name, bool replaceLink, OutputFolder& into,
             bool& linked, std::string& reason);
  const std::string& path() const { return path_; }

 private:
  friend class OutputFile;
  void Close();

  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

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
  // The file name (no folder in it) in folder, always through a temporary
  // file renamed into place, whatever holds the name: a file, a link or a
  // FIFO is replaced (with replace), a folder refused. The folder must stay
  // open until Commit or Abandon.
  bool Open(const OutputFolder& folder, const std::string& name, bool replace,
            std::string& reason);
  bool Write(const void* data, std::size_t size, std::string& reason);
  bool Commit(std::string& reason);
  void Abandon();

 private:
  bool Close(std::string& reason);
#ifndef _WIN32
  bool OpenTemporary(std::string& reason);
#endif

  std::string target;     // for messages and the interruption's removal
  std::string temporary;  // empty when written into directly
#ifndef _WIN32
  // The names the rename takes, relative to folder (the working folder
  // where target was given as a path).
  std::string targetName, temporaryName;
  int folder = -1;  // AT_FDCWD for a path
#endif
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
