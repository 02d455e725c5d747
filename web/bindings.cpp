// The tools' library for the web page, compiled to WebAssembly. The page
// writes the dropped image into the module's in-memory file system and
// calls these; each returns JSON or text that stays valid until the next
// call. The same code as the console tools: the reader, d88info's report,
// d88cut's plan and CutFile, d88conv's conversions.
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "fs/Change.h"
#include "fs/FileSystem.h"
#include "fs/Writers.h"
#include "image/D88Disk.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Layout.h"
#include "image/ModelDisk.h"
#include "image/Signature.h"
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

// A write time from the page's clock: "Y M D h m s" in local time.
fs::WriteTime TimeOf(const std::string& text) {
  fs::WriteTime t;
  int v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  std::size_t at = 0;
  for (int& field : v) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    int n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
           n < 100000) {
      n = n * 10 + (text[at++] - '0');
    }
    field = n;
  }
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

// The lines of text, split at "\n"; no line for a last empty one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

const char* WriteCodeName(fs::WriteCode code) {
  switch (code) {
    case fs::WriteCode::kOk:
      return "ok";
    case fs::WriteCode::kNoVolume:
      return "noVolume";
    case fs::WriteCode::kSector:
      return "sector";
    case fs::WriteCode::kTablesDiffer:
      return "tablesDiffer";
    case fs::WriteCode::kBrokenChain:
      return "brokenChain";
    case fs::WriteCode::kBadName:
      return "badName";
    case fs::WriteCode::kNameTooLong:
      return "nameTooLong";
    case fs::WriteCode::kExists:
      return "exists";
    case fs::WriteCode::kNotFound:
      return "notFound";
    case fs::WriteCode::kNotFolder:
      return "notFolder";
    case fs::WriteCode::kIsFolder:
      return "isFolder";
    case fs::WriteCode::kNoRoom:
      return "noRoom";
    case fs::WriteCode::kDirectoryFull:
      return "directoryFull";
    case fs::WriteCode::kProtected:
      return "protected";
    case fs::WriteCode::kNoFolders:
      return "noFolders";
    case fs::WriteCode::kBadType:
      return "badType";
    case fs::WriteCode::kNoAddress:
      return "noAddress";
    case fs::WriteCode::kTooBig:
      return "tooBig";
  }
  return "other";
}

// The exit status d88fs gives a writer's refusal.
int WriteCodeStatus(fs::WriteCode code, fs::ChangeVerb verb) {
  switch (code) {
    case fs::WriteCode::kOk:
      return 0;
    case fs::WriteCode::kNoVolume:
    case fs::WriteCode::kSector:
    case fs::WriteCode::kTablesDiffer:
    case fs::WriteCode::kBrokenChain:
      return 2;
    case fs::WriteCode::kNotFound:
      return verb == fs::ChangeVerb::kRemove ? 2 : 3;
    case fs::WriteCode::kNoFolders:
    case fs::WriteCode::kBadType:
    case fs::WriteCode::kNoAddress:
      return 1;
    default:
      return 3;
  }
}

std::string ProblemsJsonOf(const std::vector<fs::Problem>& problems) {
  std::string json = "[";
  for (const fs::Problem& p : problems) {
    json += std::string(json.size() == 1 ? "" : ",") +
            CodedJson(p.code, p.values, ",\"path\":" + JsonString(p.path));
  }
  return json + "]";
}

