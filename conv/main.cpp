// d88conv: converts between D88 images, flat sector images and the other
// disk containers, and splits a file of several disks into one file per
// disk or joins them. Here: the usage, the option loop and the table of
// verbs; each verb's code is in conv/Verbs*.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "conv/Verbs.h"
#include "fs/Writers.h"
#include "image/D88File.h"
#include "image/Format.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "shell/Numbers.h"
#include "shell/Tool.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace {

using conv::kUsage;
using conv::Options;

const char kUsageText[] =
    "Usage: d88conv raw   IMAGE.d88 OUT.2d   [--disk N] [--fill BYTE] "
    "[--force]\n"
    "       d88conv d88   IN.2d OUT.d88      [--geometry CxHxSxBYTES] "
    "[--media 2D] [--name NAME] [--force]\n"
    "       d88conv split IMAGE [DIR]        [--force]\n"
    "       d88conv join  OUT.d88 IMAGE...   [--force]\n"
    "       d88conv fix   IMAGE.d88 OUT.d88  [--disk N] [--force]\n"
    "       d88conv hfe   IMAGE.d88 OUT.hfe  [--disk N] [--rpm 300|360] "
    "[--rate 250|300|500] [--double-step] [--force]\n"
    "       d88conv fdi   IMAGE [OUT.fdi]    [--disk N] [--force]\n"
    "       d88conv dim   IMAGE [OUT.dim]    [--disk N] [--force]\n"
    "       d88conv imd   IMAGE [OUT.imd]    [--disk N] [--force]\n"
    "       d88conv nfd   IMAGE [OUT.nfd]    [--disk N] [--force]\n"
    "       d88conv new   OUT.d88 2D|2DD|2HD|2HD144|1D|1DD [--name NAME] "
    "[--unformatted] [--force]\n"
    "       d88conv new   OUT.d88 FORM --fs FS [--name NAME] [--force]\n"
    "       d88conv set   IMAGE.d88 [--disk N] [--protect on|off] [--name "
    "NAME] [--media 2D]\n"
    "       d88conv --help | --version\n";

const char kHelp[] =
    "\n"
    "raw    disk N (--disk N, decimal; 0, the first, unless given;\n"
    "       numbered as d88info lists them) as a flat image: cylinders,\n"
    "       heads, then sectors in order, each found by its ID; missing or\n"
    "       short sectors are filled with --fill (0xE5; decimal or 0x hex)\n"
    "       and named on stderr\n"
    "d88    a flat image as a D88 disk; the geometry from --geometry or the\n"
    "       file's size (2D, 2DD, 2HD and 1D sizes), the media byte from\n"
    "       --media or the geometry, the name (UTF-8, stored as Shift_JIS);\n"
    "       an HFE file (known by its signature) as the sectors its cells "
    "hold\n"
    "split  one file per disk, DIR/IMAGE-1.d88 ... (DIR: the current one)\n"
    "join   the disks of each IMAGE.d88 in order, 64 at most, into OUT.d88\n"
    "fix    a repaired copy of every disk (of disk N with --disk N): the\n"
    "       faults d88info names in a disk's layout mended, each named on\n"
    "       stderr; sector IDs, data, order and marks never changed\n"
    "hfe    disk N as an HFE file for floppy emulators: each track as a\n"
    "       controller writes it, MFM or FM, every mark kept; the data rate "
    "and\n"
    "       rpm from the media (2D/2DD 250 kbit/s, 300 rpm; 2HD 500 kbit/s,\n"
    "       360 rpm, or 300 for 18x512 tracks) unless given\n"
    "fdi dim imd nfd\n"
    "       disk N of any image as an FDI (Anex86), DIM (X68000), IMD\n"
    "       (ImageDisk) or NFD r0 (T98-Next) file (OUT: beside the input);\n"
    "       what the container cannot hold is named on stderr, and a disk\n"
    "       that would not read back the same refused unless --force\n"
    "new    a blank disk of the form: every sector there, filled with 0xE5,\n"
    "       or with --unformatted a header alone, for an emulator to format;\n"
    "       with --fs FS formatted: n88 1D 2D 2DD 2HD 1DD, hubasic 2D 2DD "
    "2HD,\n"
    "       fbasic 2D 2DD, fat12 2DD (640 KB), 2DD720 (720 KB), 2HD (PC-98\n"
    "       1.2 MB, 1024-byte sectors), 2HD144 (1.44 MB); --name then names\n"
    "       the FAT12 volume too\n"
    "set    the write protection, name or media byte of disk N (0 unless\n"
    "       given) in place; nothing else in the file changes\n"
    "\n"
    "raw, d88, fix, hfe and the writers take any container known by its\n"
    "content (D88, NFD, FDD, IMD, DIM, FDI, DCP, DIP, flat, HFE).\n"
    "An existing output is replaced only with --force, and never the input;\n"
    "OUT may be - (standard output), a FIFO or a device, written into.\n"
    "Exit status: 0 done, 1 usage error, 2 an input that cannot be\n"
    "converted, 3 an output that cannot be written.\n";

