// d88fs: lists the files of a disk's own file system (N88-BASIC, Hu-BASIC,
// F-BASIC, FAT12) and extracts them by name, byte for byte.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basic/Basic.h"
#include "formats/Formats.h"
#include "fs/Cat.h"
#include "fs/Change.h"
#include "fs/FileSystem.h"
#include "fs/ImageDisk.h"
#include "fs/Store.h"
#include "fs/Text.h"
#include "fs/Writers.h"
#include "image/Cp932.h"
#include "image/D88File.h"
#include "image/Disk.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "platform/Console.h"
#include "platform/EntryPoint.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "shell/Numbers.h"
#include "shell/OpenImage.h"
#include "shell/OpenWords.h"
#include "shell/Tool.h"

#ifndef D88CUT_VERSION
#define D88CUT_VERSION "unknown"
#endif

namespace {

using shell::kBadInput;
using shell::kBadOutput;
using shell::kUsage;

const char kUsageText[] =
    "Usage: d88fs list IMAGE.d88 [--disk N] [--fs FS] [--json]\n"
    "       d88fs get  IMAGE.d88 NAME... [--disk N] [--fs FS] [--to DIR] "
    "[--force]\n"
    "       d88fs get  IMAGE.d88 --all [--disk N] [--fs FS] [--to DIR] "
    "[--force]\n"
    "       d88fs cat  IMAGE.d88 NAME [--disk N] [--fs FS]\n"
    "                  [--hex | --basic DIALECT] [--json]\n"
    "       d88fs put  IMAGE.d88 FILE... [--disk N] [--fs FS] [--as NAME]\n"
    "                  [--type TYPE] [--load ADDR] [--exec ADDR] [--force]\n"
    "       d88fs rm   IMAGE.d88 NAME... [--disk N] [--fs FS] [--force]\n"
    "       d88fs mkdir IMAGE.d88 NAME [--disk N] [--fs FS] [--force]\n"
    "       d88fs --help | --version\n";

const char kHelp[] =
    "\n"
    "list   the files of disk N (0 unless given) as its own file system\n"
    "       names them: N88-BASIC, Hu-BASIC, F-BASIC or FAT12, found where\n"
    "       its structures agree, or forced with --fs "
    "n88|hubasic|fbasic|fat12\n"
    "get    the files named (as the listing shows them; the extension with or\n"
    "       without its dot), or --all, into DIR (the current folder unless\n"
    "       --to DIR), byte for byte; folders as folders\n"
    "cat    the file named on standard output: a BASIC program as its\n"
    "       listing, a text file as text, both in UTF-8; --hex a hex dump\n"
    "       with its text beside it; --basic "
    "n88|nbasic|n66|fbasic|hubasic|msx\n"
    "       lists it in that dialect; --json for scripts\n"
    "put    each FILE onto the disk under its own name, or --as NAME (a\n"
    "       folder's path DIR/NAME); --force replaces a file of that name;\n"
    "       without --type a text file as the file system's text type (N88\n"
    "       ascii, Hu-BASIC asc, F-BASIC data/ascii), another as binary (N88\n"
    "       machine, Hu-BASIC bin, F-BASIC machine/binary); --type as list\n"
    "       shows it (FAT12: readonly,hidden,system,archive); --load and\n"
    "       --exec on Hu-BASIC, and on F-BASIC make a machine file\n"
    "rm     the files named (and empty folders): their space freed\n"
    "mkdir  a folder (its parent must exist)\n"
    "put, rm and mkdir write into N88-BASIC, Hu-BASIC, F-BASIC and FAT12 "
    "disks\n"
    "(folders on Hu-BASIC and FAT12); the image is rewritten whole\n"
    "or not at all, and only the sectors the change needs differ. A\n"
    "write-protected disk, or one whose file system is not sound, is\n"
    "written into only with --force. Names are given in UTF-8.\n"
    "\n"
    "Names a host file cannot carry are changed: / \\ : * ? \" < > | become\n"
    "_, a control byte \\xNN _xNN, trailing dots and blanks _, Windows'\n"
    "device names get a _ in front, and a name given twice a ~2 suffix.\n"
    "A link at a folder's place is not followed. Without --force, when any\n"
    "output exists, none is written; --force replaces files and links.\n"
    "Exit status: 0 done, 1 usage error, 2 an image, a disk, a file system\n"
    "or a name that cannot be read (or a file whose chain is not sound;\n"
    "what could be read is written; or, for cat, a program listed only as\n"
    "far as it is sound, a protected save, a file that is not text),\n"
    "3 an output that cannot be written.\n";

bool said = false;

void Say(const std::string& file, const std::string& what) {
  shell::Say("d88fs", file, what);
  said = true;
}

std::string Shown(const std::string& s) { return EscapeControls(s); }

struct Options {
  std::string verb;
  std::vector<std::string> words;
  int disk = 0;
  std::string fsName, to;
  bool json = false, all = false, force = false;
  bool hex = false;          // cat: a hex dump
  std::string basicName;     // cat: --basic, the dialect forced
  std::string as, type;      // put: --as, --type
  int load = -1, exec = -1;  // put: --load, --exec
  bool haveAs = false, haveType = false;
};

bool Writes(const std::string& verb) {
  return verb == "put" || verb == "rm" || verb == "mkdir";
}

bool ParseOptions(int argc, char** argv, Options& o) {
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      o.words.push_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--json" && (o.verb == "list" || o.verb == "cat")) {
      o.json = true;
    } else if (arg == "--hex" && o.verb == "cat") {
      o.hex = true;
    } else if (arg == "--basic" && o.verb == "cat") {
      if (!value(o.basicName)) return false;
      basic::Dialect dialect;
      if (!basic::DialectByName(o.basicName, dialect)) {
        WriteText(stderr, "d88fs: --basic " + Shown(o.basicName) +
                              ": a dialect is n88, nbasic, n66, fbasic, "
                              "hubasic or msx\n");
        return false;
      }
    } else if (arg == "--all" && o.verb == "get") {
      o.all = true;
    } else if (arg == "--force" && (o.verb == "get" || Writes(o.verb))) {
      o.force = true;
    } else if (arg == "--as" && o.verb == "put") {
      if (!value(o.as)) return false;
      o.haveAs = true;
    } else if (arg == "--type" && o.verb == "put") {
      if (!value(o.type)) return false;
      o.haveType = true;
    } else if ((arg == "--load" || arg == "--exec") && o.verb == "put") {
      std::string text;
      if (!value(text)) return false;
      int& into = arg == "--load" ? o.load : o.exec;
      if (!ParseNumber(text, 0xFFFF, NumberForm::kDecimalOrHex, into)) {
        WriteText(stderr, "d88fs: " + arg + " " + Shown(text) +
                              ": an address is 0 to 65535, or 0x0000 to "
                              "0xFFFF\n");
        return false;
      }
    } else if (arg == "--to" && o.verb == "get") {
      if (!value(o.to)) return false;
    } else if (arg == "--fs") {
      if (!value(o.fsName)) return false;
      if (o.fsName != "n88" && o.fsName != "hubasic" && o.fsName != "fbasic" &&
          o.fsName != "fat12") {
        WriteText(stderr, "d88fs: --fs " + Shown(o.fsName) +
                              ": a file system is n88, hubasic, fbasic or "
                              "fat12\n");
        return false;
      }
    } else if (arg == "--disk") {
      std::string text;
      if (!value(text)) return false;
      if (!shell::ParseDisk(text, o.disk)) {
        WriteText(stderr, "d88fs: --disk " + Shown(text) + ": " +
                              shell::kDiskWanted + "\n");
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

const char* FsTitle(const std::string& name) {
  return name == "n88"       ? "N88-BASIC"
         : name == "hubasic" ? "Hu-BASIC"
         : name == "fbasic"  ? "F-BASIC"
                             : "FAT12";
}

long long ValueOf(const fs::Problem& p, const char* name) {
  for (const auto& [key, value] : p.values) {
    if (std::strcmp(key, name) == 0) return value;
  }
  return -1;
}

// A problem in d88fs's words.
std::string ProblemText(const fs::Problem& p) {
  std::string code = p.code;
  long long cluster =
      ValueOf(p, "cluster") >= 0 ? ValueOf(p, "cluster") : ValueOf(p, "group");
  std::string where;
  if (ValueOf(p, "sector") >= 0) {
    where = Format("sector %lld", ValueOf(p, "sector"));
  } else {
    where = Format("C%lld H%lld R%lld", ValueOf(p, "c"), ValueOf(p, "h"),
                   ValueOf(p, "r"));
  }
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
    text = where +
           " of it was read with a CRC error or another mark; "
           "written as read";
  } else if (code == "sectorDeleted") {
    text = where + " of it carries a deleted-data mark; written as read";
  } else if (code == "sectorShort") {
    text = where + Format(
                       " of it holds %lld of its %lld bytes; the rest is "
                       "written as zeros",
                       ValueOf(p, "bytes"), ValueOf(p, "size"));
  } else if (code == "sectorMissing") {
    text = where + " of it is not on the disk";
  } else if (code == "chainShort") {
    text = Format("its chain holds %lld of its %lld bytes", ValueOf(p, "bytes"),
                  ValueOf(p, "size"));
  } else if (code == "fatCopiesDiffer") {
    text = "the copies of the FAT differ; the first is read";
  } else if (code == "folderNotRead") {
    text = Format(
        "the folder's chain is not sound (cluster %lld); its files are not "
        "listed",
        cluster);
  } else if (code == "folderLoop") {
    text = Format(
        "the folder comes back to cluster %lld, which a folder already read "
        "holds; it is not read again",
        cluster);
  } else if (code == "tooManyFolders") {
    text = "more folders than the disk has clusters; this one is not read";
  } else if (code == "dotFolder") {
    text =
        "a folder of the root named as a folder's link to itself or to the "
        "one above it, which no root holds; left out";
  } else if (code == "directorySectorMissing") {
    text = ValueOf(p, "sector") >= 0
               ? Format(
                     "sector %lld of the directory is not on the disk; the "
                     "files it held are not listed",
                     ValueOf(p, "sector"))
               : "a sector of the directory is not on the disk";
  } else {
    text = code;
  }
  return (p.path.empty() ? "" : Shown(p.path) + ": ") + text;
}

// Why no file system was named: a line, then the evidence against each
// that came close.
void NoFileSystem(const std::string& in, int disk,
                  const std::vector<fs::Problem>& evidence) {
  Say(Shown(in), Format("disk %d: no known file system (N88-BASIC, Hu-BASIC, "
                        "F-BASIC, FAT12) agrees with what it holds",
                        disk));
  const std::pair<const char*, const char*> kWords[] = {
      {"n88NoFat", "not N88-BASIC: its FAT sector is not on the system track"},
      {"n88SystemNotReserved",
       "not N88-BASIC: the system track is not reserved in the FAT"},
      {"n88EntryInconsistent",
       "not N88-BASIC: a directory entry's chain does not hold"},
      {"hubasicNoFat", "not Hu-BASIC: its FAT sector is not there"},
      {"hubasicSystemChain",
       "not Hu-BASIC: the FAT does not reserve the system clusters"},
      {"hubasicEntryInconsistent",
       "not Hu-BASIC: a directory entry's chain does not hold"},
      {"fbasicNoFat", "not F-BASIC: its FAT sector is not there"},
      {"fbasicFatHeader", "not F-BASIC: the FAT does not start 00 FF"},
      {"fbasicEntryInconsistent",
       "not F-BASIC: a directory entry's chain does not hold"},
      {"fat12NoFat", "not FAT12: its FAT is not there"},
      {"fat12FatStart",
       "not FAT12: the FAT does not start with the media descriptor"},
      {"fat12EntryInconsistent",
       "not FAT12: a directory entry's chain does not hold"},
  };
  for (const fs::Problem& p : evidence) {
    for (const auto& [code, words] : kWords) {
      if (std::strcmp(p.code, code) == 0) {
        Say(Shown(in), Format("disk %d: ", disk) + words +
                           (p.path.empty() ? "" : " (" + Shown(p.path) + ")"));
      }
    }
  }
}

struct Opened {
  D88File reader;
  DiskModel disk;
  std::unique_ptr<fs::Sectors> sectors;
  std::unique_ptr<fs::FileSystem> fileSystem;
  std::vector<fs::Problem> problems;
  std::string why;
  shell::ImageSource source;  // the container the image was read from
};

// Opens disk N of the image and its file system; the exit status, 0 when
// both are there.
int OpenDisk(const Options& o, const std::string& in, Opened& d) {
  // Any container of the table, read into D88 bytes (shell/OpenImage.h).
  shell::ImageSource& source = d.source;
  shell::OpenResult opened = shell::OpenImage(in.c_str(), d.reader, source);
  if (opened.code == shell::OpenCode::kCannotOpen) {
    Say(Shown(in), "cannot open: " + OpenErrorReason(opened.error));
    return kBadInput;
  }
  if (opened.code != shell::OpenCode::kOk) {
    Say(Shown(in), shell::OpenProblemText(opened));
    return kBadInput;
  }
  // What the container's reader left out (an HFE file's cylinders that
  // cannot be read ...), as d88conv d88 says it.
  for (const std::string& line : shell::ReadNoteLines(source.notes)) {
    Say(Shown(in), line);
  }
  std::int64_t length = d.reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(d.reader, length);
  int count = static_cast<int>(extents.size());
  if (o.disk >= count) {
    Say(Shown(in), shell::NoDiskText(o.disk, count));
    return kBadInput;
  }
  d.disk = ReadDiskModel(d.reader, extents, o.disk, length);
  if (!d.disk.headerRead) {
    Say(Shown(in), Format("the header of disk %d cannot be read", o.disk));
    return kBadInput;
  }
  d.sectors = std::make_unique<fs::Sectors>(d.reader, d.disk);
  d.fileSystem = fs::Open(*d.sectors, o.fsName, d.why, d.problems);
  return 0;
}

std::string ProblemsJson(const std::vector<fs::Problem>& problems) {
  std::string json = "[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const fs::Problem& p = problems[i];
    json += std::string(i == 0 ? "" : ",") + "{\"code\":" + JsonString(p.code) +
            ",\"path\":" + JsonString(p.path);
    for (const auto& [name, value] : p.values) {
      json += ",\"" + std::string(name) + "\":" + std::to_string(value);
    }
    json += "}";
  }
  return json + "]";
}

int List(const Options& o) {
  if (o.words.size() != 1) return kUsage;
  const std::string& in = o.words[0];
  Opened d;
  int status = OpenDisk(o, in, d);
  if (status != 0) return status;
  std::vector<fs::File> files;
  std::vector<fs::Problem> problems;
  if (d.fileSystem) files = d.fileSystem->List(problems);
  for (const fs::Problem& p : fs::Crossings(files)) problems.push_back(p);
  std::vector<fs::Problem> shown;
  for (const fs::Problem& p : problems) {
    if (std::strcmp(p.code, "entryInconsistent") != 0) shown.push_back(p);
  }
  if (d.fileSystem) {
    for (const fs::Problem& p : d.problems) shown.insert(shown.begin(), p);
  }
  if (o.json) {
    std::string json =
        "{\"format\":1,\"file\":" + JsonString(in) +
        ",\"disk\":" + std::to_string(o.disk) + ",\"fileSystem\":" +
        (d.fileSystem ? JsonString(d.fileSystem->Name())
                      : std::string("null")) +
        ",\"why\":" + (d.fileSystem ? std::string("null") : JsonString(d.why)) +
        ",\"files\":[";
    for (std::size_t i = 0; i < files.size(); ++i) {
      const fs::File& f = files[i];
      std::string raw;
      for (unsigned char b : f.raw) raw += Format("%02X", b);
      json += std::string(i == 0 ? "" : ",") +
              "{\"path\":" + JsonString(f.path) +
              ",\"name\":" + JsonString(f.name) + ",\"rawName\":\"" + raw +
              "\",\"type\":" + JsonString(f.type) +
              ",\"folder\":" + (f.folder ? "true" : "false") +
              ",\"size\":" + std::to_string(f.size) +
              ",\"attributes\":" + std::to_string(f.attributes) +
              ",\"load\":" + (f.load >= 0 ? std::to_string(f.load) : "null") +
              ",\"exec\":" + (f.exec >= 0 ? std::to_string(f.exec) : "null") +
              ",\"date\":" + (f.date.empty() ? "null" : JsonString(f.date)) +
              ",\"encrypted\":" + (f.encrypted ? "true" : "false") + "}";
    }
    fs::Boot boot;
    json += "],\"boot\":";
    if (d.fileSystem && d.fileSystem->BootEntry(boot)) {
      json += "{\"label\":" + JsonString(boot.label) +
              Format(
                  ",\"size\":%lld,\"sector\":%d,\"load\":%lld,"
                  "\"exec\":%lld}",
                  boot.size, boot.sector, boot.load, boot.exec);
    } else {
      json += "null";
    }
    json += ",\"problems\":" + ProblemsJson(d.fileSystem ? shown : d.problems) +
            "}\n";
    WriteText(stdout, json);
    return d.fileSystem ? 0 : kBadInput;
  }
  if (!d.fileSystem) {
    NoFileSystem(in, o.disk, d.problems);
    return kBadInput;
  }
  for (const fs::Problem& p : shown) {
    Say(Shown(in), Format("disk %d: ", o.disk) + ProblemText(p));
  }
  std::string out = Shown(in) + Format(" disk %d: ", o.disk) +
                    FsTitle(d.fileSystem->Name()) +
                    Format(", %d %s\n", static_cast<int>(files.size()),
                           files.size() == 1 ? "file" : "files");
  fs::Boot boot;
  if (d.fileSystem->BootEntry(boot)) {
    out +=
        "  boot: \"" + Shown(boot.label) +
        Format("\", %lld bytes from sector %d, load 0x%04llX exec 0x%04llX\n",
               boot.size, boot.sector, boot.load, boot.exec);
  }
  for (const fs::File& f : files) {
    std::string line = "  " + Shown(f.path) + (f.folder ? "/" : "");
    int width = 0;
    for (char ch : f.path) width += (ch & 0xC0) != 0x80 ? 1 : 0;
    line += std::string(static_cast<std::size_t>(std::max(1, 24 - width)), ' ');
    line += Format("%-14s", f.type.c_str());
    line += f.folder ? std::string(10, ' ') : Format("%10lld", f.size);
    if (f.load >= 0) line += Format("  load 0x%04llX", f.load);
    if (f.exec >= 0) line += Format(" exec 0x%04llX", f.exec);
    if (!f.date.empty()) line += "  " + f.date;
    if (f.encrypted) line += "  (protected save, as stored)";
    out += line + "\n";
  }
  WriteText(stdout, out);
  return 0;
}

// Where a file or folder lands: under dir, the host's names of its path.
std::string Landing(const std::string& dir,
                    const std::vector<std::string>& hostParts,
                    std::size_t count) {
  std::string at = dir;
  for (std::size_t i = 0; i < count && i < hostParts.size(); ++i) {
    bool slash = at.empty() || at.back() == '/' || at.back() == '\\';
    at += (slash ? "" : "/") + hostParts[i];
  }
  return at;
}

const char kLinkRefused[] =
    "is a link; not followed (--force replaces it with a folder)";

// Whether every output can be written, looked at before any is: nothing at
// a file's place (without --force), nothing but a folder at a folder's (a
// link only with --force, which replaces it). Each that stands in the way is
// named. Each folder is listed once; the writing itself checks again.
bool Vacant(const std::string& dir,
            const std::vector<std::vector<std::string>>& hosts, bool force) {
  // The listing of each folder under dir that exists, null where none does.
  std::map<std::string, std::unique_ptr<FolderListing>> listings;
  auto listing = [&](const std::string& path) {
    auto found = listings.find(path);
    if (found != listings.end()) return found->second.get();
    auto read = std::make_unique<FolderListing>();
    if (!read->Read(path.c_str())) read.reset();
    return (listings[path] = std::move(read)).get();
  };
  std::set<std::string> named;
  bool vacant = true;
  auto refuse = [&](const std::string& path, const std::string& why) {
    if (named.insert(path).second) Say(Shown(path), why);
    vacant = false;
  };
  for (const std::vector<std::string>& parts : hosts) {
    const FolderListing* in = listing(dir);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::string path = Landing(dir, parts, i + 1);
      EntryKind kind = in != nullptr ? in->Kind(parts[i]) : EntryKind::kNothing;
      if (i + 1 == parts.size()) {
        if (kind == EntryKind::kFolder) {
          refuse(path, "is a folder; not written");
        } else if (kind != EntryKind::kNothing && !force) {
          refuse(path, "exists; --force replaces it");
        }
      } else if (kind == EntryKind::kFolder) {
        in = listing(path);
        continue;
      } else if (kind == EntryKind::kNothing ||
                 (kind == EntryKind::kLink && force)) {
        in = nullptr;  // made new: nothing is in it yet
        continue;
      } else {
        refuse(path, kind == EntryKind::kLink
                         ? kLinkRefused
                         : "is not a folder; the disk's folder cannot be "
                           "made there");
      }
      break;
    }
  }
  return vacant;
}

