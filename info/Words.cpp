// d88info's words for what the libraries give as codes: a file system's
// problems (as d88fs words them) and the formats a file may be instead of
// D88.
#include <cstring>
#include <string>

#include "info/Report.h"

namespace {

long long ValueOf(const FsProblem& p, const char* name) {
  for (const auto& [key, value] : p.values) {
    if (std::strcmp(key, name) == 0) return value;
  }
  return -1;
}

}  // namespace

std::string FsProblemText(const FsProblem& p) {
  const std::string& code = p.code;
  long long cluster =
      ValueOf(p, "cluster") >= 0 ? ValueOf(p, "cluster") : ValueOf(p, "group");
  std::string where = ValueOf(p, "sector") >= 0
                          ? Format("sector %lld", ValueOf(p, "sector"))
                          : Format("C%lld H%lld R%lld", ValueOf(p, "c"),
                                   ValueOf(p, "h"), ValueOf(p, "r"));
  std::string text;
  if (code == "crosses") {
    text = Format("its chain crosses another file's at cluster %lld", cluster);
  } else if (code == "loop") {
    text = Format("its chain comes back to cluster %lld", cluster);
  } else if (code == "outside") {
    text = Format("its chain leaves the disk (cluster %lld)", cluster);
  } else if (code == "free") {
    text = Format("its chain runs onto free cluster %lld", cluster);
  } else if (code == "reserved") {
    text = Format("its chain runs onto reserved cluster %lld", cluster);
  } else if (code == "badEnd") {
    text = Format("cluster %lld of its chain holds no valid entry", cluster);
  } else if (code == "sectorMarked") {
    text = where + " of it was read with a CRC error or another mark";
  } else if (code == "sectorMissing") {
    text = where + " of it is not on the disk";
  } else if (code == "chainShort") {
    text = Format("its chain holds %lld of its %lld bytes", ValueOf(p, "bytes"),
                  ValueOf(p, "size"));
  } else if (code == "fatCopiesDiffer") {
    text = "the copies of the FAT differ; the first is read";
  } else if (code == "folderNotRead") {
    text =
        "the folder's chain is not sound or comes back; its files are "
        "not listed";
  } else if (code == "directorySectorMissing") {
    text = "a sector of the directory is not on the disk";
  } else {
    text = code;
  }
  return (p.path.empty() ? "" : EscapeControls(p.path) + ": ") + text;
}

std::string Cp932Text(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  // ShowName stops at a zero byte: each run between them, the zero shown.
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    std::string run = bytes.substr(at, end - at);
    out += ShowName(reinterpret_cast<const unsigned char*>(run.data()),
                    static_cast<int>(run.size()));
    if (end < bytes.size()) out += "\\x00";
    at = end + 1;
  }
  return out;
}

std::string ContainerWords(const std::string& code) {
  static const char* const kWords[][2] = {
      {"png", "a PNG image"},
      {"jpeg", "a JPEG image"},
      {"gif", "a GIF image"},
      {"zip", "a ZIP archive"},
      {"gzip", "a gzip-compressed file"},
      {"lzh", "an LZH archive"},
      {"rar", "a RAR archive"},
      {"7z", "a 7-Zip archive"},
      {"hfe", "an HFE file (d88conv d88 reads it)"},
      {"fdi", "an FDI image (Anex86)"},
      {"fdd", "an FDD image (Virtual98)"},
      {"nfd", "an NFD image (T98-Next)"},
      {"imd", "an IMD image (ImageDisk)"},
      {"td0", "a TD0 image (Teledisk)"},
      {"dsk", "a CPC DSK image"},
      {"edsk", "an extended CPC DSK image"},
      {"dim", "a DIM image (X68000 DIFC)"},
  };
  for (const auto& [name, words] : kWords) {
    if (code == name) return words;
  }
  return "a file of another format (" + code + ")";
}
