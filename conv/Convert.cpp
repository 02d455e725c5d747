#include "conv/Convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "image/D88Writer.h"
#include "image/DiskExtent.h"
#include "image/Format.h"
#include "image/Geometry.h"
#include "image/Media.h"
#include "shell/Numbers.h"

namespace {

// The headers of track up to where the next track begins; an entry that
// shares an earlier one's offset holds that entry's sectors. Null for an
// entry the table leaves out.
const TrackModel* TrackOf(const DiskModel& disk, int track) {
  for (const TrackModel& t : disk.tracks) {
    if (t.index != track) continue;
    if (t.state == TrackState::kSameAs) return TrackOf(disk, t.sameAs);
    return &t;
  }
  return nullptr;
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
bool FitsTheRun(const SectorHeader* headers, int found, int held, int differing,
                int track, const Geometry& g, const RawGeometry& rg,
                std::string& why, Refusal& refusal) {
  TrackPlace place = PlaceOf(g.layout, track);
  int last = rg.firstSector + rg.sectors - 1;
  // Worded only for a refusal: most tracks fit.
  auto where = [&] {
    return Format("track %d (C%d H%d)", track, place.cylinder, place.head);
  };
  auto refuse = [&](const char* code,
                    std::vector<std::pair<const char*, long long>> values) {
    values.insert(values.begin(),
                  {{"track", track}, {"c", place.cylinder}, {"h", place.head}});
    refusal = Refusal{code, std::move(values)};
    return false;
  };
  for (int i = 0; i < found; ++i) {
    const SectorHeader& h = headers[i];
    if (h.c != place.idCylinder || h.h != place.idHead) {
      why = where() + " has a sector of another track's ID, " +
            Format("C%d H%d R%d N%d", h.c, h.h, h.r, h.n);
      return refuse("foreignId",
                    {{"sc", h.c}, {"sh", h.h}, {"sr", h.r}, {"sn", h.n}});
    }
    if (h.n != g.sizeCode) {
      int bytes = h.n <= 7 ? 128 << h.n : 0;
      why = where() + Format(
                          " has a sector of %d bytes (N%d); the disk's are "
                          "%d bytes",
                          bytes, h.n, rg.sectorSize);
      return refuse("otherSize",
                    {{"bytes", bytes}, {"n", h.n}, {"size", rg.sectorSize}});
    }
    if (h.r < rg.firstSector || h.r > last) {
      why = where() + Format(" has sector R%d, outside the disk's R%d-%d", h.r,
                             rg.firstSector, last);
      return refuse("outsideRun",
                    {{"r", h.r}, {"first", rg.firstSector}, {"last", last}});
    }
  }
  if (held > rg.sectors) {
    why = where() + Format(" holds %d sectors; the disk's tracks hold %d", held,
                           rg.sectors);
    if (differing >= 0) {
      why += Format(" (R%d is there more than once, the copies differ)",
                    differing);
    }
    return refuse("tooMany", {{"found", held}, {"sectors", rg.sectors}});
  }
  return true;
}

// Whether two headers of one ID are copies of one sector: the same marks,
// the same length and the same bytes, each copy whole in the file.
bool Alike(D88File& reader, const RawPlan& plan, const SectorHeader& a,
           const SectorHeader& b) {
  if (a.density != b.density || a.deleted != b.deleted ||
      a.status != b.status || a.dataSize != b.dataSize) {
    return false;
  }
  // A data size is 16 bits.
  static unsigned char first[0x10000], second[0x10000];
  int n = a.dataSize;
  // Both whole in the file: a copy the file's end cuts is not known alike.
  return reader.ReadBytes(plan.diskOffset + a.offset + kSectorHeaderSize, first,
                          n) == n &&
         reader.ReadBytes(plan.diskOffset + b.offset + kSectorHeaderSize,
                          second, n) == n &&
         std::memcmp(first, second, static_cast<std::size_t>(n)) == 0;
}

// The first of a disk's tracks that hold sectors, when the end of the file
// cuts every one of them before the last header its headers' count gives:
// then no track shows how many sectors the disk's tracks hold.
const TrackModel* NoWholeTrack(const DiskModel& disk) {
  const TrackModel* cut = nullptr;
  for (const TrackModel& t : disk.tracks) {
    if (t.state != TrackState::kRead || t.found == 0) continue;
    if (t.end != TrackEnd::kEndOfFile || t.found >= t.mostCount) return nullptr;
    if (cut == nullptr) cut = &t;
  }
  return cut;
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
    // Each field is a number by the options' one rule; the bound only
    // keeps the checks below from overflowing.
    std::size_t end = text.find_first_of("xX", at);
    if (end == std::string::npos) end = text.size();
    if (!ParseNumber(text.substr(at, end - at), 65535, NumberForm::kDecimal,
                     values[i])) {
      return false;
    }
    at = end;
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

bool GuessGeometry(std::int64_t size, RawGeometry& geometry,
                   const unsigned char* head, std::size_t got) {
  if (size == 655360 && head != nullptr && got > 0x0C &&
      (head[0x0B] | head[0x0C] << 8) == 512) {
    return false;
  }
  for (const StandardSize& s : kStandard) {
    if (s.bytes == size) {
      geometry = s.geometry;
      return true;
    }
  }
  return false;
}

int MediaFor(const RawGeometry& g) {
  // High density where no double-density track holds the disk's; else the
  // first medium of its sides whose drives reach its cylinders, or the one
  // that reaches furthest.
  int bytes = g.sectors * g.sectorSize;
  const Media& doubleDensity = kMedia[0];
  const Media* fit = nullptr;
  for (const Media& m : kMedia) {
    bool high = m.trackBytes > doubleDensity.trackBytes;
    if (bytes > doubleDensity.trackBytes) {
      if (high) return m.byte;
      continue;
    }
    if (high || m.heads != g.heads) continue;
    if (g.cylinders <= m.cylinders) return m.byte;
    fit = &m;
  }
  return fit != nullptr ? fit->byte : doubleDensity.byte;
}

int ParseMedia(const std::string& text) {
  const Media* m = FindMedia(text);
  return m != nullptr ? m->byte : -1;
}

std::string NoteText(const SectorNote& n) {
  std::string what =
      n.missing ? Format("missing, filled with 0x%02X", n.fill)
      : n.shortBy > 0
          ? Format("%d bytes short, filled with 0x%02X", n.shortBy, n.fill)
          : "";
  if (n.copies > 1) {
    what += (what.empty() ? "" : "; ") +
            (n.copiesDiffer
                 ? Format("%d copies that differ, the first taken (as "
                          "d88cut reads it)",
                          n.copies)
                 : Format("%d copies alike in marks and data, taken once",
                          n.copies));
  }
  SectorHeader marked = {};
  marked.deleted = n.deleted;
  marked.status = n.status;
  std::string marks = SectorMarks(marked);
  if (!marks.empty()) {
    what += (what.empty() ? "" : "; ") + marks + ", written as read";
  }
  return Format("track %d (C%d H%d) R%d: ", n.track, n.cylinder, n.head,
                n.sector) +
         what;
}

bool PlanRaw(D88File& reader, const DiskModel& disk, unsigned char fill,
             RawPlan& plan, std::string& why) {
  Geometry g = InferGeometry(disk);
  if (g.tracks == 0 || g.sizeCode < 0 || g.sizeCode > 7) {
    why = "the disk holds no sector";
    plan.refusal = Refusal{"noSector", {}};
    return false;
  }
  // A disk cut short inside its first track of sectors (the second disk of
  // a file cut badly) shows a few sectors of one track: a run taken from
  // them would be a wrong shape for every track of the image.
  if (const TrackModel* cut = NoWholeTrack(disk)) {
    why = Format(
        "the file ends inside track %d, after %d of the %d sectors its "
        "headers give, and no track of the disk is whole to show how many "
        "sectors its tracks hold",
        cut->index, cut->found, cut->mostCount);
    plan.refusal = Refusal{"noWholeTrack",
                           {{"track", cut->index},
                            {"found", cut->found},
                            {"said", cut->mostCount}}};
    return false;
  }
  RawGeometry rg;
  rg.cylinders = g.cylinders;
  rg.heads = g.layout == SideLayout::kSingleSided ? 1 : g.heads;
  rg.sectors = g.sectorsPerTrack;
  rg.sectorSize = 128 << g.sizeCode;
  rg.firstSector = g.firstSector;
  plan.diskOffset = disk.extent.offset;
  plan.diskEnd = std::min<std::int64_t>(
      plan.diskOffset + TrackBound(disk.extent), disk.fileLength);
  plan.geometry = rg;
  plan.layout = g.layout;
  plan.sizeCode = g.sizeCode;
  plan.fill = fill;
  plan.sectors.clear();
  plan.notes.clear();
  // A run of sector numbers 0 to 255 is one more than a track holds.
  if (rg.sectors > kMostTrackSectors) {
    why = Format(
        "its tracks' sector numbers run over %d values, more than "
        "the %d a track holds",
        rg.sectors, kMostTrackSectors);
    plan.refusal = Refusal{
        "runTooLong", {{"sectors", rg.sectors}, {"most", kMostTrackSectors}}};
    return false;
  }
  plan.sectors.reserve(static_cast<std::size_t>(rg.cylinders) *
                       static_cast<std::size_t>(rg.heads) *
                       static_cast<std::size_t>(rg.sectors));
  for (int c = 0; c < rg.cylinders; ++c) {
    for (int h = 0; h < rg.heads; ++h) {
      int t = TrackAt(g.layout, c, h);
      const TrackModel* track = TrackOf(disk, t);
      const SectorHeader* headers =
          track != nullptr ? track->sectors.data() : nullptr;
      int found =
          track != nullptr ? static_cast<int>(track->sectors.size()) : 0;
      // The first header of each sector number, found once for the track;
      // later copies alike in marks and data are that sector again.
      int first[256];
      int copies[256] = {};
      bool differ[256] = {};
      std::fill(std::begin(first), std::end(first), -1);
      int held = 0, differing = -1;
      for (int i = 0; i < found; ++i) {
        int r = headers[i].r;
        if (first[r] < 0) {
          first[r] = i;
          copies[r] = 1;
          ++held;
          continue;
        }
        ++copies[r];
        if (Alike(reader, plan, headers[first[r]], headers[i])) continue;
        ++held;
        differ[r] = true;
        if (differing < 0) differing = r;
      }
      if (!FitsTheRun(headers, found, held, differing, t, g, rg, why,
                      plan.refusal)) {
        return false;
      }
      // FitsTheRun kept every number inside the run.
      for (int r = rg.firstSector; r < rg.firstSector + rg.sectors; ++r) {
        const SectorHeader* s = first[r] >= 0 ? &headers[first[r]] : nullptr;
        RawSector sector;
        if (s != nullptr) {
          sector.data = plan.diskOffset + s->offset + kSectorHeaderSize;
          std::int64_t room =
              std::min(plan.diskEnd - sector.data, std::int64_t{rg.sectorSize});
          sector.length = static_cast<int>(std::max<std::int64_t>(
              std::min<std::int64_t>(s->dataSize, room), 0));
        }
        plan.sectors.push_back(sector);
        bool marked = s != nullptr && (s->deleted != 0 || s->status != 0);
        if (sector.length == rg.sectorSize && !marked && copies[r] < 2) {
          continue;
        }
        SectorNote note{t, c, h, r};
        note.fill = fill;
        note.missing = sector.length == 0;
        if (sector.length > 0 && sector.length < rg.sectorSize) {
          note.shortBy = rg.sectorSize - sector.length;
        }
        if (s != nullptr) {
          note.deleted = s->deleted;
          note.status = s->status;
        }
        note.copies = copies[r] > 1 ? copies[r] : 0;
        note.copiesDiffer = differ[r];
        plan.notes.push_back(note);
      }
    }
  }
  return true;
}

bool WriteRaw(D88File& reader, const RawPlan& plan, const ByteSink& sink) {
  // The image goes out in pieces of whole sectors, up to 64 KiB: a buffer
  // that small stays in the cache, and a larger one costs more in fresh
  // pages than it saves in writes. Each sector's bytes are read straight
  // into the piece.
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t size = static_cast<std::size_t>(plan.geometry.sectorSize);
  std::size_t each = std::max<std::size_t>(kPiece / size, 1);
  std::size_t count = std::min(each, plan.sectors.size());
  if (count == 0) return true;
  std::unique_ptr<unsigned char[]> piece(new unsigned char[count * size]);
  std::size_t used = 0;
  for (const RawSector& s : plan.sectors) {
    unsigned char* into = piece.get() + used;
    int got = reader.ReadBytes(s.data, into, s.length);
    // What the file did not deliver is the fill.
    if (static_cast<std::size_t>(got) < size) {
      std::memset(into + got, plan.fill, size - static_cast<std::size_t>(got));
    }
    used += size;
    if (used == count * size) {
      if (!sink(piece.get(), used)) return false;
      used = 0;
    }
  }
  return used == 0 || sink(piece.get(), used);
}

bool D88SizeOf(const RawGeometry& g, std::int64_t rawSize,
               const std::string& name, std::int64_t& d88Size,
               std::string& why) {
  int n = SizeCode(g.sectorSize);
  int tracks = g.heads == 1 ? g.cylinders : 2 * g.cylinders;
  if (n < 0 || tracks > kTrackCount || g.sectors < 1 ||
      g.sectors > kMostTrackSectors) {
    why = "the geometry " + GeometryText(g) + " cannot be a D88 disk";
    return false;
  }
  if (rawSize != g.Bytes()) {
    why =
        Format("%lld bytes, but %s takes %lld", static_cast<long long>(rawSize),
               GeometryText(g).c_str(), static_cast<long long>(g.Bytes()));
    return false;
  }
  if (name.size() > 16) {
    why = "the name takes more than 16 bytes in Shift_JIS";
    return false;
  }
  d88Size = kDiskHeaderSize + std::int64_t{tracks} * g.sectors *
                                  (kSectorHeaderSize + g.sectorSize);
  if (d88Size > 0x7FFFFFFF) {
    why = "the disk would be larger than 2 GiB";
    return false;
  }
  return true;
}

bool RawToD88(const ByteSource& source, const RawGeometry& g, int media,
              const std::string& name, const ByteSink& sink) {
  int n = SizeCode(g.sectorSize);
  int tracks = g.heads == 1 ? g.cylinders : 2 * g.cylinders;
  std::size_t sectorBytes =
      kSectorHeaderSize + static_cast<std::size_t>(g.sectorSize);
  std::uint32_t trackBytes = static_cast<std::uint32_t>(sectorBytes) *
                             static_cast<std::uint32_t>(g.sectors);
  DiskHeaderFields fields;
  fields.name = name.substr(0, 16);
  fields.media = media;
  fields.size =
      kDiskHeaderSize + static_cast<std::uint32_t>(tracks) * trackBytes;
  for (int t = 0; t < tracks; ++t) {
    fields.tracks[t] =
        kDiskHeaderSize + static_cast<std::uint32_t>(t) * trackBytes;
  }
  Bytes header(kDiskHeaderSize);
  EncodeDiskHeader(fields, header.data());
  if (!sink(header.data(), header.size())) return false;
  Bytes track(trackBytes);
  for (int t = 0; t < tracks; ++t) {
    int c = g.heads == 1 ? t : t / 2, h = g.heads == 1 ? 0 : t % 2;
    for (int s = 0; s < g.sectors; ++s) {
      std::size_t at = static_cast<std::size_t>(s) * sectorBytes;
      SectorHeader sector{c, h, g.firstSector + s, n, g.sectors, 0,
                          0, 0, g.sectorSize,      0};
      EncodeSectorHeader(sector, track.data() + at);
      if (!source(track.data() + at + kSectorHeaderSize,
                  static_cast<std::size_t>(g.sectorSize))) {
        return false;
      }
    }
    if (!sink(track.data(), track.size())) return false;
  }
  return true;
}

bool CopyBytes(D88File& reader, std::int64_t offset, std::int64_t size,
               const ByteSink& sink) {
  constexpr int kPiece = 256 * 1024;
  static unsigned char piece[kPiece];
  while (size > 0) {
    int want = size < kPiece ? static_cast<int>(size) : kPiece;
    if (reader.ReadBytes(offset, piece, want) != want ||
        !sink(piece, static_cast<std::size_t>(want))) {
      return false;
    }
    offset += want;
    size -= want;
  }
  return true;
}

bool ListDisks(D88File& reader, std::int64_t fileLength,
               std::vector<DiskSpan>& disks, std::int64_t& trailing,
               std::string& why, Refusal* refusal) {
  disks.clear();
  trailing = 0;
  auto refuse = [refusal](
                    const char* code,
                    std::vector<std::pair<const char*, long long>> values) {
    if (refusal != nullptr) *refusal = Refusal{code, std::move(values)};
    return false;
  };
  std::vector<DiskExtent> extents = ListDiskExtents(reader, fileLength);
  if (extents.empty()) {
    why = "no disk: the file is shorter than a disk header (688 bytes)";
    return refuse("noDisk", {});
  }
  for (int i = 0; i < static_cast<int>(extents.size()); ++i) {
    const DiskExtent& d = extents[static_cast<std::size_t>(i)];
    if (!d.headerRead) {
      why = Format("disk %d: its header cannot be read", i);
      return refuse("headerUnread", {{"disk", i}});
    }
    if (d.source == ExtentSource::kCutShort) {
      why = Format(
          "disk %d is not whole: its size field says %u bytes, the "
          "file holds %lld from its start",
          i, d.sizeField, static_cast<long long>(fileLength - d.offset));
      return refuse("notWhole", {{"disk", i},
                                 {"sizeField", d.sizeField},
                                 {"bytes", fileLength - d.offset}});
    }
    disks.push_back({d.offset, d.length, d.source == ExtentSource::kToFileEnd,
                     d.sizeField});
  }
  const DiskSpan& last = disks.back();
  trailing = fileLength - (last.offset + last.size);
  if (static_cast<int>(disks.size()) == kMaxDisks &&
      trailing >= kDiskHeaderSize) {
    why = "more than 64 disks: the ones after the 64th would be lost";
    return refuse("tooManyDisks", {});
  }
  return true;
}

bool JoinableDisks(const std::vector<DiskSpan>& disks, int before,
                   Refusal& refusal) {
  for (std::size_t i = 0; i < disks.size(); ++i) {
    if (disks[i].stretched) {
      refusal = Refusal{"stretched",
                        {{"disk", static_cast<long long>(i)},
                         {"sizeField", disks[i].sizeField},
                         {"bytes", disks[i].size}}};
      return false;
    }
  }
  long long total = before + static_cast<long long>(disks.size());
  if (total > kMaxDisks) {
    refusal = Refusal{"tooManyDisks", {{"disks", total}}};
    return false;
  }
  return true;
}

bool CopyJoined(const std::vector<D88File*>& readers,
                const std::vector<std::vector<DiskSpan>>& all,
                const ByteSink& sink, std::size_t& failed) {
  for (std::size_t i = 0; i < readers.size() && i < all.size(); ++i) {
    failed = i;
    for (const DiskSpan& d : all[i]) {
      if (!CopyBytes(*readers[i], d.offset, d.size, sink)) return false;
    }
  }
  return true;
}