// A change of the image at path (fs/Change.h) written to out in the image's
// own container: {"status": 0, "bytes": 348848, "container": "d88",
// "fileSystem": "hubasic", "unsound": [...]}, or {"status": 1 | 2 | 3,
// "why": "...", "reason": {"code": "noRoom", "value": 1024, "limit": 4096,
// "path": "...", "part": "whole" | "base" | "extension", "item": 0,
// "fileSystem": "...", "container": "...", "unsound": [...]}}, with the
// status d88fs gives and nothing written.
const char* Changed(const char* path, fs::ChangeRequest& request,
                    const char* out) {
  D88File reader;
  shell::ImageSource source;
  shell::OpenResult opened = shell::OpenImage(path, reader, source);
  reader.Open(nullptr);
  if (opened.code != shell::OpenCode::kOk) {
    return Refused(2, "the file cannot be read", "{\"code\":\"noImage\"}");
  }
  std::vector<unsigned char> bytes;
  if (!ReadFileBytes(path, bytes)) {
    return Refused(2, "the file cannot be read", "{\"code\":\"noImage\"}");
  }
  fs::ChangeResult r =
      fs::ChangeImage(bytes, source.container, source.converted, request);
  std::string facts = ",\"fileSystem\":" + JsonString(r.fsName) +
                      ",\"container\":" + JsonString(r.container) +
                      ",\"unsound\":" + ProblemsJsonOf(r.unsound);
  if (r.code != fs::ChangeCode::kOk) {
    static const std::pair<fs::ChangeCode, const char*> kCodes[] = {
        {fs::ChangeCode::kNoDisk, "noDisk"},
        {fs::ChangeCode::kNoHeader, "noDisk"},
        {fs::ChangeCode::kNoFileSystem, "noFileSystem"},
        {fs::ChangeCode::kNoContainerWriter, "noContainerWriter"},
        {fs::ChangeCode::kNotWritten, "notWritten"},
        {fs::ChangeCode::kUnsound, "unsound"},
        {fs::ChangeCode::kNotTaken, "notTaken"},
        {fs::ChangeCode::kNoLongerReads, "noLongerReads"},
        {fs::ChangeCode::kUnreadable, "unreadable"},
        {fs::ChangeCode::kLayoutChanged, "layoutChanged"},
        {fs::ChangeCode::kWriteBack, "writeBack"},
    };
    const char* code = "other";
    int status = 2;
    const fs::WriteResult& w = r.refusal;
    if (r.code == fs::ChangeCode::kRefused) {
      code = WriteCodeName(w.code);
      status = WriteCodeStatus(w.code, request.verb);
    } else {
      for (const auto& [known, word] : kCodes) {
        if (known == r.code) code = word;
      }
      status = r.code == fs::ChangeCode::kNoContainerWriter ||
                       r.code == fs::ChangeCode::kNotWritten ||
                       r.code == fs::ChangeCode::kLayoutChanged ||
                       r.code == fs::ChangeCode::kWriteBack
                   ? 3
                   : 2;
    }
    std::string name = r.item < request.items.size()
                           ? request.items[r.item].name
                           : std::string();
    const char* part = w.part == fs::NamePart::kBase        ? "base"
                       : w.part == fs::NamePart::kExtension ? "extension"
                                                            : "whole";
    return Refused(
        status, code,
        CodedJson(
            code,
            {{"value", r.code == fs::ChangeCode::kRefused ? w.value : r.value},
             {"limit", w.limit},
             {"item", static_cast<long long>(r.item)}},
            ",\"path\":" + JsonString(w.path.empty() ? name : w.path) +
                ",\"name\":" + JsonString(name) + ",\"part\":\"" + part + "\"" +
                facts));
  }
  std::string reason;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return sink(r.bytes.data(), r.bytes.size());
          },
          reason)) {
    return Refused(3, reason);
  }
  return Done("{\"status\":0,\"bytes\":" + std::to_string(r.bytes.size()) +
              facts + "}");
}

// A file's length and its first bytes, as d88conv d88 looks at them.
struct Head {
  std::int64_t size = -1;
  unsigned char bytes[kSignatureBytes] = {};
  int got = 0;
};

bool ReadHead(const char* path, Head& head) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  if (std::fseek(file, 0, SEEK_END) == 0) head.size = std::ftell(file);
  std::rewind(file);
  head.got =
      static_cast<int>(std::fread(head.bytes, 1, sizeof head.bytes, file));
  std::fclose(file);
  return head.size >= 0;
}

