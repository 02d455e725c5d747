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

// What each sector of the disk is to its file system: its own structures
// where its layout puts them; then, opened again by its name with every
// read watched a step at a time, the folders it reads (the sectors its
// opening or listing reads that are none of those structures), each file's
// sectors, and the boot program and first sector the IPL loads.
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
  // Hu-BASIC and FAT12 read their folders while they are opened: what that
  // reads is put down once the layout is known.
  std::vector<int> opening;
  sectors.watch = [&](int, int, int, const SectorHeader& h) {
    opening.push_back(h.offset);
  };
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> opened =
      fs::Open(sectors, name, why, problems);
  if (!opened) return "";
  Use step{"", ""};
  sectors.watch = [&](int, int, int, const SectorHeader& h) {
    AddUse(uses, h.offset, step);
  };
  std::vector<unsigned char> scratch(4096);
  for (const fs::FileSystem::Area& a : opened->Layout()) {
    step = {a.what, ""};
    sectors.Read(a.cylinder, a.head, a.r, scratch.data(),
                 static_cast<int>(scratch.size()));
  }
  step = {"directory", ""};
  for (int offset : opening) {
    if (uses.find(offset) == uses.end()) AddUse(uses, offset, step);
  }
  step = {"ipl", ""};
  fs::Boot boot;
  bool hasBoot = opened->BootEntry(boot);
  step = {"directory", ""};
  std::vector<fs::File> files = opened->List(problems);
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
    for (long long k = 0; k < count; ++k) {
      long long s = boot.sector + k;
      long long track = s / spt;
      if (track / 2 > 255) break;
      sectors.Read(static_cast<int>(track / 2), static_cast<int>(track % 2),
                   static_cast<int>(s % spt) + 1, scratch.data(), 256);
    }
  }
  // The disk's first sector, where nothing else claims it, is the one the
  // IPL ROM loads (FAT12's is its boot sector).
  step = {"ipl", ""};
  sectors.watch = [&](int, int, int, const SectorHeader& h) {
    if (uses.find(h.offset) == uses.end()) AddUse(uses, h.offset, step);
  };
  sectors.Read(0, 0, 1, scratch.data(), 256);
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
