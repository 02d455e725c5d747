// What d88conv's and d88fs's mains both write: their exit statuses, the form
// of a message, --disk and the words for a disk the file does not hold, and
// an output written through a sink, then committed or abandoned.
#ifndef D88CUT_SHELL_TOOL_H_
#define D88CUT_SHELL_TOOL_H_

#include <cstddef>
#include <functional>
#include <string>

namespace shell {

// Exit statuses of d88conv and d88fs.
constexpr int kUsage = 1;      // a usage error
constexpr int kBadInput = 2;   // an input that cannot be read or converted
constexpr int kBadOutput = 3;  // an output that cannot be written

// A message, one line on stderr: "TOOL: FILE: what".
void Say(const char* tool, const std::string& file, const std::string& what);

// The value of --disk: a disk numbered 0 to 63 as d88info lists them, in
// decimal; false for anything else, which kDiskWanted words.
bool ParseDisk(const std::string& text, int& disk);
extern const char kDiskWanted[];

// A file of count disks that has no disk number disk, as "has no disk 2
// (it holds 1 disk, numbered from 0)".
std::string NoDiskText(int disk, long long count);

using Sink = std::function<bool(const unsigned char* data, std::size_t size)>;

// How WriteThrough ended.
enum class WriteEnd {
  kWritten,     // the output is in place
  kCannotOpen,  // the output could not be made: reason says why
  kCannotWrite, // a write into it failed: reason says why; nothing left
  kFillFailed,  // fill gave up (its input gave out); nothing left
  kCannotCommit,  // it could not be put in place: reason says why
};

// Writes the output at path (a file through a temporary one renamed into
// place, or a stream written into: platform/OutputFile.h), its bytes handed
// by fill to the sink it is given; a failure leaves nothing behind.
WriteEnd WriteThrough(const std::string& path, bool replace,
                      const std::function<bool(const Sink&)>& fill,
                      std::string& reason);

}  // namespace shell

#endif  // D88CUT_SHELL_TOOL_H_