// A usage error about one option's value: named on its own line, then the
// usage text.
bool BadValue(const std::string& option, const std::string& value,
              const std::string& wanted) {
  WriteText(stderr, "d88conv: " + option + " " +
                        (value.empty() ? "\"\"" : EscapeControls(value)) +
                        ": " + wanted + "\n");
  return false;
}

// Options may stand anywhere after the verb; "--" ends them.
bool ParseOptions(int argc, char** argv, Options& o) {
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string text;
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      o.words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg == "--force") {
      o.force = true;
    } else if (arg == "--unformatted") {
      o.unformatted = true;
    } else if (arg == "--double-step") {
      o.doubleStep = true;
    } else if (arg == "--rpm") {
      if (!value(text)) return false;
      static const int kRpms[] = {300, 360};
      if (!ParseChoice(text, kRpms, 2, o.rpm)) {
        return BadValue(arg, text, "a drive turns at 300 or 360 rpm");
      }
    } else if (arg == "--rate") {
      if (!value(text)) return false;
      static const int kRates[] = {250, 300, 500};
      if (!ParseChoice(text, kRates, 3, o.rate)) {
        return BadValue(arg, text, "the data rate is 250, 300 or 500 kbit/s");
      }
    } else if (arg == "--protect") {
      if (!value(o.protect)) return false;
      if (o.protect != "on" && o.protect != "off") {
        return BadValue(arg, o.protect, "write protection is on or off");
      }
    } else if (arg == "--disk") {
      if (!value(text)) return false;
      if (!shell::ParseDisk(text, o.disk)) {
        return BadValue(arg, text, shell::kDiskWanted);
      }
    } else if (arg == "--fill") {
      if (!value(text)) return false;
      if (!ParseNumber(text, 255, NumberForm::kDecimalOrHex, o.fill)) {
        return BadValue(arg, text, "a byte is 0 to 255, or 0x00 to 0xFF");
      }
    } else if (arg == "--geometry") {
      if (!value(o.geometry)) return false;
      o.haveGeometry = true;
    } else if (arg == "--media") {
      if (!value(o.media)) return false;
    } else if (arg == "--name") {
      if (!value(o.name)) return false;
      o.haveName = true;
    } else if (arg == "--fs") {
      if (!value(o.fs)) return false;
      if (fs::FindWriter(o.fs) == nullptr) {
        std::string names;
        for (const fs::Writer& w : fs::Writers()) {
          names += (names.empty() ? "" : ", ") + std::string(w.name);
        }
        return BadValue(arg, o.fs, "a file system d88conv formats is " + names);
      }
    } else {
      return false;
    }
    o.given.push_back(arg);
  }
  return true;
}

// The verbs, by the word that names them.
struct Verb {
  const char* word;
  int (*run)(const Options& o);
};

int ToFdi(const Options& o) { return conv::ToContainer(o, "fdi", "FDI"); }
int ToDim(const Options& o) { return conv::ToContainer(o, "dim", "DIM"); }
int ToImd(const Options& o) { return conv::ToContainer(o, "imd", "IMD"); }
int ToNfd(const Options& o) { return conv::ToContainer(o, "nfd", "NFD"); }

const Verb kVerbs[] = {
    {"raw", conv::ToRaw}, {"d88", conv::ToD88}, {"split", conv::Split},
    {"join", conv::Join}, {"fix", conv::Fix},   {"hfe", conv::ToHfe},
    {"fdi", ToFdi},       {"dim", ToDim},       {"imd", ToImd},
    {"nfd", ToNfd},       {"new", conv::New},   {"set", conv::Set},
};

int Run(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "--help") {
    WriteText(stdout, std::string(kUsageText) + kHelp);
    return 0;
  }
  if (verb == "--version") {
    WriteText(stdout, "d88conv " D88CUT_VERSION "\n");
    return 0;
  }
  Options o;
  int status = kUsage;
  if (ParseOptions(argc, argv, o)) {
    for (const Verb& v : kVerbs) {
      if (verb == v.word) status = v.run(o);
    }
  }
  if (status == kUsage && !conv::said) WriteText(stderr, kUsageText);
  return status;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  int status = Run(argc, argv);
  KeepWindowOpen("");
  return status;
}
