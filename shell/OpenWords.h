// The words every reading tool gives for what shell/OpenImage.h reports:
// the containers by name, and why one could not be read. Each tool puts
// them after its own form ("d88conv: FILE: ", "FILE ").
#ifndef D88CUT_SHELL_OPENWORDS_H_
#define D88CUT_SHELL_OPENWORDS_H_

#include <string>

#include "formats/Formats.h"
#include "shell/OpenImage.h"

namespace shell {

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
