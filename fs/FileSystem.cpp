#include "fs/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "image/Cp932.h"
#include "image/Format.h"

namespace fs {

Sectors::Sectors(D88File& reader, const DiskModel& disk)
    : reader_(reader),
      disk_(disk),
      geometry_(InferGeometry(disk)),
      media_(disk.media) {
  for (const TrackModel& t : disk.tracks) {
    if (t.state == TrackState::kRead) byEntry_[t.index] = &t;
  }
}

int Sectors::heads() const {
  return geometry_.layout == SideLayout::kSingleSided || geometry_.heads == 1
             ? 1
             : 2;
}

int Sectors::sectorBytes() const {
  int n = geometry_.sizeCode;
  return n >= 0 && n <= 7 ? 128 << n : 0;
}

Sectors::Got Sectors::Read(int cylinder, int head, int r, unsigned char* out,
                           int size, int* held) {
  std::memset(out, 0, static_cast<std::size_t>(size));
  if (cylinder < 0 || head < 0 || head > 1) return Got::kMissing;
  int entry = TrackAt(geometry_.layout, cylinder, head);
  auto found = byEntry_.find(entry);
  if (found == byEntry_.end()) return Got::kMissing;
  TrackPlace place = PlaceOf(geometry_.layout, entry);
  const SectorHeader* match = nullptr;
  for (const SectorHeader& h : found->second->sectors) {
    if (h.r == r && h.c == place.idCylinder && h.h == place.idHead) {
      match = &h;
      break;
    }
  }
  if (match == nullptr) return Got::kMissing;
  if (watch) watch(cylinder, head, r, *match);
  int want = std::min(size, match->dataSize);
  int got = reader_.ReadBytes(
      disk_.extent.offset + match->offset + kSectorHeaderSize, out, want);
  if (got < 0) got = 0;
  if (held != nullptr) *held = got;
  if (got < size) {
    std::memset(out + got, 0, static_cast<std::size_t>(size - got));
    return Got::kShort;
  }
  // 0x10 is the status D88 writers give a sector read with its deleted-data
  // mark: the mark, not an error.
  if (match->status != 0 && match->status != 0x10) return Got::kMarked;
  return match->deleted != 0 || match->status == 0x10 ? Got::kDeleted
                                                      : Got::kOk;
}

std::unique_ptr<FileSystem> Open(Sectors& sectors, const std::string& forced,
                                 std::string& why,
                                 std::vector<Problem>& problems) {
  using Opener =
      std::unique_ptr<FileSystem> (*)(Sectors&, bool, std::vector<Problem>&);
  const std::pair<const char*, Opener> kinds[] = {{"n88", OpenN88},
                                                  {"hubasic", OpenHuBasic},
                                                  {"fbasic", OpenFBasic},
                                                  {"fat12", OpenFat12}};
  // The evidence against each kind is given only when none is found.
  std::vector<Problem> against;
  for (const auto& [name, open] : kinds) {
    if (!forced.empty() && forced != name) continue;
    std::vector<Problem> evidence;
    std::unique_ptr<FileSystem> found =
        open(sectors, !forced.empty(), evidence);
    if (found) {
      problems.insert(problems.end(), evidence.begin(), evidence.end());
      return found;
    }
    against.insert(against.end(), evidence.begin(), evidence.end());
  }
  problems.insert(problems.end(), against.begin(), against.end());
  bool known = forced.empty();
  for (const auto& kind : kinds) known = known || forced == kind.first;
  why = known ? "noFileSystem" : "unknownForced";
  return nullptr;
}

std::string Jis0201(const unsigned char* bytes, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) {
    unsigned b = bytes[i];
    if (b == 0x5C) {
      AppendUtf8(out, 0xA5);
    } else if (b == 0x7E) {
      AppendUtf8(out, 0x203E);
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      AppendUtf8(out, 0xFF61 + (b - 0xA1));
    } else {
      out += Format("\\x%02X", b);
    }
  }
  return out;
}

std::string Cp932Text(const unsigned char* bytes, int size) {
  std::string out;
  for (int i = 0; i < size;) {
    char32_t cp = 0;
    int used = DecodeCp932(bytes + i, size - i, cp);
    if (used == 0 || cp < 0x20 || cp == 0x7F) {
      out += Format("\\x%02X", bytes[i]);
      ++i;
      continue;
    }
    AppendUtf8(out, cp);
    i += used;
  }
  return out;
}