// Whether d88conv d88 reads the file as a flat image by its size alone: no
// signature of another container, and one of the standard sizes. A file
// whose first bytes are a D88 disk header (a media byte D88 has, a size
// field that holds a header and no more than the file) stays D88, as every
// tool's open keeps it.
bool ReadAsFlat(const Head& head, RawGeometry& geometry) {
  if (RecogniseHead(head.bytes, head.got, head.size) != Container::kNone ||
      !GuessGeometry(head.size, geometry, head.bytes,
                     static_cast<std::size_t>(head.got))) {
    return false;
  }
  if (head.got < static_cast<int>(d88::kDiskHeaderSize)) return true;
  int media = head.bytes[d88::kMediaField];
  std::uint32_t diskSize = d88::GetU32(head.bytes + d88::kDiskSizeField);
  bool d88Media = media == 0x00 || media == 0x10 || media == 0x20 ||
                  media == 0x30 || media == 0x40;
  return !(d88Media && diskSize >= std::uint32_t{d88::kDiskHeaderSize} &&
           diskSize <= head.size);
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
// d88conv raw --fill fill makes it: {"status": 0, "geometry":
// "40x2x16x256", "notes": [...]} or {"status": 2, "why": "...", "reason":
// {...}}.
EMSCRIPTEN_KEEPALIVE const char* d88_raw(const char* path, int disk, int fill,
                                         const char* out) {
  if (fill < 0 || fill > 255) {
    return Refused(1, "a byte is 0 to 255", "{\"code\":\"badFill\"}");
  }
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
  if (!PlanRaw(reader, model, static_cast<unsigned char>(fill), plan, why)) {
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

// The images at paths (one a line) joined into one D88 file at out, as
// d88conv join joins them: every disk of each in turn, whole. An image of
// another container is joined as the D88 disks the page opened it into.
// {"status": 0, "disks": 2, "bytes": 696656, "trailing": [0, 12]}, or
// {"status": 2 | 3, "why": "...", "input": 1, "reason": {"code":
// "noDisk" | "headerUnread" | "notWhole" | "tooManyDisks" | "stretched",
// ...}} with nothing written.
EMSCRIPTEN_KEEPALIVE const char* d88_join(const char* paths, const char* out) {
  std::vector<std::string> ins;
  std::string all = paths;
  for (std::size_t at = 0; at <= all.size();) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) ins.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::unique_ptr<D88File>> readers;
  std::vector<D88File*> from;
  std::vector<std::vector<DiskSpan>> spans;
  std::string trailing = "[";
  int total = 0;
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < ins.size(); ++i) {
    std::string input = ",\"input\":" + std::to_string(i);
    readers.push_back(std::make_unique<D88File>());
    D88File& reader = *readers.back();
    from.push_back(&reader);
    if (!OpenAny(ins[i].c_str(), reader)) {
      return Done("{\"status\":2,\"why\":\"the file cannot be read\"" + input +
                  "}");
    }
    std::vector<DiskSpan> disks;
    std::int64_t left = 0;
    std::string why;
    Refusal refusal;
    if (!ListDisks(reader, reader.FileLength(), disks, left, why, &refusal) ||
        !JoinableDisks(disks, total, refusal)) {
      if (why.empty()) why = "it cannot be joined";
      return Done("{\"status\":2,\"why\":" + JsonString(why) + input +
                  ",\"reason\":" + RefusalJson(refusal) + "}");
    }
    for (const DiskSpan& d : disks) bytes += d.size;
    total += static_cast<int>(disks.size());
    trailing += (i == 0 ? "" : ",") + std::to_string(left);
    spans.push_back(std::move(disks));
  }
  std::string reason;
  std::size_t failed = 0;
  if (!WriteOut(
          out,
          [&](const ByteSink& sink) {
            return CopyJoined(from, spans, sink, failed);
          },
          reason)) {
    return Done("{\"status\":3,\"why\":" + JsonString(reason) +
                ",\"input\":" + std::to_string(failed) + "}");
  }
  return Done("{\"status\":0,\"disks\":" + std::to_string(total) +
              ",\"bytes\":" + std::to_string(bytes) +
              ",\"trailing\":" + trailing + "]}");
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
// new makes it; with a file system (fsName "n88", "hubasic", "fbasic",
// "fat12"; "" for none) formatted as d88conv new --fs makes it, its volume
// dated time ("Y M D h m s") and labelled name: {"status": 0, "bytes":
// 348848} or {"status": 1 | 2 | 3, "why": "...", "reason": {"code":
// "noSuchForm" | "notUtf8" | "tooLong" | "nameTooLong" | "badLabel" | ...,
// "value": 12, "limit": 11}}.
EMSCRIPTEN_KEEPALIVE const char* d88_new(const char* form, const char* name,
                                         int unformatted, const char* fsName,
                                         const char* time, const char* out) {
  std::string bytes;
  if (*fsName != 0) {
    const fs::Writer* w = fs::FindWriter(fsName);
    const fs::WriterForm* f =
        w == nullptr ? nullptr : fs::FindWriterForm(*w, form);
    if (f == nullptr || unformatted != 0) {
      return Refused(1, "no such form", "{\"code\":\"noSuchForm\"}");
    }
    const char* why = DiskNameBytes(name, bytes);
    if (*why != 0) {
      return Refused(2, "the name cannot be stored",
                     "{\"code\":" + JsonString(why) + "}");
    }
    fs::FormatOptions options;
    options.label = name;
    options.time = TimeOf(time);
    disk::Disk disk;
    fs::WriteResult r = w->format(f->name, options, disk);
    if (r.code == fs::WriteCode::kNameTooLong) {
      return Refused(
          3, "the label is too long",
          CodedJson("nameTooLong", {{"value", r.value}, {"limit", r.limit}}));
    }
    if (r.code != fs::WriteCode::kOk) {
      return Refused(3, "the name cannot be a label",
                     "{\"code\":\"badLabel\"}");
    }
    disk.comment = bytes;
    std::vector<unsigned char> image;
    d88::AppendD88(disk, image);
    std::string reason;
    if (!WriteOut(
            out,
            [&](const ByteSink& sink) {
              return sink(image.data(), image.size());
            },
            reason)) {
      return Refused(3, reason);
    }
    return Done("{\"status\":0,\"bytes\":" + std::to_string(image.size()) +
                "}");
  }
  const BlankForm* f = FindBlankForm(form);
  if (f == nullptr) {
    return Refused(1, "no such form", "{\"code\":\"noSuchForm\"}");
  }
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
// d88conv hfe makes it with --rate kbps and --rpm rpm (0: as the media
// gives them) and --double-step: {"status": 0, "cylinders": 40, "sides":
// 2, "kbps": 250, "rpm": 300, "doubleStep": false, "notes": [{"code":
// "oddSize", "text": "...", "track": 5, ...}]}, or {"status": 2 | 3, "why":
// "...", "reason": {...}}. A track no revolution holds says, in "fits",
// the rates and speeds d88conv takes at which every track would fit.
EMSCRIPTEN_KEEPALIVE const char* d88_hfe(const char* path, int disk, int kbps,
                                         int rpm, int doubleStep,
                                         const char* out) {
  if ((kbps != 0 && kbps != 250 && kbps != 300 && kbps != 500) ||
      (rpm != 0 && rpm != 300 && rpm != 360)) {
    return Refused(1, "no such rate or speed", "{\"code\":\"badOption\"}");
  }
  D88File reader;
  if (!OpenAny(path, reader)) return Refused(2, "the file cannot be read");
  std::int64_t length = reader.FileLength();
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), disk, length);
  if (!model.headerRead) return Refused(2, "the disk cannot be read");
  HfeOptions options;
  options.kbps = kbps;
  options.rpm = rpm;
  options.doubleStep = doubleStep != 0;
  HfePlan plan;
  std::string why;
  if (!PlanHfe(model, options, plan, why)) {
    std::string fits;
    if (std::strcmp(plan.refusal.code, "doesNotFit") == 0) {
      // The choices d88conv hfe offers, each value given before the
      // media's (0): a revolution holds more bytes at a higher rate or a
      // slower spin.
      for (int r : {250, 300, 500, 0}) {
        for (int s : {300, 360, 0}) {
          if ((r == kbps && s == rpm) || (r == 0 && s == 0)) continue;
          HfeOptions other = options;
          other.kbps = r;
          other.rpm = s;
          HfePlan tried;
          std::string ignored;
          if (!PlanHfe(model, other, tried, ignored)) continue;
          fits += std::string(fits.empty() ? "" : ",") +
                  "{\"kbps\":" + std::to_string(r) +
                  ",\"rpm\":" + std::to_string(s) + "}";
        }
      }
    }
    return Done("{\"status\":2,\"why\":" + JsonString(why) + ",\"reason\":" +
                RefusalJson(plan.refusal) + ",\"fits\":[" + fits + "]}");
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
      ",\"doubleStep\":" + (h.doubleStep ? "true" : "false") +
      ",\"notes\":" + HfeNotesJson(plan.notes);
  return Done(json + "}");
}

// Disk (0 = the first) of the image at path through the writer of the
// container named (fdi, dim, imd, nfd) at out, as d88conv fdi|dim|imd|nfd
// writes it: {"status": 0, "bytes": 1261824, "losses": [{"code":
// "deleted", "track": 3, "sectors": 1}, ...]}, or {"status": 2, "why":
// "...", "reason": {"code": "geometry" | "changed" | ..., "track": 0,
// "value": 16}} with nothing written. force: --force, which writes a disk
// that would not read back the same ("changed") all the same.
EMSCRIPTEN_KEEPALIVE const char* d88_container(const char* path, int disk,
                                               const char* name, int force,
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
  formats::WriteOptions options;
  options.force = force != 0;
  formats::WriteResult written =
      format->write(DiskFromModel(reader, model), options);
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

// One file of that file system, at index of its listing, into folder as
// d88fs get writes it alone (DiskFiles.h).
EMSCRIPTEN_KEEPALIVE const char* d88_file(const char* path, int disk, int index,
                                          const char* folder) {
  return Done(DiskFileJson(path, disk, index, folder));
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

// Puts files onto disk (0 = the first) of the image at path, as d88fs put
// does, and writes the changed image to out in its own container. files:
// a line a file, "DATA\tNAME\tY M D h m s": the file's bytes at the path
// DATA, put as NAME (a folder's path DIR/NAME), dated as given. type,
// load and exec as --type ("" for the default), --load and --exec (-1 for
// none); force as --force. The JSON of Changed.
EMSCRIPTEN_KEEPALIVE const char* d88_put(const char* path, int disk,
                                         const char* files, const char* type,
                                         int load, int exec, int force,
                                         const char* out) {
  fs::ChangeRequest request;
  request.verb = fs::ChangeVerb::kPut;
  request.disk = disk;
  request.force = force != 0;
  request.type = type;
  request.haveType = !request.type.empty();
  request.load = load;
  request.exec = exec;
  for (const std::string& line : Lines(files)) {
    std::size_t tab = line.find('\t');
    std::size_t tab2 =
        tab == std::string::npos ? tab : line.find('\t', tab + 1);
    fs::ChangeItem item;
    std::string data = line.substr(0, tab);
    item.name =
        tab == std::string::npos ? "" : line.substr(tab + 1, tab2 - tab - 1);
    if (tab2 != std::string::npos) item.time = TimeOf(line.substr(tab2 + 1));
    item.readable = ReadFileBytes(data.c_str(), item.data);
    request.items.push_back(std::move(item));
  }
  if (request.items.empty())
    return Refused(1, "no file", "{\"code\":\"noFile\"}");
  return Changed(path, request, out);
}

// Removes the files (and empty folders) named, a line each, from disk of
// the image at path, as d88fs rm does; the JSON of Changed.
EMSCRIPTEN_KEEPALIVE const char* d88_rm(const char* path, int disk,
                                        const char* names, int force,
                                        const char* out) {
  fs::ChangeRequest request;
  request.verb = fs::ChangeVerb::kRemove;
  request.disk = disk;
  request.force = force != 0;
  for (const std::string& name : Lines(names)) {
    fs::ChangeItem item;
    item.name = name;
    request.items.push_back(std::move(item));
  }
  if (request.items.empty())
    return Refused(1, "no file", "{\"code\":\"noFile\"}");
  return Changed(path, request, out);
}

// Makes the folder name (its parent must exist) on disk of the image at
// path, dated time ("Y M D h m s"), as d88fs mkdir does; the JSON of
// Changed.
EMSCRIPTEN_KEEPALIVE const char* d88_mkdir(const char* path, int disk,
                                           const char* name, const char* time,
                                           int force, const char* out) {
  fs::ChangeRequest request;
  request.verb = fs::ChangeVerb::kMakeFolder;
  request.disk = disk;
  request.force = force != 0;
  request.time = TimeOf(time);
  fs::ChangeItem item;
  item.name = name;
  request.items.push_back(std::move(item));
  return Changed(path, request, out);
}

// The file systems the page formats and puts into, with their forms and
// what their put takes: [{"name": "n88", "title": "N88-BASIC", "types":
// "...", "addresses": false, "folders": false, "forms": [{"name": "2D",
// "what": "320 KB"}, ...]}, ...].
EMSCRIPTEN_KEEPALIVE const char* d88_writers() {
  std::string json = "[";
  for (const fs::Writer& w : fs::Writers()) {
    json += std::string(json.size() == 1 ? "" : ",") +
            "{\"name\":" + JsonString(w.name) +
            ",\"title\":" + JsonString(w.title) +
            ",\"types\":" + JsonString(w.types) +
            ",\"addresses\":" + (w.addresses ? "true" : "false") +
            ",\"folders\":" + (w.folders ? "true" : "false") + ",\"forms\":[";
    for (std::size_t i = 0; i < w.forms.size(); ++i) {
      json += std::string(i == 0 ? "" : ",") +
              "{\"name\":" + JsonString(w.forms[i].name) +
              ",\"what\":" + JsonString(w.forms[i].what) + "}";
    }
    json += "]}";
  }
  return Done(json + "]");
}

// What the page opens a file by, beside the shared open: {"flat":
// "40x2x16x256"} where d88conv d88 reads it as a flat image of that
// geometry by its size, else {"flat": ""}.
EMSCRIPTEN_KEEPALIVE const char* d88_flat(const char* path) {
  Head head;
  RawGeometry g;
  bool flat = ReadHead(path, head) && ReadAsFlat(head, g);
  return Done(std::string("{\"flat\":") +
              JsonString(flat ? GeometryText(g) : "") + "}");
}

// The file at path as a D88 file at out, as d88conv d88 writes it with
// --geometry geometry, --media media (either "" when not given) and, when
// rename is not 0, --name name: a flat image by the geometry or its size,
// an HFE file read back, or any other container of the table, each disk
// named and of that media. {"status": 0, "from": "flat" | "hfe" | "fdi" |
// ..., "geometry": "40x2x16x256" (flat), "disks": 1, "bytes": 348848}, or
// {"status": 1 | 2 | 3, "why": "...", "reason": {"code": "badGeometry" |
// "badMedia" | "notUtf8" | "notShiftJis" | "tooLong" | "hfeOptions" |
// "hfe3" | "noTrack" | "notHfe" | "unreadable" | "noStandardSize" |
// "sizeDisagrees" | "tooLarge", ...}}.
EMSCRIPTEN_KEEPALIVE const char* d88_to_d88(const char* path,
                                            const char* geometry,
                                            const char* media, const char* name,
                                            int rename, const char* out) {
  bool haveGeometry = *geometry != 0;
  RawGeometry g;
  if (haveGeometry && !ParseGeometry(geometry, g)) {
    return Refused(1, "not a geometry such as 40x2x16x256",
                   "{\"code\":\"badGeometry\"}");
  }
  int byte = *media == 0 ? -1 : ParseMedia(media);
  if (*media != 0 && byte < 0) {
    return Refused(1, "not a media type", "{\"code\":\"badMedia\"}");
  }
  std::string label;
  if (rename != 0) {
    const char* why = DiskNameBytes(name, label);
    if (*why != 0) {
      return Refused(2, "the name cannot be stored",
                     "{\"code\":" + JsonString(why) + "}");
    }
  }
  Head head;
  if (!ReadHead(path, head)) return Refused(2, "the file cannot be read");
  std::string reason;
  Container said = RecogniseHead(head.bytes, head.got, head.size);
  if (said == Container::kHfe) {
    if (haveGeometry || byte >= 0) {
      return Refused(1,
                     "an HFE file; --geometry and --media are for flat images",
                     "{\"code\":\"hfeOptions\"}");
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return Refused(2, "the file cannot be read");
    HfeDisk disk;
    Refusal refusal;
    bool readable = ReadHfe(ReadFrom(file), head.size, disk, refusal);
    std::fclose(file);
    if (!readable) {
      return Refused(2, "not an HFE file that can be read",
                     RefusalJson(refusal));
    }
    std::int64_t bytes = 0;
    if (!WriteOut(
            out,
            [&](const ByteSink& sink) {
              return HfeToD88(disk, label, sink, bytes);
            },
            reason)) {
      return Refused(3, reason);
    }
    return Done("{\"status\":0,\"from\":\"hfe\",\"disks\":1,\"bytes\":" +
                std::to_string(bytes) + "}");
  }
  bool signature = said != Container::kNone;
  RawGeometry known;
  if (!haveGeometry &&
      (signature || !GuessGeometry(head.size, known, head.bytes,
                                   static_cast<std::size_t>(head.got)))) {
    // Another container of the table, known by its content.
    if (head.size > shell::kMostContainerBytes) {
      return Refused(2, "larger than any container", "{\"code\":\"tooLarge\"}");
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(head.size));
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return Refused(2, "the file cannot be read");
    bool whole = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(),
                                             file) == bytes.size();
    std::fclose(file);
    if (!whole) return Refused(2, "the file cannot be read");
    const formats::Format* format =
        formats::Recognise(bytes.data(), bytes.size());
    if (format != nullptr && std::strcmp(format->name, "d88") != 0) {
      formats::ReadResult read = format->read(bytes.data(), bytes.size());
      if (read.status.code != formats::Code::kOk || read.disks.empty()) {
        return Refused(2, shell::FormatStatusText(read.status),
                       "{\"code\":\"unreadable\"}");
      }
      std::vector<unsigned char> d88;
      for (disk::Disk& d : read.disks) {
        if (rename != 0) d.comment = label;
        if (byte >= 0) d.d88.media = static_cast<std::uint8_t>(byte);
        d88::AppendD88(d, d88);
      }
      if (!WriteOut(
              out,
              [&](const ByteSink& sink) {
                return sink(d88.data(), d88.size());
              },
              reason)) {
        return Refused(3, reason);
      }
      return Done("{\"status\":0,\"from\":" + JsonString(format->name) +
                  ",\"disks\":" + std::to_string(read.disks.size()) +
                  ",\"bytes\":" + std::to_string(d88.size()) + "}");
    }
  }
  if (!haveGeometry && !GuessGeometry(head.size, g)) {
    return Refused(2, "no standard disk size; give --geometry",
                   CodedJson("noStandardSize", {{"size", head.size}}));
  }
  std::int64_t d88Size = 0;
  std::string why;
  if (!D88SizeOf(g, head.size, label, d88Size, why)) {
    return Refused(2, why,
                   CodedJson("sizeDisagrees",
                             {{"size", head.size}, {"wants", g.Bytes()}}));
  }
  std::FILE* raw = std::fopen(path, "rb");
  if (raw == nullptr) return Refused(2, "the file cannot be read");
  ByteSource source = [raw](unsigned char* data, std::size_t n) {
    return std::fread(data, 1, n, raw) == n;
  };
  bool written = WriteOut(
      out,
      [&](const ByteSink& sink) {
        return RawToD88(source, g, byte >= 0 ? byte : MediaFor(g), label, sink);
      },
      reason);
  std::fclose(raw);
  if (!written) return Refused(3, reason);
  return Done("{\"status\":0,\"from\":\"flat\",\"geometry\":" +
              JsonString(GeometryText(g)) +
              ",\"disks\":1,\"bytes\":" + std::to_string(d88Size) + "}");
}

}  // extern "C"
