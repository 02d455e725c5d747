// The tools' library for the web page, compiled to WebAssembly. The page
// writes the dropped image into the module's in-memory file system and
// calls these; each returns JSON or text that stays valid until the next
// call. The same code as the console tools: the reader, d88info's report,
// d88cut's plan and CutFile, d88conv's conversions.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basic/Basic.h"
#include "conv/Convert.h"
#include "conv/Edit.h"
#include "conv/Fix.h"
#include "conv/Hfe.h"
#include "formats/Formats.h"
#include "fs/Cat.h"
#include "fs/FileSystem.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/ModelDisk.h"
#include "info/Report.h"
#include "info/Sector.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"
#include "tool/CutPlan.h"
#include "web/DiskFiles.h"

namespace {

std::string result;
Report last;  // the report of the image d88_open read last

const char* Done(std::string text) {
  result = std::move(text);
  return result.c_str();
}

// A note's or a refusal's fields: its code, the words given, its numbers.
std::string CodedJson(
    const char* code,
    const std::vector<std::pair<const char*, long long>>& values,
    const std::string& more = "") {
  std::string json = "{\"code\":" + JsonString(code) + more;
  for (const auto& [name, value] : values) {
    json += ",\"" + std::string(name) + "\":" + std::to_string(value);
  }
  return json + "}";
}

// Why a conversion was refused, as its code and numbers.
std::string RefusalJson(const Refusal& refusal) {
  return CodedJson(refusal.code, refusal.values);
}

// The notes of an HFE conversion, each as its code, numbers and d88conv's
// words.
std::string HfeNotesJson(const std::vector<Refusal>& notes) {
  std::string json = "[";
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Refusal& n = notes[i];
    json +=
        std::string(i == 0 ? "" : ",") +
        CodedJson(n.code, n.values, ",\"text\":" + JsonString(HfeNoteText(n)));
  }
  return json + "]";
}

// A refusal as the page reads it: the status, the tool's reason in words
// and, where there is one, as a code.
const char* Refused(int status, const std::string& why,
                    const std::string& code = "") {
  return Done("{\"status\":" + std::to_string(status) +
              ",\"why\":" + JsonString(why) +
              (code.empty() ? "" : ",\"reason\":" + code) + "}");
}

// An output written through fill and committed, or the reason it was not.
bool WriteOut(const char* out, const std::function<bool(const ByteSink&)>& fill,
              std::string& reason) {
  OutputFile file;
  if (!file.Open(out, true, reason)) return false;
  bool wrote = true;
  bool filled = fill([&](const unsigned char* data, std::size_t size) {
    wrote = file.Write(data, size, reason);
    return wrote;
  });
  if (!filled) {
    file.Abandon();
    if (wrote) reason = "the image cannot be read";
    return false;
  }
  return file.Commit(reason);
}

// Opens the image at path as every tool opens it (shell/OpenImage.h): a
// D88 file, or any container of the table known by its content, read into
// D88 bytes in memory. source says which. A container its reader refuses
// is opened as D88 bytes, as before, so that the page says what the file
// is (d88info's "container") and offers nothing.
bool OpenAny(const char* path, D88File& reader,
             shell::ImageSource* source = nullptr) {
  shell::ImageSource ignored;
  shell::ImageSource& said = source != nullptr ? *source : ignored;
  shell::OpenResult opened = shell::OpenImage(path, reader, said);
  if (opened.code == shell::OpenCode::kOk) return true;
  if (opened.code == shell::OpenCode::kCannotOpen) return false;
  said = shell::ImageSource{};
  if (!reader.Open(path)) return false;
  said.fileLength = reader.FileLength();
  return true;
}

// A tool's JSON object with the status it exits with added at its end.
std::string WithStatus(std::string json, int status) {
  while (!json.empty() && json.back() != '}') json.pop_back();
  if (json.empty()) return "{\"status\":" + std::to_string(status) + "}";
  json.pop_back();
  return json + ",\"status\":" + std::to_string(status) + "}";
}

}  // namespace

