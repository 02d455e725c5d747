#include "conv/Convert.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "image/Format.h"
#include "image/Geometry.h"

namespace {

// Of a double-density disk, the data a track can hold at most.
constexpr int kDoubleDensityTrackBytes = 6250;
// Headers of a track looked at: more than any real track holds.
constexpr int kWalkHeaders = 256;

// The headers of track up to where the next track begins.
int TrackHeaders(D88File& reader, int track, SectorHeader* headers) {
  int found = reader.ReadSectorHeaders(track, headers, kWalkHeaders);
  int limit = TrackLimit(reader, track);
  int inside = 0;
  while (inside < found && headers[inside].offset < limit) ++inside;
  return inside;
}

void PutU16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8 & 0xFF);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, v & 0xFFFF);
  PutU16(b, at + 2, v >> 16);
}

int SizeCode(int size) {
  for (int n = 0; n <= 7; ++n) {
    if (128 << n == size) return n;
  }
  return -1;
}

struct StandardSize {
  std::int64_t bytes;
  RawGeometry geometry;
};

const StandardSize kStandard[] = {
    {327680, {40, 2, 16, 256, 1}},   // 2D
    {655360, {80, 2, 16, 256, 1}},   // 2DD
    {737280, {80, 2, 9, 512, 1}},    // 2DD, 720 KiB
    {1228800, {80, 2, 15, 512, 1}},  // 2HD, 1.2 MB
    {1261568, {77, 2, 8, 1024, 1}},  // 2HD, 1.25 MB
    {1474560, {80, 2, 18, 512, 1}},  // 2HD, 1.44 MB
    {163840, {40, 1, 16, 256, 1}},   // 1D
    {368640, {40, 2, 9, 512, 1}},    // 2D, 360 KiB
};

// A flat image has one number and size of sectors for every track: a track
// with other sizes, sector numbers outside the run, sectors of another
// track's ID, or more sectors than the run is refused; one with fewer is
// missing some.
bool FitsTheRun(const SectorHeader* headers, int found, int track,
                const Geometry& g, const RawGeometry& rg, std::string& why) {
  TrackPlace place = PlaceOf(g.layout, track);
  int last = rg.firstSector + rg.sectors - 1;
  std::string where =
      Format("track %d (C%d H%d)", track, place.cylinder, place.head);
  for (int i = 0; i < found; ++i) {
    const SectorHeader& h = headers[i];
    if (h.c != place.idCylinder || h.h != place.idHead) {
      why = where + " has a sector of another track's ID, " +
            Format("C%d H%d R%d N%d", h.c, h.h, h.r, h.n);
      return false;
    }
    if (h.n != g.sizeCode) {
      why = where + Format(
                        " has a sector of %d bytes (N%d); the disk's are "
                        "%d bytes",
                        h.n <= 7 ? 128 << h.n : 0, h.n, rg.sectorSize);
      return false;
    }
    if (h.r < rg.firstSector || h.r > last) {
      why = where + Format(" has sector R%d, outside the disk's R%d-%d", h.r,
                           rg.firstSector, last);
      return false;
    }
  }
  if (found > rg.sectors) {
    why = where + Format(" holds %d sectors; the disk's tracks hold %d", found,
                         rg.sectors);
    return false;
  }
  return true;
}

}  // namespace

bool ParseGeometry(const std::string& text, RawGeometry& geometry) {
  int values[4] = {0, 0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= text.size() || (text[at] != 'x' && text[at] != 'X')) {
        return false;
      }
      ++at;
    }
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
           at - start < 6) {
      values[i] = values[i] * 10 + (text[at] - '0');
      ++at;
    }
    if (at == start) return false;
  }
  RawGeometry g;
  g.cylinders = values[0];
  g.heads = values[1];
  g.sectors = values[2];
  g.sectorSize = values[3];
  if (at != text.size() || g.cylinders < 1 || g.cylinders > 255 ||
      g.heads < 1 || g.heads > 2 || g.sectors < 1 || g.sectors > 255 ||
      SizeCode(g.sectorSize) < 0 ||
      (g.heads == 1 ? g.cylinders : 2 * g.cylinders) > kTrackCount) {
    return false;
  }
  geometry = g;
  return true;
}

