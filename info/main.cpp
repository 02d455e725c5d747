// d88info: shows what a D88 image holds, as text, as a map of its sectors or
// as JSON, checks the cut plan against its first disk, and notes what looks
// wrong in it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/D88File.h"
#include "image/Format.h"
#include "info/Report.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "platform/Files.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace {

enum class View { kText, kMap, kJson };

const char kHelp[] =
    "Shows what a D88 floppy-disk image holds: its disks, their tracks and\n"
    "sectors, what d88cut would cut from the first disk, and what looks\n"
    "wrong.\n"
    "\n"
    "  --map      a map of each disk's sectors, a row per cylinder\n"
    "  --json     the same facts as JSON (UTF-8), for scripts\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 when the image was read, 1 for a usage error or an image\n"
    "that cannot be opened.\n";

std::string Usage(const char* self) {
  return std::string("Usage: ") + self + " [--map | --json] d88file\n";
}

int Run(int argc, char** argv) {
  const char* self =
      argc > 0 && argv[0] != nullptr && argv[0][0] != 0 ? argv[0] : "d88info";
  View view = View::kText;
  const char* path = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--help") {
      WriteText(stdout, Usage(self) + kHelp);
      return 0;
    }
    if (options && arg == "--version") {
      WriteText(stdout, "d88info " D88CUT_VERSION "\n");
      return 0;
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--map") {
      view = View::kMap;
    } else if (options && arg == "--json") {
      view = View::kJson;
    } else if ((options && arg.size() > 1 && arg[0] == '-') ||
               path != nullptr) {
      WriteText(stderr, Usage(self));
      return 1;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    WriteText(stderr, Usage(self));
    return 1;
  }
  D88File reader;
  shell::ImageSource source;
  shell::OpenResult opened = shell::OpenImage(path, reader, source);
  if (opened.code == shell::OpenCode::kCannotOpen) {
    WriteText(stderr, "cannot open " + EscapeControls(path) + ": " +
                          OpenErrorReason(opened.error) + "\n");
    return 1;
  }
  if (opened.code != shell::OpenCode::kOk) {
    WriteText(stderr, EscapeControls(path) + " " +
                          shell::OpenProblemText(opened) + "\n");
    return 1;
  }
  Report report = Inspect(reader, path, reader.FileLength());
  report.fileLength = source.fileLength;
  report.readFrom = source.container;
  if (!source.commentInName) report.commentLeft = source.comment;
  Sink sink = [](const std::string& text) { WriteText(stdout, text); };
  switch (view) {
    case View::kText:
      TextReport(report, sink);
      break;
    case View::kMap:
      MapReport(report, sink);
      break;
    case View::kJson:
      JsonReport(report, sink);
      break;
  }
  return 0;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  int status = Run(argc, argv);
  KeepWindowOpen("");
  return status;
}