extern "C" {

// Reads the image at path into a report, kept for d88_map: the report as
// d88info --json gives it, or "null" when the file cannot be opened.
EMSCRIPTEN_KEEPALIVE const char* d88_open(const char* path) {
  D88File reader;
  shell::ImageSource source;
  if (!OpenAny(path, reader, &source)) return Done("null");
  last = Inspect(reader, path, reader.FileLength());
  last.fileLength = source.fileLength;
  last.readFrom = source.container;
  if (!source.commentInName) last.commentLeft = source.comment;
  std::string json;
  JsonReport(last, [&json](const std::string& s) { json += s; });
  return Done(json);
}

// The map's rows of one disk of the last report; the page words its heading
// and legend.
EMSCRIPTEN_KEEPALIVE const char* d88_map(int disk) {
  for (const DiskReport& d : last.disks) {
    if (d.index == disk && d.headerRead) return Done(MapRows(d));
  }
  return Done("");
}

// Cuts the plan from the image at path into folder, as d88cut does, and
// says what became of each file: {"status": 0 | 2, "files": [{"name":
// "PROG", "result": "written" | "nothing read" | "write failed", "bytes":
// 24576, "reason": "..."}, ...]}, in the plan's order; status as d88cut's.
EMSCRIPTEN_KEEPALIVE const char* d88_cut(const char* path, const char* folder) {
  static D88File image;
  if (!OpenAny(path, image)) return Done("{\"status\":1,\"files\":[]}");
  image.SelectDisk(0);
  image.SetSectorRange(1, 16);
  if (chdir(folder) != 0) {
    image.Open(nullptr);
    return Done("{\"status\":2,\"files\":[]}");
  }
  PlanFile files[kPlanFileCount];
  int count = ListPlan(files);
  bool written = true;
  std::string json = "{\"files\":[";
  for (int i = 0; i < count; ++i) {
    const PlanFile& f = files[i];
    CutResult cut =
        CutFile(image, f.name, f.track, f.c, f.h, f.r, f.n, 0, f.length);
    written = written && cut != CutResult::kWriteFailed;
    const char* word = cut == CutResult::kWritten       ? "written"
                       : cut == CutResult::kNothingRead ? "nothing read"
                                                        : "write failed";
    json += std::string(i == 0 ? "" : ",") + "{\"name\":" + JsonString(f.name) +
            ",\"result\":\"" + word + "\",\"bytes\":" +
            std::to_string(cut == CutResult::kWritten ? f.length : 0) + "}";
  }
  image.Open(nullptr);
  std::fflush(stdout);
  return Done(json + "],\"status\":" + (written ? "0" : "2") + "}");
}

// Disk (0 = the first) of the image at path as a flat image at out, as
// d88conv raw makes it: {"status": 0, "geometry": "40x2x16x256", "notes":
// [...]} or {"status": 2, "why": "..."}.
EMSCRIPTEN_KEEPALIVE const char* d88_raw(const char* path, int disk,
                                         const char* out) {
  D88File reader;
  if (!OpenAny(path, reader)) {
    return Done("{\"status\":2,\"why\":\"the disk cannot be read\"}");
  }
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  DiskModel model = ReadDiskModel(reader, extents, disk, length);
  if (!model.headerRead) {
    return Done("{\"status\":2,\"why\":\"the disk cannot be read\"}");
  }
  RawPlan plan;
  std::string why;
  if (!PlanRaw(reader, model, 0xE5, plan, why)) {
    return Done("{\"status\":2,\"why\":" + JsonString(why) +
                ",\"reason\":" + RefusalJson(plan.refusal) + "}");
  }
  std::string reason;
  OutputFile file;
  bool written = file.Open(out, true, reason) &&
                 WriteRaw(reader, plan,
                          [&](const unsigned char* data, std::size_t size) {
                            return file.Write(data, size, reason);
                          }) &&
                 file.Commit(reason);
  if (!written) {
    return Refused(3, reason);
  }
  std::string json =
      "{\"status\":0,\"geometry\":" + JsonString(GeometryText(plan.geometry)) +
      ",\"notes\":[";
  for (std::size_t i = 0; i < plan.notes.size(); ++i) {
    json += (i == 0 ? "" : ",") + JsonString(NoteText(plan.notes[i]));
  }
  // The same as numbers, for the page to word in the user's language.
  json += "],\"sectors\":[";
  for (std::size_t i = 0; i < plan.notes.size(); ++i) {
    const SectorNote& n = plan.notes[i];
    json += std::string(i == 0 ? "" : ",") +
            "{\"track\":" + std::to_string(n.track) +
            ",\"c\":" + std::to_string(n.cylinder) +
            ",\"h\":" + std::to_string(n.head) +
            ",\"r\":" + std::to_string(n.sector) +
            ",\"missing\":" + (n.missing ? "true" : "false") +
            ",\"short\":" + std::to_string(n.shortBy) +
            ",\"fill\":" + std::to_string(n.fill) +
            ",\"deleted\":" + (n.deleted != 0 ? "true" : "false") +
            ",\"status\":" + std::to_string(n.status) +
            ",\"copies\":" + std::to_string(n.copies) +
            ",\"copiesDiffer\":" + (n.copiesDiffer ? "true" : "false") + "}";
  }
  return Done(json + "]}");
}

// The disks of the image at path, one file each, as d88conv split makes
// them: folder/stem-1.d88, ... Returns {"status": 0, "files": [...]} or
// {"status": 2, "why": "..."}.
EMSCRIPTEN_KEEPALIVE const char* d88_split(const char* path, const char* folder,
                                           const char* stem) {
  D88File reader;
  std::vector<DiskSpan> disks;
  std::int64_t trailing = 0;
  std::string why;
  if (!OpenAny(path, reader)) {
    return Done("{\"status\":2,\"why\":\"the file cannot be read\"}");
  }
  Refusal refusal;
  if (!ListDisks(reader, reader.FileLength(), disks, trailing, why, &refusal)) {
    return Done("{\"status\":2,\"why\":" + JsonString(why) +
                ",\"reason\":" + RefusalJson(refusal) + "}");
  }
  std::string json = "{\"status\":0,\"files\":[";
  for (std::size_t i = 0; i < disks.size(); ++i) {
    std::string name = std::string(stem) + "-" + std::to_string(i + 1) + ".d88";
    std::string reason;
    OutputFile file;
    bool written =
        file.Open((std::string(folder) + "/" + name).c_str(), true, reason) &&
        CopyBytes(reader, disks[i].offset, disks[i].size,
                  [&](const unsigned char* data, std::size_t size) {
                    return file.Write(data, size, reason);
                  }) &&
        file.Commit(reason);
    if (!written) {
      return Refused(3, reason);
    }
    json += (i == 0 ? "" : ",") + JsonString(name);
  }
  return Done(json + "]}");
}

// A repaired copy of the image at path at out, as d88conv fix makes it: of
// disk (or of every disk, with -1). {"status": 0, "disks": 1, "bytes":
// 348848, "mended": 2, "omitted": 0, "notes": [{"code": "countSet",
// "mended": true, "text": "disk 0 track 8: ...", "disk": 0, ...}, ...]},
// or {"status": 2 | 3, "why": "...", "reason": {...}}.
EMSCRIPTEN_KEEPALIVE const char* d88_fix(const char* path, int disk,
                                         const char* out) {
  D88File reader;
  if (!OpenAny(path, reader)) {
    return Refused(2, "the file cannot be read");
  }
  std::int64_t length = reader.FileLength();
  Refusal refusal;
  if (!CanFix(reader, length, disk, refusal)) {
    return Refused(2, "no disk to repair", RefusalJson(refusal));
  }
  FixReport report;
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return FixFile(reader, length, disk, sink, report);
          },
          reason)) {
    return Refused(3, reason);
  }
  std::string json = "{\"status\":0,\"disks\":" + std::to_string(report.disks) +
                     ",\"bytes\":" + std::to_string(report.bytes) +
                     ",\"mended\":" + std::to_string(report.mended) +
                     ",\"omitted\":" + std::to_string(report.omitted) +
                     ",\"notes\":[";
  for (std::size_t i = 0; i < report.notes.size(); ++i) {
    const FixNote& n = report.notes[i];
    json +=
        std::string(i == 0 ? "" : ",") +
        CodedJson(n.code, n.values,
                  std::string(",\"mended\":") + (n.mended ? "true" : "false") +
                      ",\"text\":" + JsonString(FixNoteText(n)));
  }
  return Done(json + "]}");
}

