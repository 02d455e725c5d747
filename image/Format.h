#ifndef D88CUT_IMAGE_FORMAT_H_
#define D88CUT_IMAGE_FORMAT_H_

#include <string>

// printf into a string as long as the text needs: the notes and reasons the
// tools build of what they found on a disk.
std::string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// text with its control bytes (below 0x20, and 0x7F) as \xNN, so that a
// name given by the user stays one line of a message, whatever bytes it
// holds.
std::string EscapeControls(const std::string& text);

// text with its ASCII letters in upper case: names of forms and media given
// in any case.
std::string AsciiUpper(const std::string& text);

// s as a JSON string, quotes included; a byte that is not part of UTF-8
// text becomes U+FFFD.
std::string JsonString(const std::string& s);

#endif  // D88CUT_IMAGE_FORMAT_H_
