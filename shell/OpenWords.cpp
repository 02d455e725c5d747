#include "shell/OpenWords.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "image/Format.h"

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
    case formats::Code::kVersion:
      return "it is of version " + Num(s.value) + ", which is not read";
    case formats::Code::kEmpty:
      return "no track of it holds a sector";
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

std::string ReadNoteText(const formats::Note& note) {
  auto v = [&note](const char* name) -> long long {
    for (const auto& [key, value] : note.values) {
      if (std::strcmp(key, name) == 0) return value;
    }
    return 0;
  };
  auto i = [&v](const char* name) { return static_cast<int>(v(name)); };
  std::string code = note.code;
  std::string id = Format("C%d H%d R%d N%d", i("c"), i("h"), i("r"), i("n"));
  std::string side = Format("cylinder %d side %d", i("cylinder"), i("side"));
  if (code == "strayData") {
    return side + Format(": %d data %s that no ID claims; left out", i("count"),
                         i("count") == 1 ? "field" : "fields");
  }
  if (code == "unreadableTrack") {
    return Format(
        "cylinder %d: its cells lie past the end of the file; left "
        "out",
        i("cylinder"));
  }
  if (code == "cellsCut") {
    return Format(
        "cylinder %d: the file ends inside its cells; what lay past the end "
        "is left out",
        i("cylinder"));
  }
  if (code == "cylindersLeftOut") {
    return (i("from") == i("to")
                ? Format("cylinder %d is", i("from"))
                : Format("cylinders %d to %d are", i("from"), i("to"))) +
           " more than a D88 disk holds; left out";
  }
  if (code == "cutShort") {
    return side + " " + id + ": the revolution ends inside its data";
  }
  if (code == "runsOn") {
    return side + " " + id +
           Format(
               ": no CRC closes its data before the next field; the %d "
               "bytes up to it are kept, as a data CRC error",
               i("bytes"));
  }
  if (code == "oddLength") {
    return side + " " + id +
           Format(": its CRC closes the data after %d bytes", i("bytes")) +
           (i("n") > 7 ? "" : Format(", not %d", 128 << i("n"))) +
           "; read as such";
  }
  auto cylinders = [&]() {
    return i("from") == i("to")
               ? Format("cylinder %d", i("from"))
               : Format("cylinders %d to %d", i("from"), i("to"));
  };
  if (code == "noCells") {
    return cylinders() + ": the track list gives no cells; left out";
  }
  if (code == "listShort") {
    return cylinders() +
           Format(
               ": the header claims %d cylinders, but the track list "
               "ends before %s; left out",
               i("cylinders"),
               i("from") == i("to") ? "its entry" : "their entries");
  }
  if (code == "intoList") {
    return Format(
        "cylinder %d: its cells would lie on the file's header or track "
        "list; left out",
        i("cylinder"));
  }
  if (code == "overlapsCells") {
    return Format("cylinder %d: its cells lie on cylinder %d's; left out",
                  i("cylinder"), i("other"));
  }
  return code;
}

std::vector<std::string> ReadNoteLines(
    const std::vector<formats::Note>& notes) {
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < notes.size() && n < kReadNotesShown; ++n) {
    lines.push_back(ReadNoteText(notes[n]));
  }
  if (notes.size() > kReadNotesShown) {
    lines.push_back(Format("... and %d more",
                           static_cast<int>(notes.size() - kReadNotesShown)));
  }
  return lines;
}

}  // namespace shell
