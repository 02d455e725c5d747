// d88conv: converts between D88 images and flat sector images, and splits a
// file of several disks into one file per disk or joins them.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "conv/Edit.h"
#include "conv/Fix.h"
#include "conv/Hfe.h"
#include "fs/Writers.h"
#include "image/D88Disk.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "image/Media.h"
#include "image/Signature.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "shell/Numbers.h"
#include "track/Hfe.h"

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
    "       d88conv fix   IMAGE.d88 OUT.d88  [--disk N] [--force]\n"
    "       d88conv hfe   IMAGE.d88 OUT.hfe  [--disk N] [--rpm 300|360] "
    "[--rate 250|300|500] [--double-step] [--force]\n"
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
    "An existing output is replaced only with --force, and never the input;\n"
    "OUT may be - (standard output), a FIFO or a device, written into.\n"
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
  std::vector<std::string> given;  // the options given, by name
  bool force = false;
  bool unformatted = false;
  bool doubleStep = false;
  int rpm = 0, rate = 0;
  std::string protect;
  int disk = 0;  // numbered from 0, as d88info lists the disks
  int fill = 0xE5;
  std::string geometry, media, name, fs;
  bool haveName = false, haveGeometry = false;
};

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
      if (!ParseNumber(text, kMaxDisks - 1, NumberForm::kDecimal, o.disk)) {
        return BadValue(arg, text, "a disk is numbered 0 to 63, in decimal");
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

// The options each verb takes; any other is a usage error.
bool TakesOnly(const Options& o, std::initializer_list<const char*> allowed) {
  for (const std::string& option : o.given) {
    bool known = false;
    for (const char* a : allowed) known = known || option == a;
    if (!known) return false;
  }
  return true;
}

// A name as messages show it: one line, whatever bytes it holds.
std::string Shown(const std::string& path) { return EscapeControls(path); }

// Opens a D88 image into reader, or says why not.
bool OpenImage(D88File& reader, const std::string& path) {
  errno = 0;
  if (reader.Open(path.c_str())) return true;
  Say(Shown(path), "cannot open: " + OpenErrorReason(errno));
  return false;
}

// What a file that starts as another format is, in d88conv's words.
std::string ContainerText(Container container) {
  static const std::pair<Container, const char*> kWords[] = {
      {Container::kPng, "a PNG image"},
      {Container::kJpeg, "a JPEG image"},
      {Container::kGif, "a GIF image"},
      {Container::kZip, "a ZIP archive"},
      {Container::kGzip, "a gzip-compressed file"},
      {Container::kLzh, "an LZH archive"},
      {Container::kRar, "a RAR archive"},
      {Container::kSevenZip, "a 7-Zip archive"},
      {Container::kHfe, "an HFE file (d88conv d88 reads it)"},
      {Container::kFdi, "an FDI image (Anex86)"},
      {Container::kFdd, "an FDD image (Virtual98)"},
      {Container::kNfd, "an NFD image (T98-Next)"},
      {Container::kImd, "an IMD image (ImageDisk)"},
      {Container::kTd0, "a TD0 image (Teledisk)"},
      {Container::kDsk, "a CPC DSK image"},
      {Container::kEdsk, "an extended CPC DSK image"},
      {Container::kDim, "a DIM image (X68000 DIFC)"},
  };
  for (const auto& [known, words] : kWords) {
    if (known == container) return words;
  }
  return "a file of another format";
}

// Refuses a file that is not a D88 image though it may start like one: a
// known format by its first bytes, or disk (of a model read, where given)
// whose sector headers mostly fit no track. True when refused, said.
bool NotADisk(D88File& reader, const std::string& in,
              const DiskModel* disk = nullptr) {
  Container container = Recognise(reader, reader.FileLength());
  if (container != Container::kNone) {
    Say(Shown(in), "is " + ContainerText(container) +
                       ", not a D88 image; nothing is written");
    return true;
  }
  DiskModel first;
  if (disk == nullptr) {
    std::int64_t length = reader.FileLength();
    first = ReadDiskModel(reader, ListDiskExtents(reader, length), 0, length);
    disk = &first;
  }
  HeaderFit fit = FitOfHeaders(*disk);
  if (fit.Implausible()) {
    Say(Shown(in),
        Format("disk %d: only %d of its %d sector headers fit the tracks "
               "that hold them; not a D88 disk, nothing is written",
               disk->index, fit.fitting, fit.headers));
    return true;
  }
  return false;
}

// The checks every output passes before anything is written: not a
// folder, not one of the inputs, and not an existing file or a disk device
// unless --force. A stream (standard output, a FIFO, /dev/null) is written
// into as it is.
bool OutputAllowed(const std::string& out, const std::vector<std::string>& in,
                   bool force) {
  OutputKind kind = OutputKindOf(out.c_str());
  if (kind == OutputKind::kFolder) {
    Say(Shown(out), "is a folder; not written");
    return false;
  }
  if (kind == OutputKind::kStream) return true;
  for (const std::string& input : in) {
    if (SameFile(out.c_str(), input.c_str())) {
      Say(Shown(out), "is the input " + Shown(input) + "; not written");
      return false;
    }
  }
  if (!force && kind == OutputKind::kFile) {
    Say(Shown(out), "exists; --force replaces it");
    return false;
  }
  if (!force && kind == OutputKind::kDevice) {
    Say(Shown(out), "is a disk device; --force writes over it");
    return false;
  }
  return true;
}

// One output written through fill, which hands its bytes to the sink; a
// failed fill (the input gave out) leaves nothing behind. Returns the exit
// status: 0, or kBadInput or kBadOutput with the reason said.
int Write(const std::string& path, bool force,
          const std::function<bool(const ByteSink&)>& fill,
          const std::string& input, const char* inputFailure) {
  OutputFile out;
  std::string reason;
  if (!out.Open(path.c_str(), force, reason)) {
    Say(Shown(path), "cannot write: " + reason);
    return kBadOutput;
  }
  bool sinkFailed = false;
  ByteSink sink = [&](const unsigned char* data, std::size_t size) {
    sinkFailed = !out.Write(data, size, reason);
    return !sinkFailed;
  };
  if (!fill(sink)) {
    out.Abandon();
    if (sinkFailed) {
      Say(Shown(path), "cannot write: " + reason);
      return kBadOutput;
    }
    Say(Shown(input), inputFailure);
    return kBadInput;
  }
  if (!out.Commit(reason)) {
    Say(Shown(path), "cannot write: " + reason);
    return kBadOutput;
  }
  return 0;
}

// "wrote ..." goes to standard output, unless the output itself does.
void Wrote(const std::string& path, const std::string& what) {
  WriteText(path == "-" ? stderr : stdout,
            "wrote " + Shown(path) + " (" + what + ")\n");
}

// A disk whose size field falls short of its own tracks, as d88info says
// it.
std::string ShortSizeNote(int index, std::uint32_t sizeField,
                          std::int64_t length) {
  return Format(
      "disk %d: the disk-size field says %u bytes, short of its track "
      "table; the disk is taken to run to the end of the file (%lld bytes)",
      index, sizeField, static_cast<long long>(length));
}

// Opens in and reads disk N of it into disk, once out may be written; the
// exit status, 0 when both hold.
int ReadDisk(const Options& o, const std::string& in, const std::string& out,
             D88File& reader, DiskModel& disk) {
  if (!OpenImage(reader, in)) return kBadInput;
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  int count = static_cast<int>(extents.size());
  if (o.disk >= count) {
    Say(Shown(in), "has no disk " + std::to_string(o.disk) + " (it holds " +
                       std::to_string(count) +
                       (count == 1 ? " disk" : " disks") +
                       ", numbered from 0)");
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, o.force)) return kBadOutput;
  disk = ReadDiskModel(reader, extents, o.disk, length);
  if (!disk.headerRead) {
    Say(Shown(in),
        "the header of disk " + std::to_string(o.disk) + " cannot be read");
    return kBadInput;
  }
  return 0;
}

