// d88conv: converts between D88 images and flat sector images, and splits a
// file of several disks into one file per disk or joins them.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "image/Cp932.h"
#include "image/D88File.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace {

// Exit statuses.
constexpr int kUsage = 1;
constexpr int kBadInput = 2;
constexpr int kBadOutput = 3;

// Sector notes shown for one conversion; the rest are counted.
constexpr std::size_t kNotesShown = 32;

const char kUsageText[] =
    "Usage: d88conv raw   IMAGE.d88 OUT.2d   [--disk N] [--fill BYTE] "
    "[--force]\n"
    "       d88conv d88   IN.2d OUT.d88      [--geometry CxHxSxBYTES] "
    "[--media 2D] [--name NAME] [--force]\n"
    "       d88conv split IMAGE.d88 [DIR]    [--force]\n"
    "       d88conv join  OUT.d88 IMAGE.d88... [--force]\n"
    "       d88conv --help | --version\n";

const char kHelp[] =
    "\n"
    "raw    disk N (--disk N; 0, the first, unless given; numbered as\n"
    "       d88info lists them) as a flat image: cylinders, heads, then\n"
    "       sectors in order, each found by its ID; missing or short\n"
    "       sectors are filled with --fill (0xE5) and named on stderr\n"
    "d88    a flat image as a D88 disk; the geometry from --geometry or the\n"
    "       file's size (2D, 2DD, 2HD and 1D sizes), the media byte from\n"
    "       --media or the geometry, the name (UTF-8, stored as Shift_JIS)\n"
    "split  one file per disk, DIR/IMAGE-1.d88 ... (DIR: the current one)\n"
    "join   the disks of each IMAGE.d88 in order, 64 at most, into OUT.d88\n"
    "\n"
    "An existing output is replaced only with --force, and never the input.\n"
    "Exit status: 0 done, 1 usage error, 2 an input that cannot be\n"
    "converted, 3 an output that cannot be written.\n";

// Whether a message has been given; a usage error that has one needs no
// usage text after it.
bool said = false;

void Say(const std::string& file, const std::string& what) {
  WriteText(stderr, "d88conv: " + file + ": " + what + "\n");
  said = true;
}

struct Options {
  std::vector<std::string> words;  // the verb's arguments, in order
  bool force = false;
  int disk = 0;  // numbered from 0, as d88info lists the disks
  int fill = 0xE5;
  bool haveDisk = false, haveFill = false;
  std::string geometry, media, name;
  bool haveName = false;
};

bool ParseNumber(const std::string& text, int least, int most, int& value) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end != 0 || v < least || v > most) return false;
  value = static_cast<int>(v);
  return true;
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
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--force") {
      o.force = true;
    } else if (arg == "--disk") {
      if (!value(text) || !ParseNumber(text, 0, kMaxDisks - 1, o.disk))
        return false;
      o.haveDisk = true;
    } else if (arg == "--fill") {
      if (!value(text) || !ParseNumber(text, 0, 255, o.fill)) return false;
      o.haveFill = true;
    } else if (arg == "--geometry") {
      if (!value(o.geometry)) return false;
    } else if (arg == "--media") {
      if (!value(o.media)) return false;
    } else if (arg == "--name") {
      if (!value(o.name)) return false;
      o.haveName = true;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadWholeFile(const std::string& path, Bytes& bytes, std::string& why) {
  errno = 0;
  if (ReadFileBytes(path.c_str(), bytes)) return true;
  why = "cannot open: " + OpenErrorReason(errno);
  return false;
}

// Opens a D88 image into reader, or says why not.
bool OpenImage(D88File& reader, const std::string& path) {
  errno = 0;
  if (reader.Open(path.c_str())) return true;
  Say(path, "cannot open: " + OpenErrorReason(errno));
  return false;
}

// The checks every output passes before anything is written: not one of
// the inputs, and not an existing file unless --force.
bool OutputAllowed(const std::string& out, const std::vector<std::string>& in,
                   bool force) {
  for (const std::string& input : in) {
    if (SameFile(out.c_str(), input.c_str())) {
      Say(out, "is the input " + input + "; not written");
      return false;
    }
  }
  if (!force && Exists(out.c_str())) {
    Say(out, "exists; --force replaces it");
    return false;
  }
  return true;
}

bool Write(const std::string& path, const Bytes& bytes, bool force) {
  std::string reason;
  bool written =
      force
          ? WriteFileReplacing(path.c_str(), bytes.data(), bytes.size(), reason)
          : WriteNewFile(path.c_str(), bytes.data(), bytes.size(), reason);
  if (!written) Say(path, "cannot write: " + reason);
  return written;
}

int ToRaw(const Options& o) {
  if (o.words.size() != 2 || o.haveName || !o.geometry.empty() ||
      !o.media.empty()) {
    return kUsage;
  }
  const std::string &in = o.words[0], &out = o.words[1];
  D88File reader;
  if (!OpenImage(reader, in)) return kBadInput;
  if (o.disk >= reader.DiskCount()) {
    int count = reader.DiskCount();
    Say(in, "has no disk " + std::to_string(o.disk) + " (it holds " +
                std::to_string(count) + (count == 1 ? " disk" : " disks") +
                ", numbered from 0)");
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, o.force)) return kBadOutput;
  if (!reader.SelectDisk(o.disk)) {
    Say(in, "the header of disk " + std::to_string(o.disk) + " cannot be read");
    return kBadInput;
  }
  Bytes raw;
  RawGeometry g;
  std::vector<SectorNote> notes;
  std::string why;
  if (!D88ToRaw(reader, static_cast<unsigned char>(o.fill), raw, g, notes,
                why)) {
    Say(in, "cannot be a flat image: " + why);
    return kBadInput;
  }
  for (std::size_t i = 0; i < notes.size() && i < kNotesShown; ++i) {
    Say(in, NoteText(notes[i]));
  }
  if (notes.size() > kNotesShown) {
    Say(in, "... and " + std::to_string(notes.size() - kNotesShown) +
                " more sectors");
  }
  if (!Write(out, raw, o.force)) return kBadOutput;
  WriteText(stdout, "wrote " + out + " (" + GeometryText(g) + ", " +
                        std::to_string(raw.size()) + " bytes)\n");
  return 0;
}

