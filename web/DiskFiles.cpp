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

}  // namespace

std::string DiskFilesJson(const char* path, int disk, const char* folder) {
  D88File reader;
  // Any container the tools read, as d88fs opens it.
  shell::ImageSource source;
  if (shell::OpenImage(path, reader, source).code != shell::OpenCode::kOk) {
    return Refusal(2, "the file cannot be read");
  }
  std::int64_t length = reader.FileLength();
  DiskModel model =
      ReadDiskModel(reader, ListDiskExtents(reader, length), disk, length);
  if (!model.headerRead) return Refusal(2, "the disk cannot be read");
  fs::Sectors sectors(reader, model);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> found = fs::Open(sectors, "", why, problems);
  if (!found) return Refusal(2, why);
  std::vector<fs::File> files = found->List(problems);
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
  json += "],\"problems\":[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const fs::Problem& p = problems[i];
    json += std::string(i == 0 ? "" : ",") + ProblemJson(p);
  }
  return (json + "],\"status\":" + (allSound ? "0" : "2") + "}");
}