int ToRaw(const Options& o) {
  if (o.words.size() != 2 || !TakesOnly(o, {"--disk", "--fill", "--force"})) {
    return kUsage;
  }
  const std::string &in = o.words[0], &out = o.words[1];
  D88File reader;
  DiskModel disk;
  int status = ReadDisk(o, in, out, reader, disk);
  if (status != 0) return status;
  if (NotADisk(reader, in, &disk)) return kBadInput;
  const DiskExtent& extent = disk.extent;
  if (extent.source == ExtentSource::kToFileEnd) {
    Say(Shown(in), ShortSizeNote(o.disk, extent.sizeField, extent.length));
  }
  RawPlan plan;
  std::string why;
  if (!PlanRaw(reader, disk, static_cast<unsigned char>(o.fill), plan, why)) {
    Say(Shown(in), "cannot be a flat image: " + why);
    return kBadInput;
  }
  for (std::size_t i = 0; i < plan.notes.size() && i < kNotesShown; ++i) {
    Say(Shown(in), NoteText(plan.notes[i]));
  }
  if (plan.notes.size() > kNotesShown) {
    Say(Shown(in), "... and " +
                       std::to_string(plan.notes.size() - kNotesShown) +
                       " more sectors");
  }
  status = Write(
      out, o.force,
      [&](const ByteSink& sink) { return WriteRaw(reader, plan, sink); }, in,
      "cannot be read");
  if (status != 0) return status;
  Wrote(out, GeometryText(plan.geometry) + ", " +
                 std::to_string(plan.geometry.Bytes()) + " bytes");
  return 0;
}