int ToD88(const Options& o) {
  if (o.words.size() != 2 || o.haveDisk || o.haveFill) return kUsage;
  const std::string &in = o.words[0], &out = o.words[1];
  RawGeometry g;
  if (!o.geometry.empty() && !ParseGeometry(o.geometry, g)) {
    Say(o.geometry, "is not a geometry such as 40x2x16x256");
    return kUsage;
  }
  int media = o.media.empty() ? -1 : ParseMedia(o.media);
  if (!o.media.empty() && media < 0) {
    Say(o.media, "is not a media type (2D, 2DD, 2HD, 1D, 1DD)");
    return kUsage;
  }
  std::string name;
  if (!Utf8ToCp932(o.name, name) || name.size() > 16) {
    Say(in, "the name \"" + o.name + "\" " +
                (name.size() > 16 ? "takes more than 16 bytes in Shift_JIS"
                                  : "cannot be written in Shift_JIS"));
    return kBadInput;
  }
  Bytes raw;
  std::string why;
  if (!ReadWholeFile(in, raw, why)) {
    Say(in, why);
    return kBadInput;
  }
  std::int64_t size = static_cast<std::int64_t>(raw.size());
  if (o.geometry.empty() && !GuessGeometry(size, g)) {
    Say(in, std::to_string(size) +
                " bytes is no standard disk size; give --geometry");
    return kBadInput;
  }
  if (g.Bytes() != size) {
    Say(in, std::to_string(size) + " bytes, but " + GeometryText(g) +
                " takes " + std::to_string(g.Bytes()));
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, o.force)) return kBadOutput;
  Bytes d88;
  if (!RawToD88(raw, g, media >= 0 ? media : MediaFor(g), name, d88, why)) {
    Say(in, why);
    return kBadInput;
  }
  if (!Write(out, d88, o.force)) return kBadOutput;
  WriteText(stdout, "wrote " + out + " (" + GeometryText(g) + ", " +
                        std::to_string(d88.size()) + " bytes)\n");
  return 0;
}

// The file name of path without its folder and its last extension.
std::string Stem(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int Split(const Options& o) {
  if (o.words.empty() || o.words.size() > 2 || o.haveDisk || o.haveFill ||
      o.haveName || !o.geometry.empty() || !o.media.empty()) {
    return kUsage;
  }
  const std::string& in = o.words[0];
  std::string dir = o.words.size() == 2 ? o.words[1] : "";
  D88File reader;
  if (!OpenImage(reader, in)) return kBadInput;
  Bytes file;
  std::string why;
  std::vector<Bytes> disks;
  if (!ReadWholeFile(in, file, why) || !SplitDisks(reader, file, disks, why)) {
    Say(in, why);
    return kBadInput;
  }
  std::vector<std::string> outs;
  for (std::size_t i = 0; i < disks.size(); ++i) {
    outs.push_back((dir.empty() ? "" : dir + "/") + Stem(in) + "-" +
                   std::to_string(i + 1) + ".d88");
    if (!OutputAllowed(outs.back(), {in}, o.force)) return kBadOutput;
  }
  for (std::size_t i = 0; i < disks.size(); ++i) {
    if (!Write(outs[i], disks[i], o.force)) return kBadOutput;
    WriteText(stdout, "wrote " + outs[i] + " (" +
                          std::to_string(disks[i].size()) + " bytes)\n");
  }
  return 0;
}

int Join(const Options& o) {
  if (o.words.size() < 2 || o.haveDisk || o.haveFill || o.haveName ||
      !o.geometry.empty() || !o.media.empty()) {
    return kUsage;
  }
  const std::string& out = o.words[0];
  std::vector<std::string> ins(o.words.begin() + 1, o.words.end());
  Bytes joined;
  int total = 0;
  for (const std::string& in : ins) {
    D88File reader;
    if (!OpenImage(reader, in)) return kBadInput;
    Bytes file;
    std::string why;
    std::vector<Bytes> disks;
    if (!ReadWholeFile(in, file, why) ||
        !SplitDisks(reader, file, disks, why)) {
      Say(in, why);
      return kBadInput;
    }
    total += static_cast<int>(disks.size());
    if (total > kMaxDisks) {
      Say(in, "brings the disks to " + std::to_string(total) +
                  ", more than the 64 a D88 file holds");
      return kBadInput;
    }
    for (const Bytes& disk : disks) {
      joined.insert(joined.end(), disk.begin(), disk.end());
    }
  }
  if (!OutputAllowed(out, ins, o.force)) return kBadOutput;
  if (!Write(out, joined, o.force)) return kBadOutput;
  WriteText(stdout, "wrote " + out + " (" + std::to_string(total) + " disk" +
                        (total == 1 ? "" : "s") + ", " +
                        std::to_string(joined.size()) + " bytes)\n");
  return 0;
}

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
    if (verb == "raw") status = ToRaw(o);
    if (verb == "d88") status = ToD88(o);
    if (verb == "split") status = Split(o);
    if (verb == "join") status = Join(o);
  }
  if (status == kUsage && !said) WriteText(stderr, kUsageText);
  return status;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  int status = Run(argc, argv);
  KeepWindowOpen("");
  return status;
}