int Get(const Options& o) {
  if (o.words.empty() || (o.words.size() == 1 && !o.all) ||
      (o.all && o.words.size() != 1)) {
    return kUsage;
  }
  const std::string& in = o.words[0];
  Opened d;
  int status = OpenDisk(o, in, d);
  if (status != 0) return status;
  if (!d.fileSystem) {
    NoFileSystem(in, o.disk, d.problems);
    return kBadInput;
  }
  std::vector<fs::Problem> problems;
  std::vector<fs::File> files = d.fileSystem->List(problems);
  std::vector<fs::Problem> crossings = fs::Crossings(files);
  bool caseless = std::strcmp(d.fileSystem->Name(), "fat12") == 0;
  std::vector<const fs::File*> chosen;
  int result = 0;
  if (o.all) {
    for (const fs::File& f : files) {
      if (!f.folder) chosen.push_back(&f);
    }
    // What the listing could not read: files left out, so --all is not
    // the whole disk.
    for (const fs::Problem& p : problems) {
      if (!fs::LeavesOut(p)) continue;
      Say(Shown(in), Format("disk %d: ", o.disk) + ProblemText(p));
      result = kBadInput;
    }
  } else {
    for (std::size_t i = 1; i < o.words.size(); ++i) {
      const fs::File* match = nullptr;
      for (const fs::File& f : files) {
        if (!f.folder && fs::Matches(o.words[i], f, caseless)) {
          match = &f;
          break;
        }
      }
      if (match == nullptr) {
        Say(Shown(in), Format("disk %d: no file ", o.disk) + Shown(o.words[i]));
        result = kBadInput;
      } else {
        chosen.push_back(match);
      }
    }
  }
  if (chosen.empty()) return result;
  std::string dir = o.to.empty() ? "." : o.to;
  fs::HostPaths places;
  std::vector<std::vector<std::string>> hosts;
  for (const fs::File* f : chosen) hosts.push_back(places.Place(f->parts));
  if (!Vacant(dir, hosts, o.force)) return kBadOutput;
  std::string reason;
  OutputFolder root;
  if (!root.Open(dir.c_str(), reason)) {
    Say(Shown(dir), "cannot make the folder: " + reason);
    return kBadOutput;
  }
  // Each folder below dir, entered once, by its host path.
  std::map<std::string, std::unique_ptr<OutputFolder>> entered;
  // The lines of what was written, in one write at the end (or before a
  // message), not a system call a file.
  std::string wrote;
  auto say = [&](const std::string& file, const std::string& what) {
    WriteText(stdout, wrote);
    wrote.clear();
    Say(file, what);
  };
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const fs::File& f = *chosen[k];
    const std::vector<std::string>& parts = hosts[k];
    std::string target = Landing(dir, parts, parts.size());
    fs::Bytes bytes;
    std::vector<fs::Problem> faults;
    bool sound = d.fileSystem->Extract(f, bytes, faults);
    for (const fs::Problem& p : crossings) {
      if (p.path == f.path) {
        faults.push_back(p);
        sound = false;
      }
    }
    for (const fs::Problem& p : faults) {
      say(Shown(in), Format("disk %d: ", o.disk) + ProblemText(p));
    }
    if (!sound && result == 0) result = kBadInput;
    OutputFolder* folder = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::unique_ptr<OutputFolder>& next = entered[Landing("", parts, i + 1)];
      if (!next) {
        next = std::make_unique<OutputFolder>();
        bool linked = false;
        if (!folder->Enter(parts[i], o.force, *next, linked, reason)) {
          std::string at = Landing(dir, parts, i + 1);
          say(Shown(at),
              linked ? kLinkRefused : "cannot make the folder: " + reason);
          return kBadOutput;
        }
      }
      folder = next.get();
    }
    OutputFile out;
    if (!out.Open(*folder, parts.back(), o.force, reason) ||
        !out.Write(bytes.data(), bytes.size(), reason) || !out.Commit(reason)) {
      out.Abandon();
      say(Shown(target), "cannot write: " + reason);
      return kBadOutput;
    }
    wrote += "wrote " + Shown(target) +
             Format(" (%lld bytes)\n", static_cast<long long>(bytes.size()));
  }
  WriteText(stdout, wrote);
  return result;
}

