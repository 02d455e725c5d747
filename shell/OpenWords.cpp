#include "shell/OpenWords.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace shell {

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }
std::string Num(std::uint64_t v) { return std::to_string(v); }

}  // namespace

std::string ContainerNameWords(const std::string& name) {
  static const char* const kWords[][2] = {
      {"d88", "a D88 image"},
      {"fdi", "an FDI image (Anex86)"},
      {"fdd", "an FDD image (Virtual98)"},
      {"nfd", "an NFD image (T98-Next)"},
      {"imd", "an IMD image (ImageDisk)"},
      {"td0", "a TD0 image (Teledisk)"},
      {"dsk", "a CPC DSK image"},
      {"edsk", "an extended CPC DSK image"},
      {"dim", "a DIM image (X68000 DIFC)"},
      {"dcp", "a DCP/DCU image"},
      {"dip", "a DIP image"},
      {"flat", "a flat image (known by its size)"},
      {"hfe", "an HFE file"},
  };
  for (const auto& [known, words] : kWords) {
    if (name == known) return words;
  }
  return Article(name) + name + " image";
}

std::string Article(const std::string& name) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (name.empty()) return "a ";
  char first = name[0];
  // A word (lower case, or a capital and lower case after it: "image",
  // "Hu-BASIC"), or FAT, which is read as one: by its first vowel.
  bool word = lower(first) ||
              (upper(first) && name.size() > 1 && lower(name[1])) ||
              name.compare(0, 3, "FAT") == 0;
  if (word) {
    char c = lower(first) ? first : static_cast<char>(first - 'A' + 'a');
    return std::strchr("aeiou", c) != nullptr ? "an " : "a ";
  }
  return upper(first) && std::strchr("AEFHILMNORSX", first) != nullptr ? "an "
                                                                       : "a ";
}

std::string FormatStatusText(const formats::Status& s) {
  std::string track = s.track >= 0 ? "track " + Num(std::int64_t{s.track}) : "";
  switch (s.code) {
    case formats::Code::kOk:
      return "nothing is wrong";
    case formats::Code::kTruncated:
      return "the file ends inside what needs " + Num(s.value) +
             " bytes at byte " + Num(s.at);
    case formats::Code::kSignature:
      return "its signature is not the container's";
    case formats::Code::kField:
      return "the field at byte " + Num(s.at) + " holds " + Num(s.value) +
             ", which the container cannot have";
    case formats::Code::kFileSize:
      return "the file is " + Num(s.value) + " bytes, not the " + Num(s.limit) +
             " its header gives";
    case formats::Code::kOffset:
      return "the offset at byte " + Num(s.at) + " (" + Num(s.value) +
             ") points outside the file or into its header";
    case formats::Code::kTooMany:
      return "the count at byte " + Num(s.at) + " is " + Num(s.value) +
             ", more than the " + Num(s.limit) + " the container allows";
    case formats::Code::kGeometry:
      return (track.empty() ? std::string("the disk") : track) +
             " has a form the container cannot hold (" + Num(s.value) +
             " sectors)";
    case formats::Code::kChanged:
      return (track.empty() ? std::string("the disk") : track) +
             " would not read back as the same sectors";
  }
  return "it cannot be read";
}

std::string OpenProblemText(const OpenResult& r) {
  switch (r.code) {
    case OpenCode::kOk:
    case OpenCode::kCannotOpen:
      return "";
    case OpenCode::kTooLarge:
      return "is " + ContainerNameWords(r.container) + " of " + Num(r.size) +
             " bytes, more than a floppy container holds (" + Num(r.limit) +
             " at most); it is not read";
    case OpenCode::kUnreadable:
      return "is " + ContainerNameWords(r.container) +
             " that cannot be read: " + FormatStatusText(r.status);
    case OpenCode::kNoDisk:
      return "is " + ContainerNameWords(r.container) + " that holds no disk";
    case OpenCode::kHfe:
      return r.hfeCode == "hfe3"
                 ? "is an HFE file of version 3, which is not read"
             : r.hfeCode == "noTrack"
                 ? "is an HFE file with no track that holds a sector"
                 : "is not an HFE file that can be read";
  }
  return "";
}

}  // namespace shell
