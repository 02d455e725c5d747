#include "fs/Cat.h"

#include <algorithm>
#include <cstring>

#include "image/Format.h"

namespace fs {
namespace {

// By the file system and the file's type: a tokenised BASIC program in its
// file system's dialect, a text file, or bytes that are neither. An N88-BASIC
// file system on a single-sided disk is the PC-6001's (N66-BASIC); a FAT12
// file that starts 0xFF is an MSX-BASIC program; a FAT12 file is text
// where its bytes are.
const char* ShapeOf(const std::string& fsName, bool singleSided, const File& f,
                    const Bytes& bytes, basic::Dialect& dialect) {
  const std::string& t = f.type;
  auto endsWith = [&t](const char* tail) {
    std::size_t n = std::strlen(tail);
    return t.size() >= n && t.compare(t.size() - n, n, tail) == 0;
  };
  if (fsName == "n88") {
    dialect = singleSided ? basic::Dialect::kN66 : basic::Dialect::kN88;
    return t == "basic" ? "basic" : t == "ascii" ? "text" : "none";
  }
  if (fsName == "fbasic") {
    dialect = basic::Dialect::kFBasic;
    if (t == "basic/binary") return "basic";
    return endsWith("/ascii") ? "text" : "none";
  }
  if (fsName == "hubasic") {
    dialect = basic::Dialect::kHuBasic;
    return t == "bas" ? "basic" : t == "asc" ? "text" : "none";
  }
  dialect = basic::Dialect::kMsx;
  if (!bytes.empty() && bytes[0] == 0xFF) return "basic";
  return LooksLikeText(bytes.data(), bytes.size(), CodeOf(fsName)) ? "text"
                                                                   : "none";
}

std::string ValuesJson(const Values& values) {
  std::string json;
  for (const auto& [name, value] : values) {
    json += ",\"" + std::string(name) + "\":" + std::to_string(value);
  }
  return json;
}

std::string LinesJson(const std::vector<std::string>& lines) {
  std::string json = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    json += (i == 0 ? "" : ",") + JsonString(lines[i]);
  }
  return json + "]";
}

}  // namespace

CatResult Cat(FileSystem& fileSystem, bool singleSided, const std::string& name,
              CatMode mode, basic::Dialect dialect) {
  CatResult r;
  std::string fsName = fileSystem.Name();
  std::vector<Problem> listed;
  std::vector<File> files = fileSystem.List(listed);
  const File* file = nullptr;
  for (const File& f : files) {
    if (!f.folder && Matches(name, f, fsName == "fat12")) {
      file = &f;
      break;
    }
  }
  if (file == nullptr) return r;
  r.found = true;
  r.file = *file;
  r.sound = fileSystem.Extract(*file, r.bytes, r.faults);
  for (const Problem& p : Crossings(files)) {
    if (p.path == file->path) {
      r.faults.push_back(p);
      r.sound = false;
    }
  }
  r.code = CodeOf(fsName);
  if (mode == CatMode::kHex) {
    r.shownAs = "hex";
    r.lines.reserve(r.bytes.size() / 16 + 1);
    for (std::size_t at = 0; at < r.bytes.size(); at += 16) {
      std::size_t count = std::min<std::size_t>(16, r.bytes.size() - at);
      r.lines.push_back(HexLine(static_cast<long long>(at), r.bytes.data() + at,
                                static_cast<int>(count), r.code));
    }
    return r;
  }
  if (mode == CatMode::kBasic) {
    r.dialect = dialect;
    r.shownAs = "basic";
  } else if (mode == CatMode::kText) {
    r.shownAs = "text";
  } else {
    r.shownAs = ShapeOf(fsName, singleSided, *file, r.bytes, r.dialect);
  }
  if (std::strcmp(r.shownAs, "basic") == 0) {
    // The one way a program reaches the BASIC lister.
    basic::Listing listing =
        basic::List(r.dialect, r.bytes.data(), r.bytes.size());
    r.lines = std::move(listing.lines);
    r.listingProblems = std::move(listing.problems);
    r.protectedSave = listing.protectedSave;
  } else if (std::strcmp(r.shownAs, "text") == 0) {
    Text text = DecodeText(r.bytes.data(), r.bytes.size(), r.code);
    r.lines = std::move(text.lines);
    r.lastOpen = text.lastOpen;
  }
  return r;
}

int CatStatus(const CatResult& r) {
  if (!r.found || !r.sound) return 2;
  if (std::strcmp(r.shownAs, "none") == 0) return 2;
  if (!r.listingProblems.empty() || r.protectedSave) return 2;
  return 0;
}

std::string CatJson(const std::string& image, int disk,
                    const std::string& fileSystem, const CatResult& r,
                    bool withDump) {
  bool basic = std::strcmp(r.shownAs, "basic") == 0;
  bool text = std::strcmp(r.shownAs, "text") == 0;
  bool hex = std::strcmp(r.shownAs, "hex") == 0;
  std::string json =
      "{\"format\":1,\"file\":" + JsonString(image) +
      ",\"disk\":" + std::to_string(disk) +
      ",\"fileSystem\":" + JsonString(fileSystem) +
      ",\"path\":" + JsonString(r.file.path) +
      ",\"type\":" + JsonString(r.file.type) +
      ",\"size\":" + std::to_string(r.bytes.size()) +
      ",\"shownAs\":" + JsonString(r.shownAs) + ",\"dialect\":" +
      (basic ? JsonString(basic::DialectName(r.dialect))
             : std::string("null")) +
      ",\"protected\":" + (r.protectedSave ? "true" : "false") + ",\"lines\":" +
      (basic || text ? LinesJson(r.lines) : std::string("null")) +
      ",\"bytes\":" +
      (hex ? "\"" + HexDigits(r.bytes.data(), r.bytes.size()) + "\""
           : std::string("null"));
  if (withDump) {
    json += ",\"dump\":" + (hex ? LinesJson(r.lines) : std::string("null"));
  }
  // The chain's problems, then the listing's, then what is not shown.
  std::string problems;
  auto add = [&problems](const std::string& one) {
    problems += (problems.empty() ? "" : ",") + one;
  };
  for (const Problem& p : r.faults) {
    add("{\"code\":" + JsonString(p.code) + ",\"path\":" + JsonString(p.path) +
        ValuesJson(p.values) + "}");
  }
  if (basic) {
    for (const basic::Problem& p : r.listingProblems) {
      add("{\"code\":" + JsonString(p.code) + ValuesJson(p.values) + "}");
    }
    if (r.protectedSave) {
      add("{\"code\":\"protectedSave\",\"path\":" + JsonString(r.file.path) +
          "}");
    }
  } else if (!text && !hex) {
    add("{\"code\":\"notText\",\"path\":" + JsonString(r.file.path) + "}");
  }
  return json + ",\"problems\":[" + problems + "]}";
}

}  // namespace fs