std::string GeometryText(const RawGeometry& g) {
  return Format("%dx%dx%dx%d", g.cylinders, g.heads, g.sectors, g.sectorSize);
}

bool GuessGeometry(std::int64_t size, RawGeometry& geometry) {
  for (const StandardSize& s : kStandard) {
    if (s.bytes == size) {
      geometry = s.geometry;
      return true;
    }
  }
  return false;
}

int MediaFor(const RawGeometry& g) {
  if (g.sectors * g.sectorSize > kDoubleDensityTrackBytes) return 0x20;
  if (g.heads == 1) return g.cylinders > 42 ? 0x40 : 0x30;
  return g.cylinders > 42 ? 0x10 : 0x00;
}

int ParseMedia(const std::string& text) {
  std::string upper;
  for (char ch : text) {
    upper += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  for (int media : {0x00, 0x10, 0x20, 0x30, 0x40}) {
    if (upper == MediaName(media)) return media;
  }
  return -1;
}

std::string NoteText(const SectorNote& n) {
  return Format("track %d (C%d H%d) R%d: ", n.track, n.cylinder, n.head,
                n.sector) +
         n.what;
}

bool D88ToRaw(D88File& reader, unsigned char fill, Bytes& raw,
              RawGeometry& geometry, std::vector<SectorNote>& notes,
              std::string& why) {
  Geometry g = InferGeometry(reader);
  if (g.tracks == 0 || g.sizeCode < 0 || g.sizeCode > 7) {
    why = "the disk holds no sector";
    return false;
  }
  RawGeometry rg;
  rg.cylinders = g.cylinders;
  rg.heads = g.layout == SideLayout::kSingleSided ? 1 : g.heads;
  rg.sectors = g.sectorsPerTrack;
  rg.sectorSize = 128 << g.sizeCode;
  rg.firstSector = g.firstSector;
  int last = rg.firstSector + rg.sectors - 1;

  static SectorHeader headers[kWalkHeaders];
  std::int64_t total = rg.Bytes();
  raw.assign(static_cast<std::size_t>(total), fill);
  std::size_t at = 0;
  for (int c = 0; c < rg.cylinders; ++c) {
    for (int h = 0; h < rg.heads; ++h) {
      int t = TrackAt(g.layout, c, h);
      TrackPlace place = PlaceOf(g.layout, t);
      int found = TrackHeaders(reader, t, headers);
      if (!FitsTheRun(headers, found, t, g, rg, why)) return false;
      for (int r = rg.firstSector; r <= last; ++r) {
        unsigned char* sector = raw.data() + at;
        at += static_cast<std::size_t>(rg.sectorSize);
        int got = reader.ReadSector(t, place.idCylinder, place.idHead, r,
                                    g.sizeCode, sector, rg.sectorSize);
        SectorNote note{t, c, h, r, ""};
        if (got < rg.sectorSize) {
          // The reader leaves what it did not deliver as it was: the fill.
          note.what = got == 0 ? Format("missing, filled with 0x%02X", fill)
                               : Format("%d bytes short, filled with 0x%02X",
                                        rg.sectorSize - got, fill);
          std::memset(sector + got, fill,
                      static_cast<std::size_t>(rg.sectorSize - got));
        }
        for (int i = 0; i < found; ++i) {
          const SectorHeader& s = headers[i];
          if (s.c != place.idCylinder || s.h != place.idHead || s.r != r ||
              s.n != g.sizeCode) {
            continue;
          }
          std::string marks = SectorMarks(s);
          if (!marks.empty()) {
            note.what +=
                (note.what.empty() ? "" : "; ") + marks + ", written as read";
          }
          break;
        }
        if (!note.what.empty()) notes.push_back(note);
      }
    }
  }
  geometry = rg;
  return true;
}

bool RawToD88(const Bytes& raw, const RawGeometry& g, int media,
              const std::string& name, Bytes& d88, std::string& why) {
  int n = SizeCode(g.sectorSize);
  int tracks = g.heads == 1 ? g.cylinders : 2 * g.cylinders;
  if (n < 0 || tracks > kTrackCount || g.sectors < 1 || g.sectors > 0xFFFF) {
    why = "the geometry " + GeometryText(g) + " cannot be a D88 disk";
    return false;
  }
  if (static_cast<std::int64_t>(raw.size()) != g.Bytes()) {
    why = Format("%lld bytes, but %s takes %lld",
                 static_cast<long long>(raw.size()), GeometryText(g).c_str(),
                 static_cast<long long>(g.Bytes()));
    return false;
  }
  if (name.size() > 16) {
    why = "the name takes more than 16 bytes in Shift_JIS";
    return false;
  }
  std::int64_t size = kDiskHeaderSize + std::int64_t{tracks} * g.sectors *
                                            (kSectorHeaderSize + g.sectorSize);
  if (size > 0x7FFFFFFF) {
    why = "the disk would be larger than 2 GiB";
    return false;
  }
  d88.assign(static_cast<std::size_t>(size), 0);
  std::memcpy(d88.data(), name.data(), name.size());
  d88[27] = static_cast<unsigned char>(media);
  PutU32(d88, 28, static_cast<std::uint32_t>(size));
  std::size_t at = kDiskHeaderSize;
  const unsigned char* data = raw.data();
  for (int t = 0; t < tracks; ++t) {
    int c = g.heads == 1 ? t : t / 2, h = g.heads == 1 ? 0 : t % 2;
    PutU32(d88, 32 + 4 * static_cast<std::size_t>(t),
           static_cast<std::uint32_t>(at));
    for (int s = 0; s < g.sectors; ++s) {
      d88[at] = static_cast<unsigned char>(c);
      d88[at + 1] = static_cast<unsigned char>(h);
      d88[at + 2] = static_cast<unsigned char>(g.firstSector + s);
      d88[at + 3] = static_cast<unsigned char>(n);
      PutU16(d88, at + 4, static_cast<unsigned>(g.sectors));
      PutU16(d88, at + 14, static_cast<unsigned>(g.sectorSize));
      at += kSectorHeaderSize;
      std::memcpy(d88.data() + at, data,
                  static_cast<std::size_t>(g.sectorSize));
      data += g.sectorSize;
      at += static_cast<std::size_t>(g.sectorSize);
    }
  }
  return true;
}

bool SplitDisks(D88File& reader, const Bytes& file, std::vector<Bytes>& disks,
                std::string& why) {
  std::vector<DiskSpan> spans;
  if (!ListDisks(reader, static_cast<std::int64_t>(file.size()), spans, why)) {
    return false;
  }
  disks.clear();
  for (const DiskSpan& d : spans) {
    // ListDisks found each span inside the file.
    const unsigned char* start =
        file.data() + static_cast<std::size_t>(d.offset);
    disks.emplace_back(start, start + static_cast<std::size_t>(d.size));
  }
  return true;
}

bool ListDisks(D88File& reader, std::int64_t fileLength,
               std::vector<DiskSpan>& disks, std::string& why) {
  disks.clear();
  int count = reader.DiskCount();
  if (count == 0) {
    why = "no disk: the file is shorter than a disk header (688 bytes)";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!reader.SelectDisk(i)) {
      why = Format("disk %d: its header cannot be read", i + 1);
      return false;
    }
    std::int64_t offset = reader.DiskOffset();
    std::uint32_t size = static_cast<std::uint32_t>(reader.DiskSize());
    if (size < kDiskHeaderSize || offset + size > fileLength) {
      why = Format(
          "disk %d is not whole: its size field says %u bytes, the "
          "file holds %lld from its start",
          i + 1, size, static_cast<long long>(fileLength - offset));
      return false;
    }
    disks.push_back({offset, size});
  }
  const DiskSpan& last = disks.back();
  if (count == kMaxDisks &&
      fileLength - (last.offset + last.size) >= kDiskHeaderSize) {
    why = "more than 64 disks: the ones after the 64th would be lost";
    return false;
  }
  return true;
}
