#include "info/Sector.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "fs/FileSystem.h"
#include "fs/Text.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "image/Geometry.h"

namespace {

// Sectors of one ID shown at most: a hostile disk may hold thousands.
constexpr std::size_t kMostShown = 64;
// Uses kept for one sector (files whose chains cross there, and tables).
constexpr std::size_t kMostUses = 8;

// What the file system reads a sector as: "ipl", "fat", "directory",
// "idSector", "bootProgram", "file" (with the file's path).
struct Use {
  std::string what, path;
  bool operator==(const Use& o) const {
    return what == o.what && path == o.path;
  }
};

const char* FsTitle(const std::string& name) {
  return name == "n88"       ? "N88-BASIC"
         : name == "hubasic" ? "Hu-BASIC"
         : name == "fbasic"  ? "F-BASIC"
         : name == "fat12"   ? "FAT12"
                             : "";
}

std::string UseText(const Use& u) {
  if (u.what == "file") return "a sector of the file " + EscapeControls(u.path);
  if (u.what == "fat") return "the FAT";
  if (u.what == "directory") {
    return u.path.empty()
               ? "the directory"
               : "the directory of the folder " + EscapeControls(u.path);
  }
  if (u.what == "idSector") return "the ID sector";
  if (u.what == "bootProgram") return "the boot program the IPL loads";
  if (u.what == "bootSector") return "the boot sector";
  return "the IPL sector (the first sector, which the machine loads at start)";
}

// Each sector's uses, by the offset of its header in the disk.
using Uses = std::map<int, std::vector<Use>>;

void AddUse(Uses& uses, int offset, const Use& use) {
  std::vector<Use>& at = uses[offset];
  if (at.size() < kMostUses &&
      std::find(at.begin(), at.end(), use) == at.end()) {
    at.push_back(use);
  }
}

// What the disk's file system reads, sector by sector: it is found once,
// then opened again by its name with every read watched, a step at a time
// (its tables, its boot entry, its directories, each file), so that each
// sector read is put down to the step that read it.
std::string FindUses(D88File& reader, const DiskModel& disk, Uses& uses) {
  std::string name;
  {
    fs::Sectors sectors(reader, disk);
    std::string why;
    std::vector<fs::Problem> problems;
    std::unique_ptr<fs::FileSystem> found =
        fs::Open(sectors, "", why, problems);
    if (!found) return "";
    name = found->Name();
  }
  fs::Sectors sectors(reader, disk);
  int spt = sectors.geometry().sectorsPerTrack;
  Use step{"tables", ""};
  // Hu-BASIC and FAT12 read their directories while they are opened (and
  // keep what they read): the FAT's sectors first, then the directory's.
  // FAT12's directory begins with the first sector that holds a listed
  // entry's stored name.
  std::vector<SectorHeader> order;
  int fatCylinder = -1, fatHead = -1, fatR = -1;
  sectors.watch = [&](int cylinder, int head, int r, const SectorHeader& h) {
    if (step.what != "tables") {
      AddUse(uses, h.offset, step);
      return;
    }
    Use use{"fat", ""};
    if (name == "n88") {
      // The system track: the directory in R1 to spt - 4, the ID sector,
      // then the three copies of the FAT.
      use.what = r > spt - 4 ? "fat" : "directory";
    } else if (name == "fbasic") {
      // The ID sector C0 H0 R3, the FAT C1 H0 R1, the directory from R4.
      use.what = cylinder == 0 && head == 0 && r == 3   ? "idSector"
                 : cylinder == 1 && head == 0 && r == 1 ? "fat"
                                                        : "directory";
    } else if (name == "hubasic") {
      // The FAT is read first, one or two sectors in a row; the directory
      // follows two sectors on (on the 2HD disk, on the same track).
      if (fatCylinder < 0) {
        fatCylinder = cylinder;
        fatHead = head;
        fatR = r;
      }
      use.what = cylinder == fatCylinder && head == fatHead && r >= fatR &&
                         r < fatR + 2
                     ? "fat"
                     : "directory";
    } else {
      order.push_back(h);
      return;
    }
    AddUse(uses, h.offset, use);
  };
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> opened =
      fs::Open(sectors, name, why, problems);
  if (!opened) return "";
  step = {"ipl", ""};
  fs::Boot boot;
  bool hasBoot = opened->BootEntry(boot);
  step = {"directory", ""};
  std::vector<fs::File> files = opened->List(problems);
  if (!order.empty()) {
    // FAT12: the boot sector first, then the FAT, then the directories.
    AddUse(uses, order[0].offset, Use{"bootSector", ""});
    bool directory = false;
    for (std::size_t k = 1; k < order.size(); ++k) {
      const SectorHeader& h = order[k];
      std::vector<unsigned char> data(
          static_cast<std::size_t>(std::max(0, h.dataSize)));
      int got = data.empty() ? 0
                             : reader.ReadBytes(disk.extent.offset + h.offset +
                                                    kSectorHeaderSize,
                                                data.data(), h.dataSize);
      for (int at = 0; !directory && at + 32 <= got; at += 32) {
        for (const fs::File& f : files) {
          if (!f.raw.empty() && f.raw.size() <= 32 &&
              std::equal(f.raw.begin(), f.raw.end(), data.begin() + at)) {
            directory = true;
            break;
          }
        }
      }
      AddUse(uses, h.offset, Use{directory ? "directory" : "fat", ""});
    }
  }
  for (const fs::File& f : files) {
    if (f.folder) continue;
    step = {"file", f.path};
    fs::Bytes bytes;
    std::vector<fs::Problem> faults;
    opened->Extract(f, bytes, faults);
  }
  // The boot program of Hu-BASIC's boot entry: linear sectors from its
  // first, as many as its size needs, on tracks of spt sectors.
  step = {"bootProgram", ""};
  if (hasBoot && spt > 0) {
    long long count = std::min<long long>((boot.size + 255) / 256, 65536);
    unsigned char scratch[256];
    for (long long k = 0; k < count; ++k) {
      long long s = boot.sector + k;
      long long track = s / spt;
      if (track / 2 > 255) break;
      sectors.Read(static_cast<int>(track / 2), static_cast<int>(track % 2),
                   static_cast<int>(s % spt) + 1, scratch, 256);
    }
  }
  // The root directory's sectors after its first unused entry, which the
  // listing does not read: Hu-BASIC's and FAT12's lie where their layout
  // puts them.
  {
    Use directory{"directory", ""};
    sectors.watch = [&](int, int, int, const SectorHeader& h) {
      if (uses.find(h.offset) == uses.end()) AddUse(uses, h.offset, directory);
    };
    std::vector<unsigned char> scratch(4096);
    for (const fs::FileSystem::Place& p : opened->RootDirectory()) {
      sectors.Read(p.cylinder, p.head, p.r, scratch.data(),
                   static_cast<int>(scratch.size()));
    }
  }
  // The disk's first sector, where nothing else claims it, is the one the
  // IPL ROM loads (FAT12's boot sector is named above).
  step = {"ipl", ""};
  if (name != "fat12") {
    unsigned char scratch[256];
    sectors.watch = [&](int, int, int, const SectorHeader& h) {
      if (uses.find(h.offset) == uses.end()) AddUse(uses, h.offset, step);
    };
    sectors.Read(0, 0, 1, scratch, 256);
  }
  // The directory ends at its first unused entry, and the sectors after it
  // are not read, but they are the directory's: on N88-BASIC's system
  // track (the track of the FAT) R1 to spt - 4, and its ID sector, spt - 3,
  // which no listing reads; F-BASIC's C1 H0 R4-R16 and C1 H1 R1-R16.
  if (name == "n88" || name == "fbasic") {
    for (const TrackModel& t : disk.tracks) {
      bool fat = false;
      for (const SectorHeader& h : t.sectors) {
        auto found = uses.find(h.offset);
        fat = fat || (found != uses.end() && found->second[0].what == "fat");
      }
      TrackPlace place = PlaceOf(sectors.geometry().layout, t.index);
      for (const SectorHeader& h : t.sectors) {
        if (uses.find(h.offset) != uses.end() || h.c != place.idCylinder ||
            h.h != place.idHead) {
          continue;
        }
        if (name == "n88" && fat && h.r >= 1 && h.r <= spt - 3) {
          AddUse(uses, h.offset,
                 Use{h.r == spt - 3 ? "idSector" : "directory", ""});
        } else if (name == "fbasic" && place.cylinder == 1 &&
                   ((place.head == 0 && h.r >= 4 && h.r <= 16) ||
                    (place.head == 1 && h.r >= 1 && h.r <= 16))) {
          AddUse(uses, h.offset, Use{"directory", ""});
        }
      }
    }
  }
  return name;
}

const char* DensityText(int density) {
  return density == 0x40   ? "FM (single density)"
         : density == 0x00 ? "MFM (double density)"
         : density == 0x01 ? "MFM (high density)"
                           : "";
}

struct Found {
  int track;
  SectorHeader header;
};

}  // namespace