// The image at path at out with the header of disk edited, as d88conv set
// edits it: protect 1 on, 0 off, -1 as it is; name (UTF-8) when rename is
// not 0; media the media byte, or -1. {"status": 0} or {"status": 2 | 3,
// "why": "...", "reason": {"code": "notUtf8" | "notShiftJis" | "tooLong" |
// "noSuchDisk"}}.
EMSCRIPTEN_KEEPALIVE const char* d88_set(const char* path, int disk,
                                         int protect, int rename,
                                         const char* name, int media,
                                         const char* out) {
  HeaderEdit edit;
  edit.protect = protect;
  edit.media = media;
  edit.rename = rename != 0;
  if (edit.rename) {
    const char* why = DiskNameBytes(name, edit.name);
    if (*why != 0) {
      return Refused(2, "the name cannot be stored",
                     "{\"code\":" + JsonString(why) + "}");
    }
  }
  D88File reader;
  if (!OpenAny(path, reader)) {
    return Refused(2, "the file cannot be read");
  }
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  if (disk < 0 || disk >= static_cast<int>(extents.size()) ||
      !extents[static_cast<std::size_t>(disk)].headerRead) {
    return Refused(2, "no such disk", "{\"code\":\"noSuchDisk\"}");
  }
  std::int64_t at = extents[static_cast<std::size_t>(disk)].offset;
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return WriteEdited(reader, length, at, edit, sink);
          },
          reason)) {
    return Refused(3, reason);
  }
  return Done("{\"status\":0}");
}