// A problem of the lister in d88fs's words: the listing stops where it is.
std::string ListingProblemText(const basic::Problem& p) {
  std::string code = p.code;
  if (code == "notImplemented") {
    return "this d88fs cannot list BASIC programs yet; --hex shows the bytes";
  }
  std::string numbers;
  for (const auto& [key, value] : p.values) {
    numbers += (numbers.empty() ? "" : ", ") + std::string(key) +
               Format(" %lld", value);
  }
  return "the program is listed only as far as it is sound: " + code +
         (numbers.empty() ? "" : " (" + numbers + ")");
}

int Cat(const Options& o) {
  if (o.words.size() != 2 || (o.hex && !o.basicName.empty())) return kUsage;
  const std::string& in = o.words[0];
  Opened d;
  int status = OpenDisk(o, in, d);
  if (status != 0) return status;
  if (!d.fileSystem) {
    NoFileSystem(in, o.disk, d.problems);
    return kBadInput;
  }
  std::string fsName = d.fileSystem->Name();
  fs::CatMode mode = o.hex                 ? fs::CatMode::kHex
                     : o.basicName.empty() ? fs::CatMode::kAuto
                                           : fs::CatMode::kBasic;
  basic::Dialect dialect = basic::Dialect::kN88;
  if (!o.basicName.empty()) basic::DialectByName(o.basicName, dialect);
  bool singleSided = d.sectors->geometry().layout == SideLayout::kSingleSided;
  fs::CatResult r =
      fs::Cat(*d.fileSystem, singleSided, o.words[1], mode, dialect);
  if (!r.found) {
    Say(Shown(in), Format("disk %d: no file ", o.disk) + Shown(o.words[1]));
    return kBadInput;
  }
  int result = fs::CatStatus(r);
  if (o.json) {
    WriteText(stdout, fs::CatJson(in, o.disk, fsName, r) + "\n");
    return result;
  }
  std::string named = Shown(r.file.path);
  // What is said of it, after what is shown.
  std::vector<std::string> words;
  if (std::strcmp(r.shownAs, "basic") == 0) {
    for (const basic::Problem& p : r.listingProblems) {
      words.push_back(named + ": " + ListingProblemText(p));
    }
    if (r.protectedSave) {
      words.push_back(named +
                      ": a protected save (,P), which is not listed; --hex "
                      "shows its bytes as stored");
    }
  } else if (std::strcmp(r.shownAs, "none") == 0) {
    words.push_back(named + ": not text (" + r.file.type +
                    "); --hex shows its bytes");
  }
  for (const fs::Problem& p : r.faults) {
    Say(Shown(in), Format("disk %d: ", o.disk) + ProblemText(p));
  }
  std::string out;
  if (o.hex) {
    out.reserve(r.lines.size() * 80);
    for (const std::string& line : r.lines) out += line + "\n";
  } else {
    // "\n" is the host's line end: standard output is a text stream, which
    // writes CR LF on Windows.
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
      out += r.lines[i];
      if (i + 1 < r.lines.size() || !r.lastOpen) out += "\n";
    }
  }
  WriteText(stdout, out);
  for (const std::string& w : words) {
    Say(Shown(in), Format("disk %d: ", o.disk) + w);
  }
  return result;
}

