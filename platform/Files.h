// Opening an image by its name, whatever characters the name holds.
#ifndef D88CUT_PLATFORM_FILES_H_
#define D88CUT_PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens the file at path for binary reading. path is UTF-8 on Windows, where
// it is opened with the wide-character call so that no code page stands in
// the way; elsewhere it is the bytes of the name, as given. The open never
// waits: a FIFO that no program writes into opens at once (its reads wait).
// errno says why when it fails.
std::FILE* OpenForReading(const char* path);

// Opens path as OpenForReading does, for a file that can be read from any
// offset: a regular file, or a device that can be sought in. A folder is
// refused (EISDIR), and so is a pipe or a terminal (ESPIPE). length gets
// the file's size in bytes.
std::FILE* OpenSeekable(const char* path, std::int64_t& length);

// Reads the whole file at path into bytes, as OpenSeekable opens it; false,
// with errno saying why, when it cannot be opened or read.
bool ReadFileBytes(const char* path, std::vector<unsigned char>& bytes);

// Why an open or a read by the calls above failed, from the errno it left:
// "not a seekable file" for a pipe or a terminal (ESPIPE), else the
// system's words (on Windows its own message for the open that failed, in
// the user's language); 0 counts as an I/O error.
std::string OpenErrorReason(int error);

// Whether a and b name one and the same existing file, by its identity
// (device and inode; volume and file index on Windows), whatever the names:
// links, "./x" and "x", another case on Windows.
bool SameFile(const char* a, const char* b);

// How many names (hard links) the file at path has, links followed; 0 when
// it cannot be told. A file replaced through one of them by a new file
// renamed into place leaves the others with the old bytes.
unsigned long LinkCount(const char* path);

// The file path names, links followed, for editing it in place; path itself
// where it cannot be resolved (and on Windows).
std::string ResolvedPath(const char* path);

// A time as the host's clock shows it in the user's time zone.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// When the file at path (UTF-8 on Windows) was last modified, in local
// time, as a file manager shows it; false, with errno set, when it cannot
// be told.
bool ModifiedTime(const char* path, LocalTime& time);

// The time now, in local time; false when the clock cannot be read.
bool CurrentTime(LocalTime& time);

// Whether anything, a link or a folder included, has the name path.
bool Exists(const char* path);

// Makes the folder at path (UTF-8 on Windows) unless it is one already;
// false, with errno set, when it cannot be made or something else is there.
bool MakeFolder(const char* path);

#endif  // D88CUT_PLATFORM_FILES_H_