// A blank disk of form (2D, 2DD, 2HD, 2HD144, 1D, 1DD) at out, as d88conv
// new makes it: {"status": 0, "bytes": 348848} or {"status": 1 | 2 | 3,
// "why": "...", "reason": {"code": ...}}.
EMSCRIPTEN_KEEPALIVE const char* d88_new(const char* form, const char* name,
                                         int unformatted, const char* out) {
  const BlankForm* f = FindBlankForm(form);
  if (f == nullptr) {
    return Refused(1, "no such form", "{\"code\":\"noSuchForm\"}");
  }
  std::string bytes;
  const char* why = DiskNameBytes(name, bytes);
  if (*why != 0) {
    return Refused(2, "the name cannot be stored",
                   "{\"code\":" + JsonString(why) + "}");
  }
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return WriteBlank(*f, bytes, unformatted != 0, sink);
          },
          reason)) {
    return Refused(3, reason);
  }
  return Done("{\"status\":0,\"bytes\":" +
              std::to_string(BlankSize(*f, unformatted != 0)) + "}");
}

// Disk (0 = the first) of the image at path as an HFE file at out, as
// d88conv hfe makes it with the rate and speed its media gives:
// {"status": 0, "cylinders": 40, "sides": 2, "kbps": 250, "rpm": 300,
// "notes": [{"code": "oddSize", "text": "...", "track": 5, ...}]}, or
// {"status": 2 | 3, "why": "...", "reason": {...}}.
EMSCRIPTEN_KEEPALIVE const char* d88_hfe(const char* path, int disk,
                                         const char* out) {
  D88File reader;
  if (!OpenAny(path, reader)) return Refused(2, "the file cannot be read");
  std::int64_t length = reader.FileLength();
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), disk, length);
  if (!model.headerRead) return Refused(2, "the disk cannot be read");
  HfePlan plan;
  std::string why;
  if (!PlanHfe(model, HfeOptions{}, plan, why)) {
    return Refused(2, why, RefusalJson(plan.refusal));
  }
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return WriteHfe(reader, model, plan, sink);
          },
          reason)) {
    return Refused(3, reason);
  }
  const track::HfeHeader& h = plan.header;
  std::string json =
      "{\"status\":0,\"cylinders\":" + std::to_string(h.cylinders) +
      ",\"sides\":" + std::to_string(h.sides) +
      ",\"kbps\":" + std::to_string(h.kbps) +
      ",\"rpm\":" + std::to_string(h.rpm) +
      ",\"notes\":" + HfeNotesJson(plan.notes);
  return Done(json + "}");
}

