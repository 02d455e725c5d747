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
#include "info/Sector.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "platform/Files.h"
#include "shell/Numbers.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"
#include "shell/Tool.h"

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
    "  --sector C H R\n"
    "             the sectors of that ID (each 0-255, decimal or 0x hex) as a\n"
    "             hex dump, each with its header, marks, status and what the\n"
    "             disk's file system uses it for; with --json as JSON\n"
    "  --disk N   the disk --sector reads (0 unless given)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 when the image was read, 1 for a usage error or an image\n"
    "that cannot be opened, 2 when --sector finds no such disk or no sector\n"
    "of that ID.\n";

std::string Usage(const char* self) {
  return std::string("Usage: ") + self + " [--map | --json] d88file\n" +
         "       " + self + " d88file --sector C H R [--disk N] [--json]\n";
}

int Run(int argc, char** argv) {
  const char* self =
      argc > 0 && argv[0] != nullptr && argv[0][0] != 0 ? argv[0] : "d88info";
  View view = View::kText;
  const char* path = nullptr;
  bool options = true;
  bool sector = false, diskGiven = false;
  SectorQuery query;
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
    } else if (options && arg == "--sector") {
      int* fields[] = {&query.c, &query.h, &query.r};
      for (int* field : fields) {
        std::string text = i + 1 < argc ? argv[i + 1] : "";
        if (i + 1 >= argc ||
            !ParseNumber(text, 255, NumberForm::kDecimalOrHex, *field)) {
          WriteText(stderr,
                    "d88info: --sector C H R: each is a number from 0 "
                    "to 255 (decimal, or hex after 0x)\n");
          return 1;
        }
        ++i;
      }
      sector = true;
    } else if (options && arg == "--disk") {
      std::string text = i + 1 < argc ? argv[i + 1] : "";
      if (i + 1 >= argc ||
          !ParseNumber(text, kMaxDisks - 1, NumberForm::kDecimal, query.disk)) {
        WriteText(stderr, "d88info: --disk " + EscapeControls(text) +
                              ": a disk is numbered 0 to 63, in decimal\n");
        return 1;
      }
      ++i;
      diskGiven = true;
    } else if ((options && arg.size() > 1 && arg[0] == '-') ||
               path != nullptr) {
      WriteText(stderr, Usage(self));
      return 1;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr || (diskGiven && !sector) ||
      (sector && view == View::kMap)) {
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
  // What the container's reader left out (an HFE file's cylinders that
  // cannot be read ...), as d88conv d88 says it.
  for (const std::string& line : shell::ReadNoteLines(source.notes)) {
    shell::Say("d88info", EscapeControls(path), line);
  }
  Sink sink = [](const std::string& text) { WriteText(stdout, text); };
  if (sector) {
    query.json = view == View::kJson;
    return ShowSector(reader, path, query, sink, [](const std::string& text) {
      WriteText(stderr, "d88info: " + text);
    });
  }
  Report report = Inspect(reader, path, reader.FileLength());
  report.fileLength = source.fileLength;
  report.readFrom = source.container;
  if (!source.commentInName) report.commentLeft = source.comment;
  if (source.commentDate.present) {
    report.commentDate = disk::StampText(source.commentDate);
  }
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