// The name given with --name as a disk stores it, or false with it said.
bool DiskName(const std::string& in, const std::string& given,
              std::string& name) {
  std::string why = DiskNameBytes(given, name);
  if (why.empty()) return true;
  if (why == "notUtf8") {
    Say(Shown(in), "the name given with --name is not UTF-8 text");
  } else {
    Say(Shown(in),
        "the name \"" + Shown(given) + "\" " +
            (why == "tooLong" ? "takes more than 16 bytes in Shift_JIS"
                              : "cannot be written in Shift_JIS"));
  }
  return false;
}

int ToHfe(const Options& o) {
  if (o.words.size() != 2 || !TakesOnly(o, {"--disk", "--rpm", "--rate",
                                            "--double-step", "--force"})) {
    return kUsage;
  }
  const std::string &in = o.words[0], &out = o.words[1];
  D88File reader;
  DiskModel disk;
  int status = ReadDisk(o, in, out, reader, disk);
  if (status != 0) return status;
  if (NotADisk(reader, in, &disk)) return kBadInput;
  HfeOptions options;
  options.kbps = o.rate;
  options.rpm = o.rpm;
  options.doubleStep = o.doubleStep;
  HfePlan plan;
  std::string why;
  if (!PlanHfe(disk, options, plan, why)) {
    Say(Shown(in), "cannot be an HFE file: " + why);
    return kBadInput;
  }
  for (std::size_t i = 0; i < plan.notes.size() && i < kNotesShown; ++i) {
    Say(Shown(in), HfeNoteText(plan.notes[i]));
  }
  if (plan.notes.size() > kNotesShown) {
    Say(Shown(in), Format("... and %d more",
                          static_cast<int>(plan.notes.size() - kNotesShown)));
  }
  std::int64_t bytes = 0;
  status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return WriteHfe(reader, disk, plan,
                        [&](const unsigned char* data, std::size_t size) {
                          bytes += static_cast<std::int64_t>(size);
                          return sink(data, size);
                        });
      },
      in, "cannot be read");
  if (status != 0) return status;
  const track::HfeHeader& h = plan.header;
  Wrote(out, Format("%d %s, %d %s, %d kbit/s, %d rpm%s, %lld bytes",
                    h.cylinders, h.cylinders == 1 ? "cylinder" : "cylinders",
                    h.sides, h.sides == 1 ? "side" : "sides", h.kbps, h.rpm,
                    h.doubleStep ? ", double-step" : "",
                    static_cast<long long>(bytes)));
  return 0;
}

int FromHfe(const std::string& in, const std::string& out, std::FILE* file,
            std::int64_t size, const std::string& name, bool force) {
  HfeDisk disk;
  Refusal refusal;
  if (!ReadHfe(ReadFrom(file), size, disk, refusal)) {
    std::string code = refusal.code;
    Say(Shown(in),
        code == "hfe3"      ? "is an HFE file of version 3, which is not read"
        : code == "noTrack" ? "is an HFE file with no track that holds a sector"
                            : "is not an HFE file that can be read");
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, force)) return kBadOutput;
  for (std::size_t i = 0; i < disk.notes.size() && i < kNotesShown; ++i) {
    Say(Shown(in), HfeNoteText(disk.notes[i]));
  }
  if (disk.notes.size() > kNotesShown) {
    Say(Shown(in), Format("... and %d more",
                          static_cast<int>(disk.notes.size() - kNotesShown)));
  }
  std::int64_t bytes = 0;
  int status = Write(
      out, force,
      [&](const ByteSink& sink) { return HfeToD88(disk, name, sink, bytes); },
      in, "cannot be read");
  if (status != 0) return status;
  const track::HfeHeader& h = disk.header;
  Wrote(out,
        Format("from HFE, %d %s, %d %s, %lld bytes", disk.cylinders,
               disk.cylinders == 1 ? "cylinder" : "cylinders", h.sides,
               h.sides == 1 ? "side" : "sides", static_cast<long long>(bytes)));
  return 0;
}

