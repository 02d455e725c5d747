#include "web/DiskFiles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fs/FileSystem.h"
#include "image/D88File.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "platform/OutputFile.h"
#include "shell/OpenImage.h"

namespace {

std::string Refusal(int status, const std::string& why) {
  return "{\"status\":" + std::to_string(status) +
         ",\"why\":" + JsonString(why) + "}";
}

// A problem as the page reads it: its code, the file's path, its numbers.
std::string ProblemJson(const fs::Problem& p) {
  std::string json =
      "{\"code\":" + JsonString(p.code) + ",\"path\":" + JsonString(p.path);
  for (const auto& [name, value] : p.values) {
    json += ",\"" + std::string(name) + "\":" + std::to_string(value);
  }
  return json + "}";
}

std::string ProblemsJson(const std::vector<fs::Problem>& problems) {
  std::string json = "[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    json += std::string(i == 0 ? "" : ",") + ProblemJson(problems[i]);
  }
  return json + "]";
}

// The disk of the image at path, opened as d88fs opens it, and its file
// system's listing.
struct Opened {
  D88File reader;
  DiskModel model;
  std::unique_ptr<fs::Sectors> sectors;
  std::unique_ptr<fs::FileSystem> found;
  std::vector<fs::File> files;
  std::vector<fs::Problem> problems;
};

// "" when opened, else the refusal.
std::string Open(const char* path, int disk, Opened& o) {
  // Any container the tools read, as d88fs opens it.
  shell::ImageSource source;
  if (shell::OpenImage(path, o.reader, source).code != shell::OpenCode::kOk) {
    return Refusal(2, "the file cannot be read");
  }
  std::int64_t length = o.reader.FileLength();
  o.model =
      ReadDiskModel(o.reader, ListDiskExtents(o.reader, length), disk, length);
  if (!o.model.headerRead) return Refusal(2, "the disk cannot be read");
  o.sectors = std::make_unique<fs::Sectors>(o.reader, o.model);
  std::string why;
  o.found = fs::Open(*o.sectors, "", why, o.problems);
  if (!o.found) return Refusal(2, why);
  o.files = o.found->List(o.problems);
  return "";
}

}  // namespace

std::string DiskFileJson(const char* path, int disk, int index,
                         const char* folder) {
  Opened o;
  std::string refused = Open(path, disk, o);
  if (!refused.empty()) return refused;
  if (index < 0 || static_cast<std::size_t>(index) >= o.files.size() ||
      o.files[static_cast<std::size_t>(index)].folder) {
    return Refusal(2, "no such file");
  }
  const fs::File& f = o.files[static_cast<std::size_t>(index)];
  // The name d88fs get gives the file asked for alone.
  fs::HostPaths places;
  std::vector<std::string> parts = places.Place(f.parts);
  std::vector<fs::Problem> faults;
  fs::Bytes bytes;
  bool sound = o.found->Extract(f, bytes, faults);
  for (const fs::Problem& p : fs::Crossings(o.files)) {
    if (p.path == f.path) {
      faults.push_back(p);
      sound = false;
    }
  }
  std::string reason;
  OutputFolder root;
  OutputFile out;
  if (!root.Open(folder, reason) ||
      !out.Open(root, parts.back(), true, reason) ||
      !out.Write(bytes.data(), bytes.size(), reason) || !out.Commit(reason)) {
    out.Abandon();
    return Refusal(3, reason);
  }
  return "{\"path\":" + JsonString(f.path) +
         ",\"host\":" + JsonString(fs::HostPaths::Joined(parts)) +
         ",\"name\":" + JsonString(parts.back()) +
         ",\"bytes\":" + std::to_string(bytes.size()) +
         ",\"sound\":" + (sound ? "true" : "false") +
         ",\"problems\":" + ProblemsJson(faults) +
         ",\"status\":" + (sound ? "0" : "2") + "}";
}

std::string DiskFilesJson(const char* path, int disk, const char* folder) {
  Opened o;
  std::string refused = Open(path, disk, o);
  if (!refused.empty()) return refused;
  std::unique_ptr<fs::FileSystem>& found = o.found;
  std::vector<fs::File>& files = o.files;
  std::vector<fs::Problem>& problems = o.problems;
  // A file whose chain crosses an earlier file's is not sound, as d88fs get
  // says of it.
  std::vector<fs::Problem> crossings = fs::Crossings(files);
  // What the listing could not read leaves files out: the zip is not the
  // whole disk, as d88fs get --all says.
  bool allSound = true;
  for (const fs::Problem& p : problems)
    allSound = allSound && !fs::LeavesOut(p);
  std::string reason;
  OutputFolder root;
  if (!root.Open(folder, reason)) return Refusal(3, reason);
  // Each folder below folder, entered once by its host path; a link there
  // is never followed.
  std::map<std::string, std::unique_ptr<OutputFolder>> entered;
  fs::HostPaths places;
  std::string json = std::string("{\"fileSystem\":") +
                     JsonString(found->Name()) + ",\"files\":[";
  bool first = true;
  for (const fs::File& f : files) {
    if (f.folder) continue;
    // The same host names as d88fs get; joined, the zip's name of the file,
    // which stays below the zip's top.
    std::vector<std::string> parts = places.Place(f.parts);
    std::string host = fs::HostPaths::Joined(parts);
    OutputFolder* in = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::vector<std::string> above(parts.begin(),
                                     parts.begin() + static_cast<long>(i) + 1);
      std::unique_ptr<OutputFolder>& next =
          entered[fs::HostPaths::Joined(above)];
      if (!next) {
        next = std::make_unique<OutputFolder>();
        bool linked = false;
        if (!in->Enter(parts[i], false, *next, linked, reason)) {
          return Refusal(3,
                         linked ? "a link stands at a folder's place" : reason);
        }
      }
      in = next.get();
    }
    fs::Bytes bytes;
    bool sound = found->Extract(f, bytes, problems);
    for (const fs::Problem& p : crossings) {
      if (p.path == f.path) {
        problems.push_back(p);
        sound = false;
      }
    }
    allSound = allSound && sound;
    OutputFile out;
    if (!out.Open(*in, parts.back(), true, reason) ||
        !out.Write(bytes.data(), bytes.size(), reason) || !out.Commit(reason)) {
      out.Abandon();
      return Refusal(3, reason);
    }
    json += std::string(first ? "" : ",") + "{\"path\":" + JsonString(f.path) +
            ",\"host\":" + JsonString(host) +
            ",\"bytes\":" + std::to_string(bytes.size()) +
            ",\"sound\":" + (sound ? "true" : "false") + "}";
    first = false;
  }
  json += "],\"problems\":" + ProblemsJson(problems);
  return (json + ",\"status\":" + (allSound ? "0" : "2") + "}");
}