namespace {

std::string TrimBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string AsciiUpperOf(const std::string& s) { return AsciiUpper(s); }

}  // namespace

std::string Joined(const std::string& name, const std::string& ext) {
  std::string n = TrimBlanks(name), e = TrimBlanks(ext);
  return e.empty() ? n : n + "." + e;
}

namespace {

// Whether Windows takes stem (a name up to its first dot, trailing blanks
// dropped, as Windows drops them) for a device: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-COM9 and LPT0-LPT9, the digit also a superscript
// 1, 2 or 3, in any case.
bool WindowsDevice(std::string stem) {
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  stem = AsciiUpperOf(stem);
  for (const char* d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == d) return true;
  }
  if (stem.rfind("COM", 0) != 0 && stem.rfind("LPT", 0) != 0) return false;
  std::string digit = stem.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
         digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string HostName(const std::string& name) {
  std::string out;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      // As the listing shows the byte, its backslash made safe.
      out += Format("_x%02X", c);
    } else {
      out += std::strchr("/\\:*?\"<>|", ch) != nullptr ? '_' : ch;
    }
  }
  std::size_t end = out.size();
  while (end > 0 && (out[end - 1] == '.' || out[end - 1] == ' ')) --end;
  for (std::size_t i = end; i < out.size(); ++i) out[i] = '_';
  if (out.empty() || out == "." || out == "..") return "_";
  return WindowsDevice(out.substr(0, out.find('.'))) ? "_" + out : out;
}

bool LeavesOut(const Problem& problem) {
  static const char* const kCodes[] = {"folderNotRead", "folderLoop",
                                       "dotFolder", "directorySectorMissing",
                                       "tooManyFolders"};
  for (const char* code : kCodes) {
    if (std::strcmp(problem.code, code) == 0) return true;
  }
  return false;
}

std::vector<Problem> Crossings(const std::vector<File>& files) {
  std::vector<Problem> crossings;
  std::set<int> claimed;
  for (const File& f : files) {
    int crossed = -1;
    for (int c : f.chain) {
      if (!claimed.insert(c).second && crossed < 0) crossed = c;
    }
    if (crossed >= 0) {
      crossings.push_back({"crosses", f.path, {{"cluster", crossed}}});
    }
  }
  return crossings;
}

std::vector<std::string> HostPaths::Place(
    const std::vector<std::string>& given) {
  // A file always has a name of its own, never the folder it goes into.
  const std::vector<std::string> unnamed = {""};
  const std::vector<std::string>& parts = given.empty() ? unnamed : given;
  std::vector<std::string> out, disk;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    disk.push_back(parts[i]);
    if (!last) {
      // A folder of the disk keeps the one host name it got first.
      auto known = folders_.find(disk);
      if (known != folders_.end()) {
        out = known->second;
        continue;
      }
    }
    std::map<std::string, bool>& names = taken_[AsciiUpperOf(Joined(out))];
    std::string part = HostName(parts[i]);
    if (names.count(AsciiUpperOf(part)) != 0) {
      std::size_t dot = part.rfind('.');
      bool hasExt = dot != std::string::npos && dot != 0;
      std::string stem = hasExt ? part.substr(0, dot) : part;
      std::string ext = hasExt ? part.substr(dot) : "";
      for (int n = 2;; ++n) {
        std::string candidate = stem + "~" + std::to_string(n) + ext;
        if (names.count(AsciiUpperOf(candidate)) == 0) {
          part = candidate;
          break;
        }
      }
    }
    names[AsciiUpperOf(part)] = !last;
    out.push_back(part);
    if (!last) folders_[disk] = out;
  }
  return out;
}

std::string HostPaths::Joined(const std::vector<std::string>& placed) {
  std::string path;
  for (const std::string& part : placed) {
    path += (path.empty() ? "" : "/") + part;
  }
  return path;
}

bool Matches(const std::string& typed, const File& file, bool caseless) {
  std::string want = TrimBlanks(typed), have = file.path;
  if (caseless) {
    want = AsciiUpperOf(want);
    have = AsciiUpperOf(have);
  }
  if (want == have) return true;
  // "NAME EXT" or "NAMEEXT" for "NAME.EXT": the extension without its dot.
  std::size_t dot = have.rfind('.');
  std::size_t slash = have.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return false;
  }
  std::string undotted = have.substr(0, dot) + have.substr(dot + 1);
  std::string spaced = have.substr(0, dot) + " " + have.substr(dot + 1);
  return want == undotted || want == spaced;
}

}  // namespace fs