// Disk (0 = the first) of the image at path through the writer of the
// container named (fdi, dim, imd, nfd) at out, as d88conv fdi|dim|imd|nfd
// writes it: {"status": 0, "bytes": 1261824, "losses": [{"code":
// "deleted", "track": 3, "sectors": 1}, ...]}, or {"status": 2, "why":
// "...", "reason": {"code": "geometry" | "changed" | ..., "track": 0,
// "value": 16}} with nothing written.
EMSCRIPTEN_KEEPALIVE const char* d88_container(const char* path, int disk,
                                               const char* name,
                                               const char* out) {
  const formats::Format* format = formats::Find(name);
  if (format == nullptr || format->write == nullptr) {
    return Refused(1, "no such writer", "{\"code\":\"noWriter\"}");
  }
  D88File reader;
  if (!OpenAny(path, reader)) return Refused(2, "the file cannot be read");
  std::int64_t length = reader.FileLength();
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), disk, length);
  if (!model.headerRead) return Refused(2, "the disk cannot be read");
  formats::WriteResult written =
      format->write(DiskFromModel(reader, model), formats::WriteOptions{});
  if (written.status.code != formats::Code::kOk) {
    static const std::pair<formats::Code, const char*> kCodes[] = {
        {formats::Code::kGeometry, "geometry"},
        {formats::Code::kChanged, "changed"},
    };
    const char* code = "unwritable";
    for (const auto& [known, word] : kCodes) {
      if (known == written.status.code) code = word;
    }
    return Refused(2, shell::FormatStatusText(written.status),
                   CodedJson(code, {{"track", written.status.track},
                                    {"value", written.status.value}}));
  }
  static const std::pair<formats::Loss, const char*> kLosses[] = {
      {formats::Loss::kSectorIds, "sectorIds"},
      {formats::Loss::kOrder, "order"},
      {formats::Loss::kDensity, "density"},
      {formats::Loss::kRate, "rate"},
      {formats::Loss::kDeleted, "deleted"},
      {formats::Loss::kStatus, "status"},
      {formats::Loss::kMixedSizes, "mixedSizes"},
      {formats::Loss::kOddLength, "oddLength"},
      {formats::Loss::kFilled, "filled"},
      {formats::Loss::kComment, "comment"},
      {formats::Loss::kWriteProtect, "writeProtect"},
      {formats::Loss::kTracks, "tracks"},
  };
  std::string losses = "[";
  for (const formats::LossNote& note : written.losses) {
    const char* code = "other";
    for (const auto& [loss, word] : kLosses) {
      if (loss == note.what) code = word;
    }
    losses += std::string(losses.size() == 1 ? "" : ",") +
              CodedJson(code, {{"track", note.firstTrack},
                               {"sectors", note.sectors}});
  }
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return sink(written.bytes.data(), written.bytes.size());
          },
          reason)) {
    return Refused(3, reason);
  }
  return Done(
      "{\"status\":0,\"bytes\":" + std::to_string(written.bytes.size()) +
      ",\"losses\":" + losses + "]}");
}

// Every file of the file system of disk (0 = the first) of the image at
// path into folder, as d88fs get --all writes them (DiskFiles.h).
EMSCRIPTEN_KEEPALIVE const char* d88_files(const char* path, int disk,
                                           const char* folder) {
  return Done(DiskFilesJson(path, disk, folder));
}