int ToD88(const Options& o) {
  if (o.words.size() != 2 ||
      !TakesOnly(o, {"--geometry", "--media", "--name", "--force"})) {
    return kUsage;
  }
  const std::string &in = o.words[0], &out = o.words[1];
  RawGeometry g;
  if (o.haveGeometry && !ParseGeometry(o.geometry, g)) {
    Say(o.geometry.empty() ? "\"\"" : Shown(o.geometry),
        "is not a geometry such as 40x2x16x256");
    return kUsage;
  }
  int media = o.media.empty() ? -1 : ParseMedia(o.media);
  if (!o.media.empty() && media < 0) {
    Say(Shown(o.media), "is not a media type (2D, 2DD, 2HD, 1D, 1DD)");
    return kUsage;
  }
  std::string name;
  if (!DiskName(in, o.name, name)) return kBadInput;
  // The size first, from the file's length: nothing is read of a file
  // that cannot be a disk.
  std::int64_t size = 0;
  errno = 0;
  std::FILE* raw = OpenSeekable(in.c_str(), size);
  if (raw == nullptr) {
    Say(Shown(in), "cannot open: " + OpenErrorReason(errno));
    return kBadInput;
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{raw};
  // An HFE file is known by its signature.
  unsigned char signature[8] = {};
  if (size >= 8 && std::fread(signature, 1, 8, raw) == 8 &&
      (track::IsHfe(signature) || track::IsHfe3(signature))) {
    if (o.haveGeometry || !o.media.empty()) {
      Say(Shown(in),
          "is an HFE file; --geometry and --media are for flat "
          "images");
      return kUsage;
    }
    return FromHfe(in, out, raw, size, name, o.force);
  }
  std::rewind(raw);
  if (!o.haveGeometry && !GuessGeometry(size, g)) {
    Say(Shown(in), std::to_string(size) +
                       " bytes is no standard disk size; give --geometry");
    return kBadInput;
  }
  std::int64_t d88Size = 0;
  std::string why;
  if (!D88SizeOf(g, size, name, d88Size, why)) {
    Say(Shown(in), why);
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, o.force)) return kBadOutput;
  ByteSource source = [raw](unsigned char* data, std::size_t n) {
    return std::fread(data, 1, n, raw) == n;
  };
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return RawToD88(source, g, media >= 0 ? media : MediaFor(g), name,
                        sink);
      },
      in, "cannot be read to its end");
  if (status != 0) return status;
  Wrote(out, GeometryText(g) + ", " + std::to_string(d88Size) + " bytes");
  return 0;
}

// The disks of the file at in, each whole, with what the listing said of
// them; false when the file cannot give them.
bool Disks(D88File& reader, const std::string& in, std::vector<DiskSpan>& disks,
           std::int64_t& trailing) {
  std::string why;
  if (!ListDisks(reader, reader.FileLength(), disks, trailing, why)) {
    Say(Shown(in), why);
    return false;
  }
  return true;
}

std::string TrailingNote(std::int64_t trailing) {
  return std::to_string(trailing) + " bytes after the last disk are left out";
}

