#include "conv/Hfe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/D88Writer.h"
#include "image/Format.h"
#include "image/Layout.h"
#include "image/Media.h"
#include "shell/OpenWords.h"

namespace {

using track::Encoding;
using track::SectorOut;
using Values = std::vector<std::pair<const char*, long long>>;

// A 2HD disk turns at 360 rpm where its tracks hold 8,192 bytes of data or
// fewer (8 of 1024, 26 of 256), at 300 where they hold more (18 of 512).
constexpr long long kMostAt360 = 8192;
// The output is handed on in pieces of about this many bytes.
constexpr std::size_t kPiece = 256 * 1024;

bool Fm(const SectorHeader& h) { return h.density == d88::kSingleDensity; }

Values IdOf(int track, const SectorHeader& h) {
  return {{"track", track}, {"c", h.c}, {"h", h.h}, {"r", h.r}, {"n", h.n}};
}

Values With(Values base, Values more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// The sectors of a track as the cells are to hold them, their data not yet
// read (the sizes are what PlanHfe needs).
std::vector<SectorOut> SectorsOf(const TrackModel& t) {
  std::vector<SectorOut> out;
  for (const SectorHeader& h : t.sectors) {
    SectorOut s;
    s.c = h.c;
    s.h = h.h;
    s.r = h.r;
    s.n = h.n;
    s.size = h.dataSize;
    s.deleted = h.deleted != 0;
    s.badIdCrc = h.status == 0xA0;
    s.badDataCrc = h.status == 0xB0;
    s.noIdMark = h.status == 0xE0;
    s.noDataMark = h.status == 0xF0;
    out.push_back(s);
  }
  return out;
}

const TrackModel* Entry(const DiskModel& disk, int index) {
  for (const TrackModel& t : disk.tracks) {
    if (t.index == index) return &t;
  }
  return nullptr;
}

}  // namespace

bool PlanHfe(const DiskModel& disk, const HfeOptions& options, HfePlan& plan,
             std::string& why) {
  plan = HfePlan{};
  Geometry g = InferGeometry(disk);
  if (g.tracks == 0) {
    plan.refusal = Refusal{"noSector", {}};
    why = "the disk holds no sector";
    return false;
  }
  if (g.cylinders > 255) {
    plan.refusal = Refusal{"tooManyCylinders", {{"cylinders", g.cylinders}}};
    why = "an HFE file holds 255 cylinders at most";
    return false;
  }
  const Media* media = FindMedia(disk.media);
  int sides = g.layout == SideLayout::kSingleSided ? 1
              : g.heads == 2                       ? 2
              : media != nullptr                   ? media->heads
                                                   : 2;
  long long most = 0;  // the most data a track holds
  for (const TrackModel& t : disk.tracks) {
    long long bytes = 0;
    for (const SectorHeader& h : t.sectors) bytes += h.dataSize;
    most = std::max(most, bytes);
  }
  bool high = media != nullptr ? media->kbps >= 500 : most > 6144;
  // A media byte of double density on tracks that hold more than such a
  // track can (FM TOWNS disks marked 2D, of 8 sectors of 1024 bytes): the
  // tracks are followed, as a drive reads them, and the byte named.
  bool overruled = media != nullptr && !high && options.kbps == 0 &&
                   most > media->trackBytes;
  high = high || overruled;
  int kbps = options.kbps > 0 ? options.kbps : high ? 500 : 250;
  int rpm = options.rpm > 0              ? options.rpm
            : high && most <= kMostAt360 ? 360
                                         : 300;
  if (overruled) {
    plan.notes.push_back(Refusal{"mediaOverruled",
                                 {{"media", disk.media},
                                  {"bytes", most},
                                  {"kbps", kbps},
                                  {"rpm", rpm}}});
  }
  plan.cellBytes = track::RevolutionBytes(kbps, rpm);
  plan.sides.assign(static_cast<std::size_t>(g.cylinders) * 2, HfeSide{});
  bool allFm = true;
  for (const TrackModel& t : disk.tracks) {
    if (t.state == TrackState::kPastEnd) {
      plan.notes.push_back(Refusal{"trackLost", {{"track", t.index}}});
      continue;
    }
    if (t.state != TrackState::kRead || t.sectors.empty()) continue;
    TrackPlace place = PlaceOf(g.layout, t.index);
    if (place.cylinder >= g.cylinders || place.head >= sides) continue;
    HfeSide& side =
        plan.sides[static_cast<std::size_t>(place.cylinder * 2 + place.head)];
    if (side.entry >= 0) continue;
    int fm = 0, mfm = 0;
    for (const SectorHeader& h : t.sectors) ++(Fm(h) ? fm : mfm);
    side.entry = t.index;
    side.encoding = fm > mfm ? Encoding::kFm : Encoding::kMfm;
    allFm = allFm && side.encoding == Encoding::kFm;
    if (fm > 0 && mfm > 0) {
      plan.notes.push_back(Refusal{
          "mixedDensity", {{"track", t.index}, {"fm", fm}, {"mfm", mfm}}});
    }
    std::vector<SectorOut> sectors = SectorsOf(t);
    long long over = 0;
    int capacity = track::TrackCapacity(side.encoding, plan.cellBytes);
    side.gap3 = track::FitGap3(side.encoding, sectors, capacity, over);
    if (side.gap3 < 0) {
      int least = side.encoding == Encoding::kMfm ? track::kLeastGap3Mfm
                                                  : track::kLeastGap3Fm;
      plan.refusal = Refusal{"doesNotFit",
                             {{"track", t.index},
                              {"c", place.cylinder},
                              {"h", place.head},
                              {"over", over},
                              {"kbps", kbps},
                              {"rpm", rpm},
                              {"gap3", least}}};
      why = Format(
          "track %d (C%d H%d) is %lld bytes longer than a "
          "revolution at %d kbit/s and %d rpm, even with gap 3 of "
          "%d bytes",
          t.index, place.cylinder, place.head, over, kbps, rpm, least);
      return false;
    }
    int largest = 0;
    for (const SectorHeader& h : t.sectors) largest = std::max(largest, h.n);
    if (side.gap3 < track::StandardGap3(side.encoding, largest)) {
      plan.notes.push_back(
          Refusal{"gapShortened", {{"track", t.index}, {"gap3", side.gap3}}});
    }
    for (const SectorHeader& h : t.sectors) {
      if (h.n > 7 || h.dataSize != 128 << h.n) {
        plan.notes.push_back(Refusal{
            "oddSize", With(IdOf(t.index, h), {{"bytes", h.dataSize}})});
      }
      if (disk.fileLength >= 0 &&
          disk.extent.offset + h.offset + kSectorHeaderSize + h.dataSize >
              disk.fileLength) {
        plan.notes.push_back(Refusal{
            "dataCut", With(IdOf(t.index, h), {{"bytes", h.dataSize}})});
      }
      int s = h.status;
      if (s != 0 && s != 0xA0 && s != 0xB0 && s != 0xE0 && s != 0xF0) {
        plan.notes.push_back(
            Refusal{"status", With(IdOf(t.index, h), {{"status", s}})});
      }
    }
  }
  track::HfeHeader& header = plan.header;
  header.cylinders = g.cylinders;
  header.sides = sides;
  header.encoding = allFm ? track::kHfeFm : track::kHfeMfm;
  header.kbps = kbps;
  header.rpm = rpm;
  header.writeAllowed = disk.writeProtect == 0;
  header.doubleStep = options.doubleStep;
  for (int s = 0; s < 2; ++s) {
    const HfeSide& first = plan.sides[static_cast<std::size_t>(s)];
    int e = first.encoding == Encoding::kFm ? track::kHfeFm : track::kHfeMfm;
    if (first.entry >= 0 && e != header.encoding) header.track0Encoding[s] = e;
  }
  return true;
}

bool WriteHfe(D88File& reader, const DiskModel& disk, const HfePlan& plan,
              const ByteSink& sink) {
  const track::HfeHeader& header = plan.header;
  int listBlocks = track::TrackListBlocks(header.cylinders);
  int perCylinder = (plan.cellBytes + 255) / 256;
  std::vector<unsigned char> head(
      static_cast<std::size_t>(1 + listBlocks) * track::kHfeBlock, 0xFF);
  track::EncodeHfeHeader(header, head.data());
  for (int c = 0; c < header.cylinders; ++c) {
    unsigned char* entry = head.data() + track::kHfeBlock + 4 * c;
    int block = 1 + listBlocks + c * perCylinder;
    d88::PutU16(entry, static_cast<std::uint32_t>(block));
    d88::PutU16(entry + 2, static_cast<std::uint32_t>(2 * plan.cellBytes));
  }
  if (!sink(head.data(), head.size())) return false;
  std::size_t cellBytes = static_cast<std::size_t>(plan.cellBytes);
  std::vector<unsigned char> cells[2] = {std::vector<unsigned char>(cellBytes),
                                         std::vector<unsigned char>(cellBytes)};
  std::vector<unsigned char> data, blocks;
  for (int c = 0; c < header.cylinders; ++c) {
    for (int s = 0; s < 2; ++s) {
      const HfeSide& side = plan.sides[static_cast<std::size_t>(c * 2 + s)];
      const TrackModel* t = side.entry >= 0 ? Entry(disk, side.entry) : nullptr;
      if (t == nullptr) {
        track::BlankTrack(plan.cellBytes, cells[s].data());
        continue;
      }
      std::vector<SectorOut> sectors = SectorsOf(*t);
      std::size_t total = 0;
      for (const SectorOut& o : sectors)
        total += static_cast<std::size_t>(o.size);
      if (data.size() < total) data.resize(total);
      std::size_t at = 0;
      for (std::size_t i = 0; i < sectors.size(); ++i) {
        const SectorHeader& h = t->sectors[i];
        int got =
            reader.ReadBytes(disk.extent.offset + h.offset + kSectorHeaderSize,
                             data.data() + at, sectors[i].size);
        sectors[i].data = data.data() + at;
        // Data the file does not hold is not written.
        sectors[i].size = std::max(got, 0);
        at += static_cast<std::size_t>(h.dataSize);
      }
      track::LayTrack(side.encoding, sectors, side.gap3, plan.cellBytes,
                      cells[s].data());
    }
    // Handed on a few cylinders at a time: fewer, larger writes.
    track::InterleaveSides(cells[0].data(),
                           header.sides == 2 ? cells[1].data() : nullptr,
                           plan.cellBytes, blocks);
    if (blocks.size() >= kPiece || c + 1 == header.cylinders) {
      if (!sink(blocks.data(), blocks.size())) return false;
      blocks.clear();
    }
  }
  return true;
}

ReadAt ReadFrom(std::FILE* file) { return formats::ReadFromFile(file); }

bool HfeToD88(const HfeDisk& disk, const std::string& name,
              const ByteSink& sink, std::int64_t& bytes) {
  DiskHeaderFields fields;
  fields.name = name;
  fields.media = disk.media;
  fields.writeProtect = disk.header.writeAllowed ? 0 : d88::kWriteProtected;
  std::int64_t at = kDiskHeaderSize;
  for (std::size_t t = 0; t < disk.tracks.size(); ++t) {
    if (disk.tracks[t].empty()) continue;
    fields.tracks[t] = static_cast<std::uint32_t>(at);
    for (const track::SectorIn& s : disk.tracks[t]) {
      at += kSectorHeaderSize + static_cast<std::int64_t>(s.data.size());
    }
    if (at > 0x7FFFFFFF) return false;
  }
  fields.size = static_cast<std::uint32_t>(at);
  bytes = at;
  unsigned char header[kDiskHeaderSize];
  EncodeDiskHeader(fields, header);
  if (!sink(header, sizeof header)) return false;
  for (const auto& sectors : disk.tracks) {
    for (const track::SectorIn& s : sectors) {
      SectorHeader h{};
      h.c = s.c;
      h.h = s.h;
      h.r = s.r;
      h.n = s.n;
      h.count = static_cast<int>(sectors.size());
      h.density = s.fm ? d88::kSingleDensity : 0;
      h.deleted = s.dataMark == 0xF8 ? d88::kDeletedMark : 0;
      h.status = formats::HfeSectorStatus(s);
      h.dataSize = static_cast<int>(s.data.size());
      unsigned char out[kSectorHeaderSize];
      EncodeSectorHeader(h, out);
      if (!sink(out, sizeof out) ||
          (!s.data.empty() && !sink(s.data.data(), s.data.size()))) {
        return false;
      }
    }
  }
  return true;
}

std::string HfeNoteText(const Refusal& note) {
  auto v = [&note](const char* name) -> long long {
    for (const auto& [key, value] : note.values) {
      if (std::strcmp(key, name) == 0) return value;
    }
    return 0;
  };
  auto i = [&v](const char* name) { return static_cast<int>(v(name)); };
  std::string code = note.code;
  std::string id = Format("C%d H%d R%d N%d", i("c"), i("h"), i("r"), i("n"));
  std::string track = Format("track %d", i("track"));
  std::string side = Format("cylinder %d side %d", i("cylinder"), i("side"));
  if (code == "oddSize") {
    return track + " " + id + Format(": %d bytes of data", i("bytes")) +
           (i("n") > 7 ? "" : Format(", not %d", 128 << i("n"))) +
           "; written as stored, its CRC over them";
  }
  if (code == "status") {
    return track + " " + id +
           Format(": status 0x%02X has no form on a disk; written as read",
                  i("status"));
  }
  if (code == "mixedDensity") {
    return track + Format(": %d FM and %d MFM sectors; all written as %s",
                          i("fm"), i("mfm"), i("fm") > i("mfm") ? "FM" : "MFM");
  }
  if (code == "gapShortened") {
    return track + Format(": gap 3 shortened to %d bytes to fit the revolution",
                          i("gap3"));
  }
  if (code == "dataCut") {
    return track + " " + id +
           ": the file ends inside its data; what it holds is written";
  }
  if (code == "mediaOverruled") {
    return Format(
        "media %s, but its tracks hold up to %d bytes, which need a "
        "high-density (2HD) disk; written as the tracks are, at %d kbit/s "
        "and %d rpm",
        MediaName(i("media")), i("bytes"), i("kbps"), i("rpm"));
  }
  if (code == "trackLost") {
    return track + " lies past the end of the file; written blank";
  }
  return shell::ReadNoteText(note);
}
