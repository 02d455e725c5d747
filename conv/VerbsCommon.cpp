// What the verbs share: messages, opening an input, the checks of an
// output, the write through a sink.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "conv/Edit.h"
#include "conv/Hfe.h"
#include "conv/Verbs.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "image/Signature.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"
#include "shell/Tool.h"

namespace conv {

namespace {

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

}  // namespace

// Whether a message has been given; a usage error that has one needs no
// usage text after it.
bool said = false;

void Say(const std::string& file, const std::string& what) {
  shell::Say("d88conv", file, what);
  said = true;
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

// Opens an image of any container the table reads (shell/OpenImage.h) into
// reader as D88, or says why not; source says what it was.
std::string DateLost(const disk::Stamp& date) {
  return "its comment is dated " + disk::StampText(date) +
         ", which a D88 disk has no field for; the date is not kept";
}

bool OpenAnyImage(D88File& reader, const std::string& path,
                  shell::ImageSource& source, bool toD88) {
  shell::OpenResult opened = shell::OpenImage(path.c_str(), reader, source);
  if (opened.code == shell::OpenCode::kCannotOpen) {
    Say(Shown(path), "cannot open: " + OpenErrorReason(opened.error));
    return false;
  }
  if (opened.code != shell::OpenCode::kOk) {
    Say(Shown(path), shell::OpenProblemText(opened) + "; nothing is written");
    return false;
  }
  for (const std::string& line : shell::ReadNoteLines(source.notes)) {
    Say(Shown(path), line);
  }
  if (toD88 && !source.commentInName) {
    Say(Shown(path),
        "its comment is longer than the 16 bytes of a D88 name; "
        "the D88 disk keeps its first line's first 16 bytes");
  }
  // Read through D88, which has no field for it, whatever is written.
  if (source.commentDate.present)
    Say(Shown(path), DateLost(source.commentDate));
  return true;
}

// Refuses a file that is not a D88 image though it may start like one: a
// known format by its first bytes, or disk (of a model read, where given)
// whose sector headers mostly fit no track. True when refused, said.
bool NotADisk(D88File& reader, const std::string& in, const DiskModel* disk) {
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
  std::string reason;
  switch (shell::WriteThrough(path, force, fill, reason)) {
    case shell::WriteEnd::kWritten:
      return 0;
    case shell::WriteEnd::kFillFailed:
      Say(Shown(input), inputFailure);
      return kBadInput;
    case shell::WriteEnd::kCannotOpen:
    case shell::WriteEnd::kCannotWrite:
    case shell::WriteEnd::kCannotCommit:
      break;
  }
  Say(Shown(path), "cannot write: " + reason);
  return kBadOutput;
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
  shell::ImageSource source;
  if (!OpenAnyImage(reader, in, source)) return kBadInput;
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  int count = static_cast<int>(extents.size());
  if (o.disk >= count) {
    Say(Shown(in), shell::NoDiskText(o.disk, count));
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

bool Given(const Options& o, const char* option) {
  for (const std::string& g : o.given) {
    if (g == option) return true;
  }
  return false;
}

// The file name of path without its folder and its last extension.
std::string Stem(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace conv