// ---------------------------------------------------------------------
// put, rm and mkdir: the disk's file system found as list finds it, the
// disk taken out of the image, changed through a store, and the image
// written again whole through a temporary file, or not at all.

// The file systems written, as a sentence's words: "FAT12".
std::string WrittenTitles() {
  std::string titles;
  const std::vector<fs::Writer>& all = fs::Writers();
  for (std::size_t i = 0; i < all.size(); ++i) {
    titles += std::string(i == 0                ? ""
                          : i + 1 == all.size() ? " and "
                                                : ", ") +
              all[i].title;
  }
  return titles;
}

// Why a name is no FAT12 name, in words.
std::string Fat12NameWhy(const std::string& name) {
  std::string sjis;
  if (name.empty()) return "it is empty";
  if (!Utf8ToCp932(name, sjis)) {
    return "it cannot be written in code page 932 (Shift_JIS)";
  }
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<unsigned char>(sjis[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return "it holds a control character";
    if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      return Format("it holds the byte 0x%02X, which no name holds", b);
    }
    if (std::strchr(" \"*+,/:;<=>?[\\]|", b) != nullptr) {
      return b == ' ' ? "it holds a blank, which FAT12 names do not"
                      : Format("it holds '%c', which FAT12 names do not", b);
    }
  }
  std::size_t dot = sjis.find('.');
  if (name == "." || name == ".." || dot == 0 || sjis.back() == '.' ||
      (dot != std::string::npos &&
       sjis.find('.', dot + 1) != std::string::npos)) {
    return "a FAT12 name holds one dot at most, neither first nor last";
  }
  return "it is the name of a DOS device (CON, PRN, AUX, NUL, COM1-COM9, "
         "LPT1-LPT9), with any extension";
}

