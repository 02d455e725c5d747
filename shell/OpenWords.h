// The words every reading tool gives for what shell/OpenImage.h reports:
// the containers by name, and why one could not be read. Each tool puts
// them after its own form ("d88conv: FILE: ", "FILE ").
#ifndef D88CUT_SHELL_OPENWORDS_H_
#define D88CUT_SHELL_OPENWORDS_H_

#include <string>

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

}  // namespace shell

#endif  // D88CUT_SHELL_OPENWORDS_H_
