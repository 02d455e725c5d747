// Output files written safely, the same way on every platform.
#ifndef D88CUT_PLATFORM_OUTPUTFILE_H_
#define D88CUT_PLATFORM_OUTPUTFILE_H_

#include <cstddef>
#include <string>

// Writes size bytes to a new temporary file beside path (UTF-8), then renames
// it over path, so that path is replaced (a symbolic link itself, never its
// target) and never left half written. On failure returns false with the
// system's own words for the reason in reason (UTF-8, no line end), and
// leaves nothing behind.
bool WriteFileReplacing(const char* path, const unsigned char* data,
                        std::size_t size, std::string& reason);

// The same, but an existing path is left as it is and the write fails
// ("File exists"); the check and the rename are one step, so nothing that
// appears meanwhile is replaced either.
bool WriteNewFile(const char* path, const unsigned char* data, std::size_t size,
                  std::string& reason);

#endif  // D88CUT_PLATFORM_OUTPUTFILE_H_
