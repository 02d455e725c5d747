// The HFE reader: the track list checked against the file, each cylinder's
// cells read once, each side's revolution read for its sectors.
#include "formats/Hfe.h"

#include <algorithm>
#include <string>
#include <utility>

#include "formats/Containers.h"
#include "image/Layout.h"

namespace formats {

namespace {

using Values = std::vector<std::pair<const char*, long long>>;

Values With(Values base, Values more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

}  // namespace

ReadAt ReadFromBytes(const unsigned char* data, std::size_t size) {
  return [data, size](std::int64_t at, std::size_t n, unsigned char* into) {
    if (at < 0 || static_cast<std::uint64_t>(at) > size ||
        n > size - static_cast<std::size_t>(at)) {
      return false;
    }
    if (n > 0)
      std::copy(data + at, data + at + static_cast<std::ptrdiff_t>(n), into);
    return true;
  };
}

ReadAt ReadFromFile(std::FILE* file) {
  // HFE files are small: 255 cylinders of 64 KiB at most.
  return [file](std::int64_t at, std::size_t n, unsigned char* into) {
    return at >= 0 && at < 0x7FFFFFFF &&
           std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(into, 1, n, file) == n;
  };
}

namespace {

// Why a cylinder of the track list is read or left out.
enum class Left {
  kRead,
  kNoCells,    // its entry gives no cells (length 0, or the list's FF)
  kListShort,  // the track list ends before its entry
  kIntoList,   // its cells would lie on the header or the track list
  kOverlaps,   // its cells lie on another cylinder's
  kPastEnd,    // its cells begin past the end of the file
};

struct CylinderPlace {
  Left left = Left::kRead;
  int other = -1;  // kOverlaps: the cylinder whose cells these are
  int length = 0;  // bytes of both sides' cells
  std::int64_t at = 0, want = 0, have = 0;
};

// Each cylinder of the list, where its cells are or why they are not read.
// The list is as long as the header says, but ends where the file does, or
// where a cylinder's cells begin inside it (a header claiming more
// cylinders than its list holds); the cells of a cylinder are its own, so
// the work stays in proportion to the file.
std::vector<CylinderPlace> PlaceCylinders(
    const std::vector<unsigned char>& list, std::int64_t listAt, int cylinders,
    std::int64_t size) {
  std::vector<CylinderPlace> places(static_cast<std::size_t>(cylinders));
  std::int64_t listEnd = listAt + static_cast<std::int64_t>(list.size());
  for (int c = 0; c < cylinders; ++c) {
    CylinderPlace& p = places[static_cast<std::size_t>(c)];
    std::int64_t entryAt = listAt + 4 * std::int64_t{c};
    if (entryAt + 4 > listEnd) {
      p.left = Left::kListShort;
      continue;
    }
    const unsigned char* entry = list.data() + 4 * c;
    unsigned block = d88::GetU16(entry), raw = d88::GetU16(entry + 2);
    p.length = static_cast<int>(raw & ~1u);
    if (p.length == 0 || (block == 0xFFFF && raw == 0xFFFF)) {
      p.left = Left::kNoCells;
      continue;
    }
    p.at = std::int64_t{block} * track::kHfeBlock;
    p.want = std::int64_t{(p.length / 2 + 255) / 256} * track::kHfeBlock;
    std::int64_t end = p.at + p.want;
    if (p.at >= entryAt + 4 && p.at < listEnd) listEnd = p.at;
    if (p.at < track::kHfeBlock || (p.at < listEnd && listAt < end)) {
      p.left = Left::kIntoList;
      continue;
    }
    if (p.at >= size) {
      p.left = Left::kPastEnd;
      continue;
    }
    for (int k = 0; k < c && p.left == Left::kRead; ++k) {
      const CylinderPlace& o = places[static_cast<std::size_t>(k)];
      if (o.left == Left::kRead && p.at < o.at + o.want && o.at < end) {
        p.left = Left::kOverlaps;
        p.other = k;
      }
    }
    p.have = std::min(p.want, size - p.at);
  }
  return places;
}

// The code of a note for cylinders left out for a reason that may span
// many of them (named as one range), or null.
const char* RangeCode(Left left) {
  return left == Left::kNoCells     ? "noCells"
         : left == Left::kListShort ? "listShort"
                                    : nullptr;
}

}  // namespace

bool ReadHfe(const ReadAt& read, std::int64_t size, HfeDisk& disk,
             Note& refusal) {
  disk = HfeDisk{};
  unsigned char first[track::kHfeBlock];
  if (size < track::kHfeBlock || !read(0, sizeof first, first)) {
    refusal = Note{"notHfe", {}};
    return false;
  }
  if (track::IsHfe3(first)) {
    refusal = Note{"hfe3", {}};
    return false;
  }
  track::HfeHeader& h = disk.header;
  if (!track::DecodeHfeHeader(first, h)) {
    refusal = Note{"notHfe", {}};
    return false;
  }
  // The entries the file holds of the list the header claims.
  std::int64_t listAt = std::int64_t{h.trackList} * track::kHfeBlock;
  std::int64_t listBytes =
      std::min<std::int64_t>(std::int64_t{h.cylinders} * 4, size - listAt);
  if (listBytes < 4) {
    refusal = Note{"noTrack", {}};
    return false;
  }
  std::vector<unsigned char> list(static_cast<std::size_t>(listBytes & ~3));
  if (!read(listAt, list.size(), list.data())) {
    refusal = Note{"noTrack", {}};
    return false;
  }
  std::vector<CylinderPlace> places =
      PlaceCylinders(list, listAt, h.cylinders, size);
  int perCylinder = h.sides == 2 ? 2 : 1;
  int usable = std::min(h.cylinders, d88::kTrackCount / perCylinder);
  disk.tracks.assign(static_cast<std::size_t>(usable * perCylinder), {});
  // Cylinders past what a D88 disk holds, from the first to the last whose
  // cells are there.
  int lastBeyond = -1;
  for (int c = usable; c < h.cylinders; ++c) {
    if (places[static_cast<std::size_t>(c)].left == Left::kRead) lastBeyond = c;
  }
  std::vector<unsigned char> blocks;
  for (int c = 0; c < h.cylinders; ++c) {
    const CylinderPlace& p = places[static_cast<std::size_t>(c)];
    if (const char* code = RangeCode(p.left)) {
      int to = c;
      while (to + 1 < h.cylinders &&
             places[static_cast<std::size_t>(to + 1)].left == p.left) {
        ++to;
      }
      disk.notes.push_back(
          Note{code, {{"from", c}, {"to", to}, {"cylinders", h.cylinders}}});
      c = to;
      continue;
    }
    if (p.left == Left::kIntoList) {
      disk.notes.push_back(Note{"intoList", {{"cylinder", c}}});
      continue;
    }
    if (p.left == Left::kOverlaps) {
      disk.notes.push_back(
          Note{"overlapsCells", {{"cylinder", c}, {"other", p.other}}});
      continue;
    }
    if (p.left == Left::kPastEnd) {
      disk.notes.push_back(Note{"unreadableTrack", {{"cylinder", c}}});
      continue;
    }
    if (c >= usable) {
      if (c == usable ||
          places[static_cast<std::size_t>(c - 1)].left != Left::kRead) {
        // One note for the run of cylinders read but left out from here.
        int to = c;
        while (to + 1 <= lastBeyond &&
               places[static_cast<std::size_t>(to + 1)].left == Left::kRead) {
          ++to;
        }
        disk.notes.push_back(
            Note{"cylindersLeftOut", {{"from", c}, {"to", to}}});
      }
      continue;
    }
    blocks.assign(static_cast<std::size_t>(p.want), 0);
    if (!read(p.at, static_cast<std::size_t>(p.have), blocks.data())) {
      disk.notes.push_back(Note{"unreadableTrack", {{"cylinder", c}}});
      continue;
    }
    disk.cylinders = c + 1;
    // The file ends inside the cylinder's cells: what they held past it is
    // gone, which the sectors read from the rest do not show.
    if (p.have < p.want) {
      disk.notes.push_back(Note{"cellsCut", {{"cylinder", c}}});
    }
    for (int side = 0; side < perCylinder; ++side) {
      std::vector<unsigned char> cells =
          track::SideCells(blocks.data(), p.length, side);
      track::TrackIn in =
          track::ReadTrack(cells.data(), static_cast<int>(cells.size()));
      if (in.strayData > 0) {
        disk.notes.push_back(
            Note{"strayData",
                 {{"cylinder", c}, {"side", side}, {"count", in.strayData}}});
      }
      for (const track::SectorIn& s : in.sectors) {
        Values id = {{"cylinder", c}, {"side", side}, {"c", s.c},
                     {"h", s.h},      {"r", s.r},     {"n", s.n}};
        long long bytes = static_cast<long long>(s.data.size());
        if (s.cut) {
          disk.notes.push_back(Note{"cutShort", id});
        } else if (s.runsOn) {
          disk.notes.push_back(Note{"runsOn", With(id, {{"bytes", bytes}})});
        } else if (s.dataMark != 0 && s.dataCrcOk &&
                   bytes != 128LL << std::min(s.n, 7)) {
          disk.notes.push_back(Note{"oddLength", With(id, {{"bytes", bytes}})});
        }
      }
      disk.tracks[static_cast<std::size_t>(c * perCylinder + side)] =
          std::move(in.sectors);
    }
  }
  bool any = false;
  for (const auto& t : disk.tracks) any = any || !t.empty();
  if (!any) {
    refusal = Note{"noTrack", {}};
    return false;
  }
  // The media from the rate and the cylinders read, not those the header
  // claims.
  bool two = h.sides == 2, many = disk.cylinders > 42;
  disk.media = h.kbps >= 400 ? 0x20
               : two         ? (many ? 0x10 : 0x00)
                             : (many ? 0x40 : 0x30);
  return true;
}

int HfeSectorStatus(const track::SectorIn& s) {
  return !s.idMark                          ? disk::kStatusNoId
         : !s.idCrcOk                       ? disk::kStatusIdCrc
         : s.dataMark == 0 || !s.dataMarked ? disk::kStatusNoData
         : !s.dataCrcOk                     ? disk::kStatusDataCrc
                                            : disk::kStatusOk;
}

disk::Disk HfeToDisk(const HfeDisk& hfe) {
  disk::Disk d;
  d.heads = hfe.header.sides == 1 ? 1 : 2;
  d.writeProtected = !hfe.header.writeAllowed;
  d.d88.media = static_cast<std::uint8_t>(hfe.media);
  d.d88.writeProtect = d.writeProtected ? d88::kWriteProtected : 0;
  // The entries run cylinder * sides + side, as D88 numbers a disk of one
  // side as well as of two; as many as the cylinders read, those without a
  // sector absent.
  std::size_t entries = static_cast<std::size_t>(hfe.cylinders) *
                        static_cast<std::size_t>(d.heads);
  d.tracks.resize(std::min(entries, hfe.tracks.size()));
  for (std::size_t t = 0; t < hfe.tracks.size(); ++t) {
    const std::vector<track::SectorIn>& in = hfe.tracks[t];
    if (in.empty()) continue;
    disk::Track& track = d.At(static_cast<int>(t));
    track.present = true;
    track.sectors.reserve(in.size());
    for (const track::SectorIn& s : in) {
      disk::Sector out;
      out.c = static_cast<std::uint8_t>(s.c);
      out.h = static_cast<std::uint8_t>(s.h);
      out.r = static_cast<std::uint8_t>(s.r);
      out.n = static_cast<std::uint8_t>(s.n);
      out.fm = s.fm;
      out.rateKbps = hfe.header.kbps;
      out.deleted = s.dataMark == 0xF8;
      out.status = static_cast<std::uint8_t>(HfeSectorStatus(s));
      out.data = s.data;
      track.sectors.push_back(std::move(out));
    }
  }
  return d;
}

int RecogniseHfe(const unsigned char* data, std::size_t size) {
  return size >= 8 && (track::IsHfe(data) || track::IsHfe3(data)) ? kBySignature
                                                                  : kNot;
}

ReadResult ReadHfeImage(const unsigned char* data, std::size_t size) {
  if (size < 8 || !(track::IsHfe(data) || track::IsHfe3(data))) {
    return Fail(Code::kSignature, 0, 0);
  }
  if (track::IsHfe3(data)) return Fail(Code::kVersion, 0, 3);
  HfeDisk hfe;
  Note refusal;
  if (!ReadHfe(ReadFromBytes(data, size), static_cast<std::int64_t>(size), hfe,
               refusal)) {
    std::string code = refusal.code;
    if (code == "noTrack") return Fail(Code::kEmpty, 0, 0);
    if (size < track::kHfeBlock) {
      return Fail(Code::kTruncated, 0, track::kHfeBlock,
                  static_cast<std::int64_t>(size));
    }
    return Fail(Code::kField, 0x08, data[0x08]);
  }
  ReadResult r;
  r.disks.push_back(HfeToDisk(hfe));
  r.notes = std::move(hfe.notes);
  return r;
}

}  // namespace formats