// The file name of path without its folder and its last extension.
std::string Stem(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Where split puts the disks: DIR/NAME, or NAME in the current folder;
// "C:" is the current folder of drive C, as Windows reads it.
std::string InFolder(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  bool ends = last == '/' || last == '\\';
#ifdef _WIN32
  ends = ends || (dir.size() == 2 && last == ':');
#endif
  return dir + (ends ? "" : "/") + name;
}

int Split(const Options& o) {
  if (o.words.empty() || o.words.size() > 2 || !TakesOnly(o, {"--force"})) {
    return kUsage;
  }
  const std::string& in = o.words[0];
  std::string dir = o.words.size() == 2 ? o.words[1] : "";
  D88File reader;
  if (!OpenImage(reader, in)) return kBadInput;
  if (NotADisk(reader, in)) return kBadInput;
  std::vector<DiskSpan> disks;
  std::int64_t trailing = 0;
  if (!Disks(reader, in, disks, trailing)) return kBadInput;
  std::vector<std::string> outs;
  for (std::size_t i = 0; i < disks.size(); ++i) {
    outs.push_back(
        InFolder(dir, Stem(in) + "-" + std::to_string(i + 1) + ".d88"));
    if (!OutputAllowed(outs.back(), {in}, o.force)) return kBadOutput;
  }
  for (std::size_t i = 0; i < disks.size(); ++i) {
    if (disks[i].stretched) {
      Say(Shown(in), ShortSizeNote(static_cast<int>(i), disks[i].sizeField,
                                   disks[i].size));
    }
  }
  if (trailing > 0) Say(Shown(in), TrailingNote(trailing));
  for (std::size_t i = 0; i < disks.size(); ++i) {
    const DiskSpan& d = disks[i];
    int status = Write(
        outs[i], o.force,
        [&](const ByteSink& sink) {
          return CopyBytes(reader, d.offset, d.size, sink);
        },
        in, "cannot be read");
    if (status != 0) return status;
    Wrote(outs[i], std::to_string(d.size) + " bytes");
  }
  return 0;
}

int Join(const Options& o) {
  if (o.words.size() < 2 || !TakesOnly(o, {"--force"})) {
    return kUsage;
  }
  const std::string& out = o.words[0];
  std::vector<std::string> ins(o.words.begin() + 1, o.words.end());
  // Every input is checked before anything is written, and stays open to
  // be copied from: no disk is held in memory, and none is read twice.
  std::vector<std::unique_ptr<D88File>> readers;
  std::vector<std::vector<DiskSpan>> all;
  int total = 0;
  std::int64_t bytes = 0;
  for (const std::string& in : ins) {
    readers.push_back(std::make_unique<D88File>());
    D88File& reader = *readers.back();
    if (!OpenImage(reader, in)) return kBadInput;
    std::vector<DiskSpan> disks;
    std::int64_t trailing = 0;
    if (!Disks(reader, in, disks, trailing)) return kBadInput;
    for (std::size_t i = 0; i < disks.size(); ++i) {
      // Its size field would make the joined file's next disk its own.
      if (disks[i].stretched) {
        Say(Shown(in), ShortSizeNote(static_cast<int>(i), disks[i].sizeField,
                                     disks[i].size) +
                           "; a disk of a joined file must give its own size");
        return kBadInput;
      }
      bytes += disks[i].size;
    }
    total += static_cast<int>(disks.size());
    if (total > kMaxDisks) {
      Say(Shown(in), "brings the disks to " + std::to_string(total) +
                         ", more than the 64 a D88 file holds");
      return kBadInput;
    }
    if (trailing > 0) Say(Shown(in), TrailingNote(trailing));
    all.push_back(std::move(disks));
  }
  if (!OutputAllowed(out, ins, o.force)) return kBadOutput;
  std::string failed = ins[0];
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        for (std::size_t i = 0; i < ins.size(); ++i) {
          failed = ins[i];
          for (const DiskSpan& d : all[i]) {
            if (!CopyBytes(*readers[i], d.offset, d.size, sink)) return false;
          }
        }
        return true;
      },
      failed, "cannot be read");
  if (status != 0) return status;
  Wrote(out, std::to_string(total) + " disk" + (total == 1 ? "" : "s") + ", " +
                 std::to_string(bytes) + " bytes");
  return 0;
}