// Why a name is none the file system stores, in words.
std::string NameWhy(const fs::Writer& w, const std::string& name) {
  if (std::strcmp(w.name, "fat12") == 0) return Fat12NameWhy(name);
  return std::string("it holds a character ") + w.title +
         " names do not hold, or one " + w.nameCode + " cannot spell";
}

// A writer's refusal in d88fs's words, and the exit status it gives.
int Refused(const Options& o, const std::string& in, const fs::Writer& w,
            const fs::WriteResult& r, const std::string& name) {
  std::string disk = Format("disk %d: ", o.disk);
  std::string named = Shown(r.path.empty() ? name : r.path);
  std::string force = "; --force writes into it all the same";
  switch (r.code) {
    case fs::WriteCode::kOk:
      return 0;
    case fs::WriteCode::kNoVolume:
      Say(Shown(in), disk + "no " + w.title + " volume this d88fs can write" +
                         (r.value > 0 ? Format(" (the field at byte %lld of "
                                               "its boot sector is out of "
                                               "range or not the disk's)",
                                               r.value)
                                      : std::string("")) +
                         "; nothing is written");
      return kBadInput;
    case fs::WriteCode::kSector:
      Say(Shown(in), disk + Format("sector %lld of the volume is not on the "
                                   "disk as it should be, or is recorded "
                                   "with an error; nothing is written",
                                   r.value));
      return kBadInput;
    case fs::WriteCode::kTablesDiffer:
      Say(Shown(in), disk +
                         Format("the copies of the FAT differ (copy %lld "
                                "from byte %lld); nothing is written",
                                r.value + 1, r.limit) +
                         force);
      return kBadInput;
    case fs::WriteCode::kBrokenChain:
      Say(Shown(in), disk + named +
                         Format(": its chain is not sound (cluster %lld); "
                                "nothing is written",
                                r.value) +
                         force);
      return kBadInput;
    case fs::WriteCode::kBadName:
      Say(Shown(in), disk + "the name \"" + named + "\" cannot be stored: " +
                         NameWhy(w, r.path.empty() ? name : r.path));
      return kBadOutput;
    case fs::WriteCode::kNameTooLong:
      Say(Shown(in),
          disk + "the name \"" + named + "\" cannot be stored: " +
              Format("%lld bytes%s, of the %lld %s%s name holds (in %s)",
                     r.value,
                     r.part == fs::NamePart::kBase        ? " before the dot"
                     : r.part == fs::NamePart::kExtension ? " after the dot"
                                                          : "",
                     r.limit, shell::Article(w.title).c_str(), w.title,
                     w.nameCode));
      return kBadOutput;
    case fs::WriteCode::kExists:
      Say(Shown(in),
          disk + named +
              (o.verb == "put" ? " exists; --force replaces it" : " exists"));
      return kBadOutput;
    case fs::WriteCode::kNotFound:
      if (o.verb == "rm") {
        Say(Shown(in),
            disk +
                (r.path.empty() || r.path == name ? "no file " : "no folder ") +
                named + "; nothing is removed");
        return kBadInput;
      }
      Say(Shown(in), disk + "no folder " + named + "; nothing is written");
      return kBadOutput;
    case fs::WriteCode::kNotFolder:
      Say(Shown(in), disk + named +
                         " is a file, not a folder; nothing is "
                         "written");
      return kBadOutput;
    case fs::WriteCode::kIsFolder:
      Say(Shown(in),
          disk + named +
              (o.verb == "rm" ? " is a folder that holds files; remove them "
                                "first"
                              : " is a folder; not replaced"));
      return kBadOutput;
    case fs::WriteCode::kNoRoom:
      Say(Shown(in), disk + named +
                         Format(": no room: %lld bytes asked for, room for "
                                "%lld; nothing is written",
                                r.limit, r.value));
      return kBadOutput;
    case fs::WriteCode::kDirectoryFull:
      Say(Shown(in), disk + named +
                         Format(": the folder is full (%lld entries); "
                                "nothing is written",
                                r.value));
      return kBadOutput;
    case fs::WriteCode::kProtected:
      Say(Shown(in), disk +
                         "is write-protected; nothing is written (--force "
                         "writes into it all the same)");
      return kBadOutput;
    case fs::WriteCode::kTooBig:
      Say(Shown(in), disk + named +
                         Format(": %lld bytes, more than the %lld %s%s file "
                                "of its type holds; nothing is written",
                                r.value, r.limit,
                                shell::Article(w.title).c_str(), w.title));
      return kBadOutput;
    case fs::WriteCode::kNoFolders:
      Say(Shown(in), disk + std::string(w.title) + " has no folders");
      return kUsage;
    case fs::WriteCode::kBadType:
      WriteText(stderr, "d88fs: --type " + Shown(r.path) + ": " +
                            shell::Article(w.title) + w.title + " type is " +
                            w.types + "\n");
      said = true;
      return kUsage;
    case fs::WriteCode::kNoAddress:
      WriteText(stderr, std::string("d88fs: --load and --exec: ") + w.title +
                            (w.addresses ? " keeps a load and exec address "
                                           "only in a machine file"
                                         : " keeps no load or exec address") +
                            "\n");
      said = true;
      return kUsage;
  }
  return kBadOutput;
}