int ShowSector(D88File& reader, const std::string& path, const SectorQuery& q,
               const Sink& out, const Sink& problems) {
  std::string shown = EscapeControls(path);
  std::int64_t length = reader.FileLength();
  std::vector<DiskExtent> extents = ListDiskExtents(reader, length);
  int count = static_cast<int>(extents.size());
  if (q.disk >= count) {
    problems(shown + Format(": has no disk %d (it holds %d %s, numbered "
                            "from 0)\n",
                            q.disk, count, count == 1 ? "disk" : "disks"));
    return 2;
  }
  DiskModel disk = ReadDiskModel(reader, extents, q.disk, length);
  if (!disk.headerRead) {
    problems(shown +
             Format(": the header of disk %d cannot be read\n", q.disk));
    return 2;
  }
  std::vector<Found> found;
  std::size_t more = 0;
  for (const TrackModel& t : disk.tracks) {
    if (t.state != TrackState::kRead) continue;
    for (const SectorHeader& h : t.sectors) {
      if (h.c != q.c || h.h != q.h || h.r != q.r) continue;
      if (found.size() < kMostShown) {
        found.push_back({t.index, h});
      } else {
        ++more;
      }
    }
  }
  std::string id = Format("C%d H%d R%d", q.c, q.h, q.r);
  if (found.empty()) {
    if (q.json) {
      out(
          Format("{\"format\":1,\"file\":%s,\"disk\":%d,\"c\":%d,\"h\":%d,"
                 "\"r\":%d,\"fileSystem\":null,\"sectors\":[],"
                 "\"omitted\":0}\n",
                 JsonString(path).c_str(), q.disk, q.c, q.h, q.r));
    }
    problems(shown + Format(": disk %d: no sector ", q.disk) + id + "\n");
    return 2;
  }
  Uses uses;
  std::string fsName = FindUses(reader, disk, uses);
  fs::Code code = fs::CodeOf(fsName);
  std::string text, json;
  SideLayout layout = InferGeometry(disk).layout;
  if (found.size() + more > 1) {
    text += shown +
            Format(" disk %d: %lld sectors with the ID ", q.disk,
                   static_cast<long long>(found.size() + more)) +
            id +
            (more > 0 ? Format("; the first %lld",
                               static_cast<long long>(found.size()))
                      : "") +
            "\n";
  }
  for (std::size_t k = 0; k < found.size(); ++k) {
    const SectorHeader& h = found[k].header;
    TrackPlace place = PlaceOf(layout, found[k].track);
    std::vector<unsigned char> data(static_cast<std::size_t>(h.dataSize));
    int got = h.dataSize == 0 ? 0
                              : reader.ReadBytes(disk.extent.offset + h.offset +
                                                     kSectorHeaderSize,
                                                 data.data(), h.dataSize);
    if (got < 0) got = 0;
    data.resize(static_cast<std::size_t>(got));
    std::string marks = SectorMarks(h);
    const char* density = DensityText(h.density);
    std::string densityText =
        *density != 0 ? density : Format("density 0x%02X", h.density);
    const std::vector<Use>* used = nullptr;
    auto u = uses.find(h.offset);
    if (u != uses.end()) used = &u->second;
    if (!q.json) {
      text += Format(
          "sector C%d H%d R%d N%d of track %d (cylinder %d head "
          "%d), at 0x%X of the disk\n",
          h.c, h.h, h.r, h.n, found[k].track, place.cylinder, place.head,
          h.offset);
      text += "  " + densityText + ", " +
              (marks.empty() ? std::string("no marks") : marks) +
              Format(" (status 0x%02X)", h.status) +
              Format(", %d bytes of data", h.dataSize);
      if (h.n >= 0 && h.n <= 7 && h.dataSize != (128 << h.n)) {
        text += Format(" (N%d means %d)", h.n, 128 << h.n);
      }
      text += "\n";
      if (got < h.dataSize) {
        text += Format("  only %d of its bytes are in the file\n", got);
      }
      if (used != nullptr) {
        std::string all;
        for (const Use& one : *used) {
          all += (all.empty() ? "" : "; ") + UseText(one);
        }
        text += std::string("  ") + FsTitle(fsName) + ": " + all + "\n";
      } else if (!fsName.empty()) {
        text += std::string("  ") + FsTitle(fsName) +
                ": not used by the file system\n";
      }
      for (int at = 0; at < got; at += 16) {
        int n = std::min(16, got - at);
        text += fs::HexLine(at, data.data() + at, n, code) + "\n";
      }
    } else {
      std::string usesJson = "[";
      if (used != nullptr) {
        for (std::size_t i = 0; i < used->size(); ++i) {
          usesJson += (i == 0 ? "" : ",") + std::string("{\"use\":") +
                      JsonString((*used)[i].what) + ",\"path\":" +
                      ((*used)[i].path.empty() ? std::string("null")
                                               : JsonString((*used)[i].path)) +
                      "}";
        }
      }
      usesJson += "]";
      json +=
          std::string(k == 0 ? "" : ",") +
          Format(
              "{\"track\":%d,\"cylinder\":%d,\"head\":%d,\"c\":%d,"
              "\"h\":%d,\"r\":%d,\"n\":%d,\"offset\":%d,\"density\":%d,"
              "\"fm\":%s,\"deleted\":%s,\"status\":%d,\"statusName\":",
              found[k].track, place.cylinder, place.head, h.c, h.h, h.r, h.n,
              h.offset, h.density, h.density == 0x40 ? "true" : "false",
              h.deleted != 0 ? "true" : "false", h.status) +
          (*SectorStatusName(h.status) != 0
               ? JsonString(SectorStatusName(h.status))
               : std::string("null")) +
          Format(",\"dataSize\":%d,\"read\":%d,\"uses\":", h.dataSize, got) +
          usesJson + ",\"bytes\":\"" + fs::HexDigits(data.data(), data.size()) +
          "\"";
      if (q.dump) {
        json += ",\"dump\":[";
        for (int at = 0; at < got; at += 16) {
          json += (at == 0 ? "" : ",") +
                  JsonString(fs::HexLine(at, data.data() + at,
                                         std::min(16, got - at), code));
        }
        json += "]";
      }
      json += "}";
    }
  }
  if (q.json) {
    out(Format("{\"format\":1,\"file\":%s,\"disk\":%d,\"c\":%d,\"h\":%d,"
               "\"r\":%d,\"fileSystem\":",
               JsonString(path).c_str(), q.disk, q.c, q.h, q.r) +
        (fsName.empty() ? std::string("null") : JsonString(fsName)) +
        ",\"sectors\":[" + json +
        Format("],\"omitted\":%lld}\n", static_cast<long long>(more)));
  } else {
    out(text);
  }
  return 0;
}