// A blank disk formatted with a file system (new --fs).
int NewFormatted(const Options& o) {
  const std::string &out = o.words[0], &formName = o.words[1];
  const fs::Writer& w = *fs::FindWriter(o.fs);
  const fs::WriterForm* form = fs::FindWriterForm(w, formName);
  if (form == nullptr) {
    std::string forms;
    for (const fs::WriterForm& f : w.forms) {
      forms += (forms.empty() ? "" : ", ") + std::string(f.name) + " " + f.what;
    }
    Say(Shown(formName), std::string("is not a form of ") + w.title +
                             " (--fs " + w.name + "): its forms are " + forms);
    return kUsage;
  }
  std::string name;
  if (!DiskName(out, o.name, name)) return kBadInput;
  fs::FormatOptions options;
  options.label = o.name;
  LocalTime now;
  if (CurrentTime(now)) {
    options.time = {now.year, now.month,  now.day,
                    now.hour, now.minute, now.second};
  }
  disk::Disk disk;
  fs::WriteResult r = w.format(form->name, options, disk);
  if (r.code == fs::WriteCode::kNameTooLong) {
    Say(Shown(out), "the name \"" + Shown(o.name) + "\" " +
                        Format("takes %lld bytes in Shift_JIS; a %s volume "
                               "label holds %lld",
                               r.value, w.title, r.limit));
    return kBadOutput;
  }
  if (r.code != fs::WriteCode::kOk) {
    Say(Shown(out), "the name \"" + Shown(o.name) + "\" cannot be a " +
                        w.title +
                        " volume label (no dot, no \" * + , / : ; < = > ? [ "
                        "\\ ] |, not a blank first)");
    return kBadOutput;
  }
  // The D88 name is the name as given; the label, as FAT12 stores it.
  disk.comment = name;
  if (!OutputAllowed(out, {}, o.force)) return kBadOutput;
  std::vector<unsigned char> bytes;
  d88::AppendD88(disk, bytes);
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) { return sink(bytes.data(), bytes.size()); },
      out, "cannot be made");
  if (status != 0) return status;
  Wrote(out, std::string(form->name) + " " + w.title + " " + form->what + ", " +
                 std::to_string(bytes.size()) + " bytes");
  return 0;
}

int New(const Options& o) {
  if (o.words.size() != 2 ||
      !TakesOnly(o, {"--name", "--unformatted", "--force", "--fs"}) ||
      (!o.fs.empty() && o.unformatted)) {
    return kUsage;
  }
  if (!o.fs.empty()) return NewFormatted(o);
  const std::string &out = o.words[0], &formName = o.words[1];
  const BlankForm* form = FindBlankForm(formName);
  if (form == nullptr) {
    Say(Shown(formName), "is not a disk form (2D, 2DD, 2HD, 2HD144, 1D, 1DD)");
    return kUsage;
  }
  std::string name;
  if (!DiskName(out, o.name, name)) return kBadInput;
  if (!OutputAllowed(out, {}, o.force)) return kBadOutput;
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return WriteBlank(*form, name, o.unformatted, sink);
      },
      out, "cannot be made");
  std::int64_t size = BlankSize(*form, o.unformatted);
  if (status != 0) return status;
  Wrote(out, std::string(form->name) +
                 (o.unformatted ? ", unformatted"
                                : " " + GeometryText(form->geometry)) +
                 ", " + std::to_string(size) + " bytes");
  return 0;
}

bool Given(const Options& o, const char* option) {
  for (const std::string& g : o.given) {
    if (g == option) return true;
  }
  return false;
}

int Fix(const Options& o) {
  if (o.words.size() != 2 || !TakesOnly(o, {"--disk", "--force"})) {
    return kUsage;
  }
  const std::string &in = o.words[0], &out = o.words[1];
  int only = Given(o, "--disk") ? o.disk : -1;
  D88File reader;
  if (!OpenImage(reader, in)) return kBadInput;
  if (NotADisk(reader, in)) return kBadInput;
  std::int64_t length = reader.FileLength();
  Refusal refusal;
  if (!CanFix(reader, length, only, refusal)) {
    if (std::strcmp(refusal.code, "noDisk") == 0) {
      Say(Shown(in),
          "holds no disk (it is shorter than a disk header, 688 "
          "bytes)");
    } else if (std::strcmp(refusal.code, "notADisk") == 0) {
      Say(Shown(in),
          "holds no disk (its first 688 bytes are no disk's header: "
          "their table places no track in the file, and their disk size "
          "is none the file holds)");
    } else {
      long long count = refusal.values[1].second;
      Say(Shown(in),
          Format("has no disk %d (it holds %lld %s, numbered from 0)", only,
                 count, count == 1 ? "disk" : "disks"));
    }
    return kBadInput;
  }
  if (!OutputAllowed(out, {in}, o.force)) return kBadOutput;
  FixReport report;
  int status = Write(
      out, o.force,
      [&](const ByteSink& sink) {
        return FixFile(reader, length, only, sink, report);
      },
      in, "cannot be read");
  if (status != 0) return status;
  for (const FixNote& note : report.notes) Say(Shown(in), FixNoteText(note));
  if (report.omitted > 0) {
    Say(Shown(in), Format("... and %d more", report.omitted));
  }
  Wrote(out, Format("%d %s, %lld bytes; ", report.disks,
                    report.disks == 1 ? "disk" : "disks",
                    static_cast<long long>(report.bytes)) +
                 (report.mended == 0
                      ? std::string("nothing to mend")
                      : Format("%d %s", report.mended,
                               report.mended == 1 ? "change" : "changes")));
  return 0;
}