// The last part of a host path: the name a file is put under.
std::string HostBaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the D88 reader refuses in the image, in d88fs's words.
std::string TakeRefusal(const d88::DiskReadResult& r) {
  std::string where = Format("disk %d: ", r.disk);
  switch (r.error) {
    case d88::DiskError::kNoDisk:
      return "holds no disk";
    case d88::DiskError::kDiskSize:
      return where + Format(
                         "its disk-size field (%lld) runs past the file "
                         "or short of its header",
                         static_cast<long long>(r.value));
    case d88::DiskError::kTrackOffset:
      return where + Format("track %d's table entry (%lld) lies outside it",
                            r.track, static_cast<long long>(r.value));
    case d88::DiskError::kTrackShared:
      return where + Format("tracks %lld and %d share one offset",
                            static_cast<long long>(r.value), r.track);
    case d88::DiskError::kSectorCut:
      return where + Format(
                         "a sector of track %d crosses the track's end "
                         "(at byte %lld)",
                         r.track, static_cast<long long>(r.at));
    case d88::DiskError::kTooManyDisks:
      return Format("chains more than %lld disks",
                    static_cast<long long>(r.value));
    case d88::DiskError::kNone:
      break;
  }
  return "";
}

// A container's loss in a few words.
const char* LossWords(formats::Loss l) {
  switch (l) {
    case formats::Loss::kSectorIds:
      return "sector IDs";
    case formats::Loss::kOrder:
      return "the order of sectors";
    case formats::Loss::kDensity:
      return "FM recording";
    case formats::Loss::kRate:
      return "the data rate";
    case formats::Loss::kDeleted:
      return "deleted data marks";
    case formats::Loss::kStatus:
      return "sector statuses";
    case formats::Loss::kMixedSizes:
      return "sectors of several sizes";
    case formats::Loss::kOddLength:
      return "sectors of odd lengths";
    case formats::Loss::kFilled:
      return "absent sectors";
    case formats::Loss::kComment:
      return "the comment";
    case formats::Loss::kWriteProtect:
      return "the write protection";
    case formats::Loss::kTracks:
      return "absent tracks";
  }
  return "some of its contents";
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Why a container cannot hold the changed disk, in d88fs's words.
std::string BackWhy(const fs::BackResult& b) {
  switch (b.code) {
    case fs::BackCode::kOk:
      break;
    case fs::BackCode::kDisks:
      return "it holds " + std::to_string(b.value) +
             " disks, and its writer writes one";
    case fs::BackCode::kGeometry:
      return Format("its writer cannot hold track %d as it now is", b.track);
    case fs::BackCode::kChanged:
      return Format("track %d would not read back as written", b.track);
    case fs::BackCode::kRefused:
      return "its writer refuses the changed disk";
    case fs::BackCode::kLoss:
      return Format(
          "written in it, the disk would lose what the file holds (%s%s)",
          LossWords(b.loss),
          b.track >= 0 ? Format(", from track %d", b.track).c_str() : "");
    case fs::BackCode::kNotBack:
      return "the written bytes would not read back as the changed disk";
  }
  return "";
}

int Change(const Options& o) {
  // IMAGE and at least one FILE or NAME; mkdir and --as take one.
  if (o.words.size() < 2 || (o.verb == "mkdir" && o.words.size() != 2) ||
      (o.haveAs && o.words.size() != 2)) {
    return kUsage;
  }
  const std::string& in = o.words[0];
  // Opened as every reading verb opens it, for the container it is and what
  // keeps it from being read; then the file's own bytes are changed.
  shell::ImageSource source;
  {
    D88File reader;
    shell::OpenResult opened = shell::OpenImage(in.c_str(), reader, source);
    if (opened.code == shell::OpenCode::kCannotOpen) {
      Say(Shown(in), "cannot open: " + OpenErrorReason(opened.error));
      return kBadInput;
    }
    if (opened.code != shell::OpenCode::kOk) {
      Say(Shown(in), shell::OpenProblemText(opened));
      return kBadInput;
    }
  }
  // The file a link names is the one written; the link stays.
  std::string path = ResolvedPath(in.c_str());
  std::vector<unsigned char> bytes;
  errno = 0;
  if (!ReadFileBytes(path.c_str(), bytes)) {
    Say(Shown(in), "cannot open: " + OpenErrorReason(errno));
    return kBadInput;
  }
  fs::ChangeRequest request;
  request.verb = o.verb == "put"  ? fs::ChangeVerb::kPut
                 : o.verb == "rm" ? fs::ChangeVerb::kRemove
                                  : fs::ChangeVerb::kMakeFolder;
  request.disk = o.disk;
  request.fsName = o.fsName;
  request.force = o.force;
  request.haveType = o.haveType;
  request.type = o.type;
  request.load = o.load;
  request.exec = o.exec;
  LocalTime now;
  if (o.verb == "mkdir" && CurrentTime(now)) {
    request.time = {now.year, now.month,  now.day,
                    now.hour, now.minute, now.second};
  }
  // Each host file read now; one that cannot be is said when the change
  // comes to it, as if read there.
  std::vector<int> errors;
  for (std::size_t i = 1; i < o.words.size(); ++i) {
    const std::string& word = o.words[i];
    fs::ChangeItem item;
    item.name = word;
    errors.push_back(0);
    if (o.verb == "put") {
      item.name = o.haveAs ? o.as : HostBaseName(word);
      errno = 0;
      item.readable = ReadFileBytes(word.c_str(), item.data);
      errors.back() = errno;
      LocalTime t;
      if (item.readable && ModifiedTime(word.c_str(), t)) {
        item.time = {t.year, t.month, t.day, t.hour, t.minute, t.second};
      }
    }
    request.items.push_back(std::move(item));
  }
  fs::ChangeResult r =
      fs::ChangeImage(bytes, source.container, source.converted, request);
  std::vector<unsigned char>().swap(bytes);
  std::string container = Upper(r.container);
  std::string disk = Format("disk %d: ", o.disk);
  for (const fs::Problem& p : r.unsound) Say(Shown(in), disk + ProblemText(p));
  const std::string named =
      r.item < request.items.size() ? request.items[r.item].name : "";
  switch (r.code) {
    case fs::ChangeCode::kOk:
      break;
    case fs::ChangeCode::kNoDisk:
      Say(Shown(in), shell::NoDiskText(o.disk, static_cast<int>(r.value)));
      return kBadInput;
    case fs::ChangeCode::kNoHeader:
      Say(Shown(in), Format("the header of disk %d cannot be read", o.disk));
      return kBadInput;
    case fs::ChangeCode::kNoFileSystem:
      NoFileSystem(in, o.disk, r.evidence);
      return kBadInput;
    case fs::ChangeCode::kNoContainerWriter:
      Say(Shown(in), shell::Article(container) + container +
                         " image: d88fs has no writer for that container "
                         "(d88conv d88 makes a D88 copy it writes into); "
                         "nothing is written");
      return kBadOutput;
    case fs::ChangeCode::kNotWritten:
      Say(Shown(in), disk + FsTitle(r.fsName) + "; d88fs writes into " +
                         WrittenTitles() + " disks; nothing is written");
      return kBadOutput;
    case fs::ChangeCode::kUnsound:
      Say(Shown(in), Format("disk %d: its file system is not sound; nothing "
                            "is written (--force writes into it all the "
                            "same, keeping the clusters at fault as they "
                            "are)",
                            o.disk));
      return kBadInput;
    case fs::ChangeCode::kNotTaken:
      Say(Shown(in),
          (r.taken.error != d88::DiskError::kNone
               ? TakeRefusal(r.taken)
               : Format("disk %d is not one the D88 chain gives", o.disk)) +
              "; it is not written into (d88conv fix writes a copy that can "
              "be)");
      return kBadInput;
    case fs::ChangeCode::kNoLongerReads:
      Say(Shown(in), "the " + container +
                         " image no longer reads as it did; nothing is "
                         "written");
      return kBadInput;
    case fs::ChangeCode::kUnreadable:
      Say(Shown(o.words[r.item + 1]),
          "cannot open: " + OpenErrorReason(errors[r.item]) +
              "; nothing is written");
      return kBadInput;
    case fs::ChangeCode::kRefused:
      return Refused(o, in, *r.writer, r.refusal, named);
    case fs::ChangeCode::kLayoutChanged:
      Say(Shown(in),
          "the disk's layout changed under the writer; nothing is "
          "written");
      return kBadOutput;
    case fs::ChangeCode::kWriteBack:
      Say(Shown(in), shell::Article(container) + container +
                         " image: " + BackWhy(r.back) + "; nothing is written");
      return kBadOutput;
  }
  std::string done;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const fs::ChangeItem& item = request.items[i];
    const std::string& word = o.words[i + 1];
    done += o.verb == "put"
                ? "put " + Shown(word) + " as " + Shown(item.name) +
                      Format(" (%lld bytes)\n",
                             static_cast<long long>(item.data.size()))
            : o.verb == "rm" ? "removed " + Shown(item.name) + "\n"
                             : "made folder " + Shown(item.name) + "\n";
  }
  OutputFile out;
  std::string reason;
  if (!out.Open(path.c_str(), true, reason) ||
      !out.Write(r.bytes.data(), r.bytes.size(), reason)) {
    out.Abandon();
    Say(Shown(in), "cannot write: " + reason);
    return kBadOutput;
  }
  unsigned long names = LinkCount(path.c_str());
  if (!out.Commit(reason)) {
    Say(Shown(in), "cannot write: " + reason);
    return kBadOutput;
  }
  WriteText(stdout, done);
  if (names > 1) {
    Say(Shown(in),
        Format("had %lu names (hard links): only this one holds the change; "
               "the %s the old bytes",
               names, names == 2 ? "other keeps" : "others keep"));
  }
  return 0;
}

int Run(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "--help") {
    WriteText(stdout, std::string(kUsageText) + kHelp);
    return 0;
  }
  if (verb == "--version") {
    WriteText(stdout, "d88fs " D88CUT_VERSION "\n");
    return 0;
  }
  Options o;
  o.verb = verb;
  int status = kUsage;
  if ((verb == "list" || verb == "get" || verb == "cat" || Writes(verb)) &&
      ParseOptions(argc, argv, o)) {
    status = verb == "list"  ? List(o)
             : verb == "get" ? Get(o)
             : verb == "cat" ? Cat(o)
                             : Change(o);
  }
  if (status == kUsage && !said) WriteText(stderr, kUsageText);
  return status;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  int status = Run(argc, argv);
  KeepWindowOpen("");
  return status;
}
