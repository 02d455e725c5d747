#ifndef D88CUT_TOOL_OUTPUTFILE_H_
#define D88CUT_TOOL_OUTPUTFILE_H_

#include <cstddef>

// Writes size bytes to a new temporary file beside path, then renames it over
// path, so that path is replaced (a symbolic link itself, never its target)
// and never left half written. Returns 0, or the errno value of the step that
// failed; nothing is left behind on failure.
int WriteFileReplacing(const char* path, const unsigned char* data,
                       std::size_t size);

#endif  // D88CUT_TOOL_OUTPUTFILE_H_