int Set(const Options& o) {
  if (o.words.size() != 1 ||
      !TakesOnly(o, {"--disk", "--protect", "--name", "--media"}) ||
      (o.protect.empty() && !o.haveName && o.media.empty())) {
    return kUsage;
  }
  int media = o.media.empty() ? -1 : ParseMedia(o.media);
  if (!o.media.empty() && media < 0) {
    Say(Shown(o.media), "is not a media type (2D, 2DD, 2HD, 1D, 1DD)");
    return kUsage;
  }
  const std::string& in = o.words[0];
  std::string name;
  if (o.haveName && !DiskName(in, o.name, name)) return kBadInput;
  // The file a link names is the one edited; the link stays.
  std::string path = ResolvedPath(in.c_str());
  D88File reader;
  if (!OpenImage(reader, path)) return kBadInput;
  if (NotADisk(reader, in)) return kBadInput;
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  int count = static_cast<int>(extents.size());
  if (o.disk >= count ||
      !extents[static_cast<std::size_t>(o.disk)].headerRead) {
    Say(Shown(in), "has no disk " + std::to_string(o.disk) + " (it holds " +
                       std::to_string(count) +
                       (count == 1 ? " disk" : " disks") +
                       ", numbered from 0)");
    return kBadInput;
  }
  std::int64_t at = extents[static_cast<std::size_t>(o.disk)].offset;
  HeaderEdit edit;
  std::string done;
  auto changed = [&done](const std::string& what) {
    done += (done.empty() ? "" : ", ") + what;
  };
  if (!o.protect.empty()) {
    edit.protect = o.protect == "on" ? 1 : 0;
    changed("write protection " + o.protect);
  }
  if (o.haveName) {
    edit.rename = true;
    edit.name = name;
    changed("name \"" + Shown(o.name) + "\"");
  }
  if (media >= 0) {
    edit.media = media;
    changed(std::string("media ") + MediaName(media));
  }
  // A new file renamed over the image, once the image is closed (Windows
  // renames over no open file): a failed run leaves it as it was.
  OutputFile out;
  std::string reason;
  if (!out.Open(path.c_str(), true, reason)) {
    Say(Shown(in), "cannot write: " + reason);
    return kBadOutput;
  }
  bool wrote = true;
  ByteSink sink = [&](const unsigned char* data, std::size_t size) {
    wrote = out.Write(data, size, reason);
    return wrote;
  };
  bool copied = WriteEdited(reader, length, at, edit, sink);
  reader.Open(nullptr);
  if (!copied) {
    out.Abandon();
    Say(Shown(in), wrote ? "cannot be read" : "cannot write: " + reason);
    return wrote ? kBadInput : kBadOutput;
  }
  // The edit is a new file under this name: other hard links of the image
  // keep the old one, which the user should hear of.
  unsigned long names = LinkCount(path.c_str());
  if (!out.Commit(reason)) {
    Say(Shown(in), "cannot write: " + reason);
    return kBadOutput;
  }
  WriteText(stdout, "set " + Shown(in) + " disk " + std::to_string(o.disk) +
                        ": " + done + "\n");
  if (names > 1) {
    Say(Shown(in),
        Format("had %lu names (hard links): only this one holds the edit; "
               "the %s the old bytes",
               names, names == 2 ? "other keeps" : "others keep"));
  }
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
    if (verb == "fix") status = Fix(o);
    if (verb == "hfe") status = ToHfe(o);
    if (verb == "new") status = New(o);
    if (verb == "set") status = Set(o);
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
