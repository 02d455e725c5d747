// raw, d88 and hfe: a disk to a flat image or an HFE file, and a flat
// image, an HFE file or any container of the table to D88.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conv/Convert.h"
#include "conv/Hfe.h"
#include "conv/Verbs.h"
#include "formats/Formats.h"
#include "image/D88Disk.h"
#include "image/Disk.h"
#include "image/Format.h"
#include "image/Signature.h"
#include "platform/Files.h"
#include "shell/OpenWords.h"

namespace conv {

namespace {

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

// A container of the table other than D88 (known by its content; a file
// of a flat size d88conv has always read by its geometry is left to that)
// as a D88 file of its disks: true when it is one, with status the exit
// status and everything said.
bool ContainerToD88(const std::string& in, const std::string& out,
                    std::FILE* file, std::int64_t size, int media,
                    bool haveName, const std::string& name, bool force,
                    int& status) {
  unsigned char head[kSignatureBytes];
  int got = static_cast<int>(std::fread(head, 1, sizeof head, file));
  Container kind = RecogniseHead(head, got, size);
  bool signature = kind != Container::kNone && kind != Container::kHfe;
  RawGeometry known;
  if (!signature &&
      GuessGeometry(size, known, head, static_cast<std::size_t>(got))) {
    return false;
  }
  shell::OpenResult problem;
  if (size > shell::kMostContainerBytes) {
    if (!signature) return false;
    problem.code = shell::OpenCode::kTooLarge;
    problem.container = ContainerCode(kind);
    problem.size = size;
    problem.limit = shell::kMostContainerBytes;
    Say(Shown(in), shell::OpenProblemText(problem) + "; nothing is written");
    status = kBadInput;
    return true;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  std::rewind(file);
  if (!bytes.empty() &&
      std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    Say(Shown(in), "cannot be read to its end");
    status = kBadInput;
    return true;
  }
  const formats::Format* format =
      formats::Recognise(bytes.data(), bytes.size());
  if (format == nullptr || std::strcmp(format->name, "d88") == 0) return false;
  // The disks are written out before bytes go: their sectors may view them
  // rather than be copied.
  disk::ViewScope viewing;
  formats::ReadResult read = format->read(bytes.data(), bytes.size());
  if (read.status.code != formats::Code::kOk || read.disks.empty()) {
    problem.code = read.disks.empty() && read.status.code == formats::Code::kOk
                       ? shell::OpenCode::kNoDisk
                       : shell::OpenCode::kUnreadable;
    problem.container = format->name;
    problem.status = read.status;
    Say(Shown(in), shell::OpenProblemText(problem) + "; nothing is written");
    status = kBadInput;
    return true;
  }
  std::vector<unsigned char> d88;
  for (disk::Disk& d : read.disks) {
    std::uint8_t field[17];
    disk::D88Name(d, field);
    if (haveName) {
      d.comment = name;
    } else if (std::strlen(reinterpret_cast<const char*>(field)) <
               d.comment.find_last_not_of(std::string(" \r\n\0", 4)) + 1) {
      Say(Shown(in),
          "its comment is longer than the 16 bytes of a D88 name; "
          "the D88 disk keeps its first line's first 16 bytes");
    }
    if (d.commentDate.present) Say(Shown(in), DateLost(d.commentDate));
    if (media >= 0) d.d88.media = static_cast<std::uint8_t>(media);
    d88::AppendD88(d, d88);
  }
  if (!OutputAllowed(out, {in}, force)) {
    status = kBadOutput;
    return true;
  }
  status = Write(
      out, force,
      [&](const ByteSink& sink) { return sink(d88.data(), d88.size()); }, in,
      "cannot be read");
  if (status != 0) return true;
  std::size_t disks = read.disks.size();
  Wrote(out, "from " + shell::ContainerNameWords(format->name) + ", " +
                 std::to_string(disks) + (disks == 1 ? " disk, " : " disks, ") +
                 std::to_string(d88.size()) + " bytes");
  return true;
}

}  // namespace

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
  if (!o.haveGeometry) {
    int status = 0;
    if (ContainerToD88(in, out, raw, size, media, o.haveName, name, o.force,
                       status)) {
      return status;
    }
    std::rewind(raw);
  }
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

}  // namespace conv