// The HFE file at path read back into a D88 disk at out, as every tool
// reads one (shell/OpenImage.h, the table's HFE reader): {"status": 0,
// "cylinders": 40, "sides": 2, "bytes": 348848, "notes": [{"code":
// "strayData", "text": "...", "cylinder": 3, ...}]}, or {"status": 2 | 3,
// "why": "...", "reason": {"code": "notHfe" | "hfe3" | "noTrack"}}.
EMSCRIPTEN_KEEPALIVE const char* d88_from_hfe(const char* path,
                                              const char* out) {
  D88File reader;
  shell::ImageSource source;
  shell::OpenResult opened = shell::OpenImage(path, reader, source);
  if (opened.code == shell::OpenCode::kCannotOpen) {
    return Refused(2, "the file cannot be read");
  }
  if (opened.code != shell::OpenCode::kOk || source.container != "hfe") {
    Refusal refusal;
    refusal.code =
        opened.code == shell::OpenCode::kHfe && !opened.hfeCode.empty()
            ? opened.hfeCode.c_str()
            : "notHfe";
    return Refused(2, "not an HFE file that can be read", RefusalJson(refusal));
  }
  // The D88 bytes the open made of it, as they are.
  std::int64_t bytes = reader.FileLength();
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            std::vector<unsigned char> piece(64 * 1024);
            for (std::int64_t at = 0; at < bytes;) {
              int n = static_cast<int>(std::min<std::int64_t>(
                  bytes - at, static_cast<std::int64_t>(piece.size())));
              if (reader.ReadBytes(at, piece.data(), n) != n ||
                  !sink(piece.data(), static_cast<std::size_t>(n))) {
                return false;
              }
              at += n;
            }
            return true;
          },
          reason)) {
    return Refused(3, reason);
  }
  std::string json =
      "{\"status\":0,\"cylinders\":" + std::to_string(source.cylinders) +
      ",\"sides\":" + std::to_string(source.heads) +
      ",\"bytes\":" + std::to_string(bytes) +
      ",\"notes\":" + HfeNotesJson(source.notes);
  return Done(json + "}");
}

// The file named on disk (0 = the first) of the image at path, as d88fs
// cat --json shows it, in mode: "auto" (as its file system and type say),
// "text", "hex", or a dialect's name ("n88", "hubasic", ...) as --basic
// takes it. The tool's JSON with "dump" (the hex lines, in mode "hex") and
// "status" (as d88fs cat exits) added; or {"status": 1 | 2, "why": "...",
// "reason": {"code": "noMode" | "noImage" | "noDisk" | "noFileSystem" |
// "noFile"}}.
EMSCRIPTEN_KEEPALIVE const char* d88_cat(const char* path, int disk,
                                         const char* name, const char* mode) {
  std::string m = mode;
  fs::CatMode catMode = m == "auto"   ? fs::CatMode::kAuto
                        : m == "text" ? fs::CatMode::kText
                        : m == "hex"  ? fs::CatMode::kHex
                                      : fs::CatMode::kBasic;
  basic::Dialect dialect = basic::Dialect::kN88;
  if (catMode == fs::CatMode::kBasic && !basic::DialectByName(m, dialect)) {
    return Refused(1, "no such mode", "{\"code\":\"noMode\"}");
  }
  D88File reader;
  if (!OpenAny(path, reader)) {
    return Refused(2, "the file cannot be read", "{\"code\":\"noImage\"}");
  }
  std::int64_t length = reader.FileLength();
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), disk, length);
  if (!model.headerRead) {
    return Refused(2, "the disk cannot be read", "{\"code\":\"noDisk\"}");
  }
  fs::Sectors sectors(reader, model);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> found = fs::Open(sectors, "", why, problems);
  if (!found) {
    return Refused(2, why, "{\"code\":\"noFileSystem\"}");
  }
  bool singleSided = sectors.geometry().layout == SideLayout::kSingleSided;
  fs::CatResult r = fs::Cat(*found, singleSided, name, catMode, dialect);
  if (!r.found) {
    return Refused(2, "no such file", "{\"code\":\"noFile\"}");
  }
  return Done(WithStatus(fs::CatJson(path, disk, found->Name(), r, true),
                         fs::CatStatus(r)));
}

// Every sector with the ID C H R on disk (0 = the first) of the image at
// path, as d88info --sector --json shows them (its ID, marks, status, what
// the file system uses it for, its bytes), each with "dump", its hex lines
// as d88info prints them, and "status" as d88info exits; or {"status": 2,
// "why": "..."} where the disk is not there.
EMSCRIPTEN_KEEPALIVE const char* d88_sector(const char* path, int disk, int c,
                                            int h, int r) {
  D88File reader;
  if (!OpenAny(path, reader)) return Refused(2, "the file cannot be read");
  SectorQuery q;
  q.disk = disk;
  q.c = c;
  q.h = h;
  q.r = r;
  q.json = true;
  q.dump = true;
  std::string json, why;
  int status = ShowSector(
      reader, path, q, [&json](const std::string& s) { json += s; },
      [&why](const std::string& s) { why += s; });
  if (json.empty()) {
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return Refused(status, why);
  }
  return Done(WithStatus(json, status));
}

}  // extern "C"
