// The words every reading tool gives for what shell/OpenImage.h reports:
// the containers by name, and why one could not be read. Each tool puts
// them after its own form ("d88conv: FILE: ", "FILE ").
#ifndef D88CUT_SHELL_OPENWORDS_H_
#define D88CUT_SHELL_OPENWORDS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "formats/Formats.h"
#include "shell/OpenImage.h"

namespace shell {

// "an " or "a ", as English reads name aloud after it: "an NFD", "an
// F-BASIC", "an N88-BASIC", "an HFE", "an X1" (names spelt letter by letter
// from a letter whose name starts with a vowel), "a D88", "a TD0", "a
// FAT12" and "a Hu-BASIC" (read as words), "an image".
std::string Article(const std::string& name);

// A container of the table by its name: "an FDI image (Anex86)", "a flat
// image (known by its size)", "an HFE file" ...
std::string ContainerNameWords(const std::string& name);

// Why a container's reader or writer refused, as a phrase: "the file ends
// inside what needs 1024 bytes at byte 3584".
std::string FormatStatusText(const formats::Status& status);

// What an open that did not succeed (code other than kOk and kCannotOpen)
// found, as a phrase starting with "is": "is an FDI image (Anex86) that
// cannot be read: ...".
std::string OpenProblemText(const OpenResult& result);

// What a reader noted of the file (formats::ReadResult's notes: an HFE
// file's cylinders left out, its sectors cut short ...), as d88conv d88 has
// always said it: "cylinder 3 side 1 C3 H1 R5 N1: the revolution ends inside
// its data".
std::string ReadNoteText(const formats::Note& note);

// The notes as lines, the first kReadNotesShown of them and then "... and 12
// more".
constexpr std::size_t kReadNotesShown = 32;
std::vector<std::string> ReadNoteLines(const std::vector<formats::Note>& notes);

}  // namespace shell

#endif  // D88CUT_SHELL_OPENWORDS_H_
