// Reading an image into a Report: every disk, every present track, the cut
// plan on the first disk, and notes on what looks wrong.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fs/FileSystem.h"
#include "image/Cp932.h"
#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Media.h"
#include "image/Signature.h"
#include "info/Report.h"

namespace {

// The most headers one walk takes: a track's sector count is 16 bits.
constexpr int kWalkCapacity = 65536;
// Sectors of a track named in a note for their size, and looked at for
// duplicate IDs: no real track holds more.
constexpr int kSizesNamed = 3;
// This also sizes the stack arrays in CheckHeaders and caps the headers CutterWalks::Of keeps for
// a track, so raising it grows both stack frames.
constexpr int kDuplicatesLooked = 256;
// Marked sectors named for each file of the plan.
constexpr std::size_t kPlanMarksKept = 4;

// The cutter's walk over a track, for the plan check's reasons: allocated
// once, and left untouched (not zero-filled) until a walk writes it.
SectorHeader* WalkBuffer() {
  // There is one buffer for the whole program, and each walk overwrites the one before. Pointers
  // into it, such as match in CheckCut, hold only until the next walk.
  static std::unique_ptr<SectorHeader[]> buffer(
      new SectorHeader[kWalkCapacity]);
  return buffer.get();
}

// Exchanges the two bytes of a 16-bit count. Sixteen sectors stored the wrong way round read as
// 0x1000, or 4096; the low byte gives 0 and the high byte 0x10, so the result is 16.
int Swapped(int count) { return (count & 0xFF) << 8 | count >> 8; }

// Packs the four ID bytes into one number, so that two IDs compare in one step: C1 H0 R5 N1
// becomes 0x01000501.
std::uint32_t IdKey(const SectorHeader& h) {
  // The cast comes before the shift because a byte promotes to a signed int, and a cylinder of
  // 0x80 or more shifted by 24 would run into the sign bit.
  return static_cast<std::uint32_t>(h.c) << 24 |
         static_cast<std::uint32_t>(h.h) << 16 |
         static_cast<std::uint32_t>(h.r) << 8 | static_cast<std::uint32_t>(h.n);
}

// Speaks up for two extent sources and stays silent for the others. The "bytes" value differs
// between them: the length the disk is taken to have in the first, the bytes left from the disk's
// start to the end of the file in the second.
void CheckDiskSize(const DiskReport& d, const DiskExtent& extent,
                   std::int64_t fileLength, Notes& notes) {
  std::string where = Format("disk %d", d.index);
  if (extent.source == ExtentSource::kToFileEnd) {
    notes.Add(
        "sizeFieldShort",
        {{"disk", d.index}, {"sizeField", d.size}, {"bytes", extent.length}},
        where + Format(": the disk-size field says %u bytes, short of "
                       "its track table; the disk is taken to run to "
                       "the end of the file (%lld bytes)",
                       d.size, static_cast<long long>(extent.length)));
  } else if (extent.source == ExtentSource::kCutShort) {
    notes.Add(
        "sizeFieldPastEnd",
        {{"disk", d.index},
         {"sizeField", d.size},
         {"bytes", fileLength - d.offset}},
        where + Format(": the disk-size field says %u bytes, but the "
                       "file ends %lld bytes after the disk's start",
                       d.size, static_cast<long long>(fileLength - d.offset)));
  }
}

// Notes on the headers one walk found.
void CheckHeaders(const DiskReport& d, const TrackReport& t,
                  const TrackModel& m, Notes& notes) {
  std::string where = Format("disk %d track %d", d.index, t.index);
  // With no header found there are no stored counts or IDs to compare, so this branch explains the
  // empty track and returns. An empty track at the end of the file gets no note here, because
  // InspectTracks reports it in its "fileEnds" note.
  if (t.found == 0) {
    if (t.end == TrackEnd::kZeroHeader) {
      notes.Add("zeroHeader",
                {{"disk", d.index}, {"track", t.index}, {"offset", t.offset}},
                where + Format(": an all-zero sector header at offset 0x%X; "
                               "the track holds no sector",
                               static_cast<unsigned>(t.offset)));
    } else if (t.end == TrackEnd::kCountZero) {
      notes.Add("countZero",
                {{"disk", d.index}, {"track", t.index}, {"offset", t.offset}},
                where + Format(": the sector header at offset 0x%X gives a "
                               "sector count of 0; the track holds no sector",
                               static_cast<unsigned>(t.offset)));
    } else if (t.end != TrackEnd::kEndOfFile) {
      notes.Add("noHeader",
                {{"disk", d.index}, {"track", t.index}, {"offset", t.offset}},
                where + Format(": no sector header at offset 0x%X",
                               static_cast<unsigned>(t.offset)));
    }
    return;
  }
  int least = m.leastCount, most = m.mostCount;
  // Tested before the stopped cases: a swapped 16 reads as 4096, which would otherwise be told as
  // a count running past the next track. A count that already equals the number found is left out,
  // since a value such as 0x0101 swaps to itself.
  if (least == most && least != t.found && Swapped(least) == t.found) {
    notes.Add("countSwapped",
              {{"disk", d.index},
               {"track", t.index},
               {"stored", least},
               {"found", t.found}},
              where + Format(": the sector count is stored byte-swapped: "
                             "0x%04X for %d",
                             least, t.found));
  } else if (t.stopped && t.nextTrack >= 0) {
    // InspectTracks sets stopped only where even the smallest count in the headers exceeds the
    // sectors found. The note quotes the largest.
    notes.Add("countPastNextTrack",
              {{"disk", d.index},
               {"track", t.index},
               {"said", most},
               {"nextTrack", t.nextTrack},
               {"found", t.found}},
              where + Format(": the headers say %d sectors, but track %d "
                             "starts after %d",
                             most, t.nextTrack, t.found));
  } else if (t.stopped) {
    notes.Add("countPastDiskEnd",
              {{"disk", d.index},
               {"track", t.index},
               {"said", most},
               {"found", t.found}},
              where + Format(": the headers say %d sectors, but the disk "
                             "ends after %d",
                             most, t.found));
  } else if (t.end != TrackEnd::kEndOfFile &&
             (least != t.found || most != t.found)) {
    // The headers of one track may carry different counts, so the text gives a single number or a
    // range. Tracks ended by the file are kept out of this branch, as their shortfall is told in
    // "fileEnds".
    std::string said =
        least == most ? Format("%d", least) : Format("%d to %d", least, most);
    notes.Add("countDisagrees",
              {{"disk", d.index},
               {"track", t.index},
               {"least", least},
               {"most", most},
               {"found", t.found}},
              where + ": the headers say " + said + " sectors, " +
                  Format("%d found", t.found));
  }
  // Sizes other than the size code gives: the first few by ID, the rest
  // counted in one note.
  int oddSizes = m.oddSizes;
  // The subtraction below this loop holds only while the model keeps up to kSizesNamed headers in
  // firstOdd. With five odd sectors, three are named here and the next note counts 2 more.
  for (const SectorHeader& h : m.firstOdd) {
    // The expected size is left out for size codes above 7, where 128 << n is not taken as a real
    // size and a large n would shift out of range. For N1 the text says "not 256".
    notes.Add("oddSize",
              {{"disk", d.index},
               {"track", t.index},
               {"c", h.c},
               {"h", h.h},
               {"r", h.r},
               {"n", h.n},
               {"bytes", h.dataSize}},
              where + ": " + Id(h) + Format(" holds %d bytes", h.dataSize) +
                  (h.n > 7 ? "" : Format(", not %d", 128 << h.n)));
  }
  if (oddSizes > kSizesNamed) {
    notes.Add("moreOddSizes",
              {{"disk", d.index},
               {"track", t.index},
               {"count", oddSizes - kSizesNamed}},
              where + Format(": %d more sectors hold other sizes than their "
                             "size codes give",
                             oddSizes - kSizesNamed));
  }
  // Duplicate IDs among the sectors a real track can hold.
  const std::vector<SectorHeader>& all = m.sectors;
  // Everything below is indexed by i under this bound, which matches the length of next and told.
  int looked = std::min(static_cast<int>(all.size()), kDuplicatesLooked);
  // The IDs met so far, chained by sector number: a track's numbers are
  // nearly all different, so each header is looked up in a step or two.
  int chain[256];
  // The value -1 marks an empty chain, since 0 is a valid index into the sectors.
  std::fill(std::begin(chain), std::end(chain), -1);
  // Left without initial values: an entry is written when its header is linked in, and it is read
  // only by following a chain to it.
  int next[kDuplicatesLooked];
  bool told[kDuplicatesLooked] = {};
  for (int i = 0; i < looked; ++i) {
    const SectorHeader& h = all[static_cast<std::size_t>(i)];
    std::uint32_t key = IdKey(h);
    // Follows the headers already linked under this sector number until one has the whole ID.
    // Repeats are not linked, so met is the first header with that ID, or -1 if the ID is new.
    int met = chain[h.r];
    while (met >= 0 && IdKey(all[static_cast<std::size_t>(met)]) != key) {
      met = next[met];
    }
    if (met < 0) {
      // A new ID goes to the front of its chain. The old front must be saved in next before chain
      // is overwritten, or the earlier headers would be lost.
      next[i] = chain[h.r];
      chain[h.r] = i;
      continue;
    }
    // The flag sits on the first holder of the ID, so an ID that occurs three times gives one note
    // with times 3, not two notes.
    if (!told[met]) {
      told[met] = true;
      int times = 0;
      // The count starts again from the first header, as copies may still lie ahead of i. It
      // covers the sectors looked at, so copies beyond the first 256 are not in it.
      for (int j = 0; j < looked; ++j) {
        times += IdKey(all[static_cast<std::size_t>(j)]) == key ? 1 : 0;
      }
      notes.Add(
          "duplicate",
          {{"disk", d.index},
           {"track", t.index},
           {"c", h.c},
           {"h", h.h},
           {"r", h.r},
           {"n", h.n},
           {"times", times}},
          where + ": " + Id(h) +
              Format(" is there %d times; d88cut reads the first", times));
    }
  }
}

// Sectors whose numbers lie outside the run most tracks use: the first by
// its ID, and how many more.
void CheckRun(const DiskReport& d, const TrackReport& t, const TrackModel& m,
              Notes& notes) {
  const Geometry& g = d.geometry;
  // Without a usual number of sectors per track there is no run to compare with.
  if (g.sectorsPerTrack == 0) return;
  // The run includes both ends: a first sector of 1 and 16 sectors give a last of 16. A track that
  // also holds R17 and R18 is then noted with R17 by its ID and "1 more".
  int last = g.firstSector + g.sectorsPerTrack - 1, odd = 0;
  const SectorHeader* first = nullptr;
  // Of the sectors the model keeps: more than a track can hold are named
  // by the count notes already.
  for (const SectorHeader& h : m.sectors) {
    if (h.r >= g.firstSector && h.r <= last) continue;
    // Points into the model's own vector, which does not change during this check.
    if (first == nullptr) first = &h;
    ++odd;
  }
  if (first == nullptr) return;
  notes.Add("outsideRun",
            {{"disk", d.index},
             {"track", t.index},
             {"c", first->c},
             {"h", first->h},
             {"r", first->r},
             {"n", first->n},
             {"first", g.firstSector},
             {"last", last},
             {"more", odd - 1}},
            Format("disk %d track %d: ", d.index, t.index) + Id(*first) +
                Format(" lies outside R%d-%d, the run of sector numbers most "
                       "tracks use",
                       g.firstSector, last) +
                (odd > 1 ? Format(", and %d more sectors do", odd - 1) : ""));
}

// The media byte against what the sectors show.
void CheckMedia(const DiskReport& d, Notes& notes) {
  const Geometry& g = d.geometry;
  const Media* media = FindMedia(d.media);
  // An unlisted media byte has no heads, cylinders or capacity to compare with, so the note lists
  // the known ones and the other checks are skipped.
  if (media == nullptr) {
    std::string known;
    const int count = static_cast<int>(sizeof kMedia / sizeof kMedia[0]);
    for (int i = 0; i < count; ++i) {
      // Joins the names as a sentence does: nothing before the first, " and " before the last and
      // a comma before those between, as in "A, B and C".
      const char* before = i == 0 ? "" : i + 1 == count ? " and " : ", ";
      known += Format("%s%s (0x%02X)", before, kMedia[i].name, kMedia[i].byte);
    }
    notes.Add(
        "unknownMedia", {{"disk", d.index}, {"media", d.media}},
        Format("disk %d: the media byte 0x%02X is none of ", d.index, d.media) +
            known);
    return;
  }
  // A disk without tracks has no geometry to hold against the media byte.
  if (g.tracks == 0) return;
  std::string where = Format("disk %d: media %s", d.index, media->name);
  bool singleMedia = media->heads == 1;
  // The layout comes from the cylinder and head numbers in the sector IDs, so this compares two
  // things the image says about itself. It and the next check exclude each other, as one needs
  // double-sided media and the other single-sided.
  if (g.layout == SideLayout::kSingleSided && !singleMedia) {
    notes.Add("mediaDoubleButSingle", {{"disk", d.index}, {"media", d.media}},
              where +
                  " is double-sided, but the sector IDs give one "
                  "cylinder per track entry (single-sided)");
  }
  if (singleMedia && g.heads == 2) {
    notes.Add("mediaSingleButDouble", {{"disk", d.index}, {"media", d.media}},
              where + " is single-sided, but the disk has tracks on head 1");
  }
  // The table's figure is two cylinders above the one the note states. An entry of 42, for
  // instance, would be told as "about 40", and the note would come from 43 cylinders on.
  if (g.cylinders > media->cylinders) {
    notes.Add("mediaCylinders",
              {{"disk", d.index},
               {"media", d.media},
               {"holds", media->cylinders - 2},
               {"cylinders", g.cylinders}},
              where + Format(" holds about %d cylinders, but the disk has %d",
                             media->cylinders - 2, g.cylinders));
  }
  // A fixed position in kMedia: the entry there serves as the high-density one, both for its
  // capacity and for its name in the text, so reordering the table changes what this check means.
  const Media& high = kMedia[2];
  // The size code must lie in 0 to 7 before it is used as a shift below.
  if (media->trackBytes < high.trackBytes && g.sizeCode >= 0 &&
      g.sizeCode <= 7) {
    // Data bytes alone, without gaps or ID fields: 16 sectors of N1 make 16 * 256 = 4096 bytes.
    int bytes = g.sectorsPerTrack * (128 << g.sizeCode);
    if (bytes > media->trackBytes) {
      notes.Add("mediaNeedsHighDensity",
                {{"disk", d.index},
                 {"media", d.media},
                 {"sectors", g.sectorsPerTrack},
                 {"sectorBytes", 128 << g.sizeCode},
                 {"bytes", bytes}},
                where + Format(", but its tracks of %d sectors of %d bytes "
                               "(%d bytes) need a high-density (%s) disk",
                               g.sectorsPerTrack, 128 << g.sizeCode, bytes,
                               high.name));
    }
  }
}

// Turns each track of the model into a TrackReport and adds its notes to d. The disk's index,
// offset and geometry must be set before the call, because places, run checks and the end-of-file
// test read them. An entry that is outside the disk, shares an offset or lies past the end of the
// file is reported without its sectors; the rest go through CheckHeaders and CheckRun.
void InspectTracks(const DiskModel& m, DiskReport& d, std::int64_t fileLength) {
  int size = static_cast<int>(TrackBound(m.extent));
  std::vector<int> lost;  // entries at or past the end of the file
  int cutTrack = -1;      // the entry the end of the file cuts into
  for (const TrackModel& track : m.tracks) {
    int t = track.index, offset = track.offset;
    TrackReport tr;
    tr.index = t;
    tr.offset = offset;
    tr.place = PlaceOf(d.geometry.layout, t);
    std::string where = Format("disk %d track %d", d.index, t);
    if (track.state == TrackState::kOutside) {
      tr.outside = true;
      d.notes.Add(
          "trackOutside",
          {{"disk", d.index}, {"track", t}, {"offset", offset}, {"size", size}},
          where + Format(": offset 0x%X lies beyond the disk (size %u)",
                         static_cast<unsigned>(offset),
                         static_cast<unsigned>(size)));
      d.tracks.push_back(std::move(tr));
      continue;
    }
    // This adds a note but does not end the entry's handling, so the track is still reported by
    // its state below. On a disk with the short header, a track at exactly the end of that header
    // is in its right place and gets no note.
    if (offset < kDiskHeaderSize &&
        !(m.shortHeader && offset == kShortDiskHeaderSize)) {
      d.notes.Add("trackInHeader",
                  {{"disk", d.index}, {"track", t}, {"offset", offset}},
                  where + Format(": offset 0x%X points into the disk header",
                                 static_cast<unsigned>(offset)));
    }
    // The sectors are not listed or checked a second time; the report refers to the track that has
    // the same offset.
    if (track.state == TrackState::kSameAs) {
      tr.sameAs = track.sameAs;
      d.notes.Add("sameOffset",
                  {{"disk", d.index}, {"track", t}, {"sameAs", tr.sameAs}},
                  where + Format(": starts where track %d does", tr.sameAs));
      d.tracks.push_back(std::move(tr));
      continue;
    }
    if (track.state == TrackState::kPastEnd) {
      tr.pastEnd = true;
      // Gathered instead of noted one by one, so that a file cut early gives one note with a list
      // of tracks and does not fill the bounded notes.
      lost.push_back(t);
      d.tracks.push_back(std::move(tr));
      continue;
    }
    tr.limit = track.limit;
    tr.nextTrack = track.nextTrack;
    tr.found = track.found;
    tr.end = track.end;
    // A track with no header has no least count, so a value above any 16-bit count stands in for
    // it. The test for stopped asks for found > 0 separately.
    int most = track.mostCount,
        least = track.found > 0 ? track.leastCount : 0x10000;
    // The walk goes to the track's extent whatever the counts say; a track
    // whose counts end where it does ended by its count.
    bool reachedLimit =
        tr.end == TrackEnd::kExtent || tr.end == TrackEnd::kFull;
    // Stopped means that the walk ran into its limit while every header promised more. Counts of
    // 16 with 10 sectors found before the next track set it; counts of 16 with 16 found do not.
    tr.stopped = reachedLimit && tr.found > 0 && least > tr.found;
    // A disk that ends where the file does, short of its headers' count,
    // was cut short with the file.
    if (tr.stopped && tr.nextTrack < 0 && fileLength >= 0 &&
        std::int64_t{d.offset} + tr.limit >= fileLength) {
      // This must come before kExtent is translated below, so that the track counts as cut by the
      // file and reaches cutTrack, not as one whose headers claim too much.
      tr.stopped = false;
      tr.end = TrackEnd::kEndOfFile;
    }
    // The walk's kExtent says only that it reached the limit. Here it becomes kFull if sectors
    // were still promised and kCount if not, so CheckHeaders and the report do not meet kExtent.
    if (tr.end == TrackEnd::kExtent) {
      tr.end = tr.stopped ? TrackEnd::kFull : TrackEnd::kCount;
    }
    // Here the largest count decides: one header that promises more than was found is enough to
    // call the track cut. If several tracks qualify, the last one is kept.
    if (tr.end == TrackEnd::kEndOfFile && (tr.found == 0 || most > tr.found)) {
      cutTrack = t;
    }
    // The report keeps a bounded number of sectors for each track, while found keeps the full
    // number, so a writer can tell how many were left out.
    std::size_t kept =
        std::min(track.sectors.size(), static_cast<std::size_t>(kSectorsKept));
    tr.sectors.assign(
        track.sectors.begin(),
        track.sectors.begin() + static_cast<std::ptrdiff_t>(kept));
    // Both checks take the model's track as well, since the copy in tr may have been shortened.
    // They run before tr is moved into the list, after which it must not be read.
    CheckHeaders(d, tr, track, d.notes);
    CheckRun(d, tr, track, d.notes);
    d.tracks.push_back(std::move(tr));
  }

  // One note covers both kinds of loss, the track the end falls inside and the entries wholly past
  // it. Either part may be missing.
  if (!lost.empty() || cutTrack >= 0) {
    std::string note = Format("disk %d: the file ends at offset %lld", d.index,
                              static_cast<long long>(fileLength));
    // The first five values are there in every case, with -1 for the first and last lost track
    // when none is lost. The values about the cut track are added only when there is one.
    std::vector<std::pair<const char*, long long>> values = {
        {"disk", d.index},
        {"end", fileLength},
        {"lost", static_cast<long long>(lost.size())},
        {"firstLost", lost.empty() ? -1 : lost.front()},
        {"lastLost", lost.empty() ? -1 : lost.back()}};
    if (cutTrack >= 0) {
      const TrackReport* cut = nullptr;
      // Searched by index because a track's position in d.tracks need not equal its number in the
      // track table. The loop above added the cut track's entry, so the search finds it.
      for (const TrackReport& tr : d.tracks) {
        if (tr.index == cutTrack) cut = &tr;
      }
      // The first header speaks for the track. With no header found, the declared count is given
      // as 0.
      int declared = cut->found > 0 ? cut->sectors[0].count : 0;
      values.insert(values.end(), {{"track", cutTrack},
                                   {"c", cut->place.cylinder},
                                   {"h", cut->place.head},
                                   {"found", cut->found},
                                   {"said", declared}});
      note += Format(
          ", inside track %d (C%d H%d), which holds %d of the %d sectors "
          "its headers give",
          cutTrack, cut->place.cylinder, cut->place.head, cut->found, declared);
    }
    if (!lost.empty()) {
      // The separator depends on whether the cut track was described before it, and the verb
      // follows the number: "; tracks 70-79 lie past it" or ": track 79 lies past it".
      note += Format("%s%s lie%s past it", cutTrack >= 0 ? "; " : ": ",
                     TrackList(lost).c_str(), lost.size() == 1 ? "s" : "");
    }
    d.notes.Add("fileEnds", std::move(values), note);
  }
}

// The cutter's walks over the plan's tracks, each walked once for all the
// sectors the plan reads there.
class CutterWalks {
 public:
  explicit CutterWalks(D88File& image) : reader(image) {}
  // Walks a track on the first request and answers later ones from the map. The key is the track
  // number alone, so one object serves one selected disk. References handed out stay valid as more
  // tracks are added, because std::map does not move its elements.
  const std::vector<SectorHeader>& Of(int track) {
    auto found = walks.find(track);
    if (found == walks.end()) {
      SectorHeader headers[kDuplicatesLooked];
      int n = reader.ReadSectorHeaders(track, headers, kDuplicatesLooked);
      // A walk that finds nothing is stored as an empty list, so such a track is not read again
      // for each sector of the plan.
      found =
          walks.emplace(track, std::vector<SectorHeader>(headers, headers + n))
              .first;
    }
    return found->second;
  }

 private:
  D88File& reader;
  std::map<int, std::vector<SectorHeader>> walks;
};

// Where the run of a planned file stops, as d88cut would read it.
PlanLine CheckCut(D88File& reader, CutterWalks& walks, std::int64_t fileLength,
                  int diskOffset, const PlanFile& file) {
  PlanLine line;
  line.file = file;
  const PlanFile& cut = file;
  int track = cut.track, c = cut.c, h = cut.h, r = cut.r;
  std::vector<unsigned char> run(static_cast<std::size_t>(cut.length));
  // The number of bytes read decides everything below: equal to the length is whole, 0 is not cut,
  // and anything between is short.
  line.got = reader.ReadSectors(track, c, h, r, cut.n, run.data(), cut.length);
  // The sectors read, each as the first header with its ID on its track.
  int markTrack = track, mc = c, mh = h, mr = r;
  // Rounds up, so that a sector read in part is looked at too: 600 bytes cover 3 sectors of 256.
  for (int i = 0; i < (line.got + 255) / 256; ++i) {
    for (const SectorHeader& s : walks.Of(markTrack)) {
      if (s.c != mc || s.h != mh || s.r != mr || s.n != 1) continue;
      // Leaves the search even when the sector has no marks, because a later header with the same
      // ID is not the one that was read.
      if (Marks(s).empty()) break;
      if (line.marks.size() < kPlanMarksKept) {
        line.marks.push_back(PlanMark{markTrack, s});
      } else {
        ++line.moreMarks;
      }
      break;
    }
    reader.NextSector(markTrack, mc, mh, mr);
  }
  if (line.got == cut.length) {
    line.verdict = CutVerdict::kWhole;
    return line;
  }
  line.verdict = line.got == 0 ? CutVerdict::kNotCut : CutVerdict::kShort;
  // Rounds down, unlike the loop above: after 600 bytes it steps over 2 whole sectors and stands
  // on the third, the one that could not be completed.
  for (int i = 0; i < line.got / 256; ++i) reader.NextSector(track, c, h, r);
  int offset = reader.TrackOffset(track);
  line.track = track;
  line.c = c;
  line.h = h;
  line.r = r;
  line.n = cut.n;
  // The causes are tested from the outside in: the table entry, its offset within the disk, then
  // its place in the file. Only a track that passes all three is walked for the sector itself.
  if (offset == 0) {
    line.reason = CutReason::kTrackAbsent;
  } else if (offset < 0 || offset > reader.DiskSize()) {
    line.reason = CutReason::kTrackUnreadable;
  } else if (fileLength >= 0 &&
             std::int64_t{diskOffset} + offset >= fileLength) {
    line.reason = CutReason::kTrackPastEnd;
  } else {
    // The first header with the ID, as the cutter's walk finds it.
    SectorHeader* walk = WalkBuffer();
    // Uses the large buffer and not CutterWalks, whose lists stop at 256 headers, so that a sector
    // further along is not called missing.
    int found = reader.ReadSectorHeaders(track, walk, kWalkCapacity);
    const SectorHeader* match = nullptr;
    for (int i = 0; i < found && match == nullptr; ++i) {
      const SectorHeader& s = walk[i];
      if (s.c == c && s.h == h && s.r == r && s.n == cut.n) match = &s;
    }
    if (match == nullptr) {
      line.reason = CutReason::kNotFound;
    } else if (match->dataSize == 0) {
      // Tested before the short case, which a size of 0 would also satisfy.
      line.reason = CutReason::kNoData;
    } else if (match->dataSize < 128 << cut.n) {
      // The shift binds tighter than the comparison, so the data size is held against 128 << n,
      // which is 256 for N1.
      line.reason = CutReason::kShortData;
      line.bytes = match->dataSize;
    } else {
      // What remains by elimination: the header is there and declares enough data, yet the read
      // fell short.
      line.reason = CutReason::kFileEnds;
    }
  }
  return line;
}

// The disk's own file system, where one agrees with what the disk holds,
// and its files.
void ListFiles(D88File& reader, const DiskModel& m, DiskReport& d) {
  // Fills in the disk's file system name, files and problems. When no file system is recognised,
  // it returns with those fields untouched, and the JSON report then writes null.
  fs::Sectors sectors(reader, m);
  std::string why;
  std::vector<fs::Problem> problems;
  std::unique_ptr<fs::FileSystem> found = fs::Open(sectors, "", why, problems);
  if (!found) return;
  d.fileSystem = found->Name();
  // List adds to the same vector that Open filled, so problems from both steps pass through the
  // filter below.
  std::vector<fs::File> files = found->List(problems);
  // What d88fs list names: the reader's problems (a directory entry that
  // does not hold is why a file system is not named, not a problem of the
  // one named), then the files whose chains cross an earlier file's.
  std::vector<fs::Problem> named;
  for (const fs::Problem& p : problems) {
    if (std::strcmp(p.code, "entryInconsistent") != 0) named.push_back(p);
  }
  for (const fs::Problem& p : fs::Crossings(files)) named.push_back(p);
  for (const fs::Problem& p : named) {
    // Past the limit a problem is only counted, so the report stays bounded and still says how
    // many were left out. The files below are handled the same way.
    if (d.fsProblems.size() >= kFsProblemsKept) {
      ++d.fsProblemsOmitted;
      continue;
    }
    FsProblem kept{p.code, p.path, p.values, ""};
    // The text is made from the finished entry, so its code, path and values must be in place
    // first.
    kept.text = FsProblemText(kept);
    d.fsProblems.push_back(std::move(kept));
  }
  for (const fs::File& f : files) {
    if (d.files.size() >= kFilesKept) {
      ++d.filesOmitted;
      continue;
    }
    // The last field is the depth, one less than the number of path parts: three parts give 2. The
    // test for an empty list keeps the unsigned subtraction from wrapping round.
    d.files.push_back(
        FsEntry{f.path, f.type, f.folder, f.size, f.load, f.exec, f.date,
                static_cast<int>(f.parts.size() > 0 ? f.parts.size() - 1 : 0)});
  }
}

// A disk whose sector headers mostly do not fit their tracks: bytes that
// are not a disk, whatever the header says.
void CheckFit(const DiskModel& m, DiskReport& d) {
  HeaderFit fit = FitOfHeaders(m);
  if (!fit.Implausible()) return;
  // The flag is set apart from the note, so it reaches the report even if the notes are full.
  d.implausible = true;
  d.notes.Add(
      "implausibleHeaders",
      {{"disk", d.index}, {"headers", fit.headers}, {"fitting", fit.fitting}},
      Format("disk %d: only %d of its %d sector headers fit the "
             "tracks that hold them (a cylinder and head of the "
             "track's place, a size code of 0 to 7); not a disk "
             "to cut or convert",
             d.index, fit.fitting, fit.headers));
}

}  // namespace

void Notes::Add(const char* code,
                std::vector<std::pair<const char*, long long>> values,
                std::string text) {
  // The earliest notes are kept and later ones only counted, so the order in which the checks run
  // decides which survive on a badly damaged disk.
  if (Full()) {
    ++omitted;
  } else {
    kept.push_back(Note{code, std::move(values), std::move(text)});
  }
}

std::string Id(int c, int h, int r, int n) {
  return Format("C%d H%d R%d N%d", c, h, r, n);
}

std::string Id(const SectorHeader& h) { return Id(h.c, h.h, h.r, h.n); }

// Returns an empty string for a sector with nothing to remark on, and CheckCut relies on that to
// pass over ordinary sectors. A density of 0 adds nothing, 0x40 adds "FM", and any other value is
// shown in hex.
std::string Marks(const SectorHeader& h) {
  std::string marks;
  auto add = [&marks](const std::string& mark) {
    marks += (marks.empty() ? "" : ", ") + mark;
  };
  if (h.density == 0x40) add("FM");
  if (h.density != 0 && h.density != 0x40) {
    add(Format("density 0x%02X", h.density));
  }
  std::string recorded = SectorMarks(h);
  if (!recorded.empty()) add(recorded);
  return marks;
}

// These codes go into the JSON report for scripts to match on, so they need to stay the same even
// when the wording in ReasonText changes.
const char* ReasonCode(CutReason reason) {
  switch (reason) {
    case CutReason::kNone:
      return "";
    case CutReason::kTrackAbsent:
      return "trackAbsent";
    case CutReason::kTrackUnreadable:
      return "trackUnreadable";
    case CutReason::kTrackPastEnd:
      return "trackPastEnd";
    case CutReason::kNotFound:
      return "notFound";
    case CutReason::kNoData:
      return "noData";
    case CutReason::kShortData:
      return "shortData";
    case CutReason::kFileEnds:
      return "fileEnds";
  }
  return "";
}

// The position fields are filled in by CheckCut only for a file that was not read whole. For kNone
// the text is empty and they are not used.
std::string ReasonText(const PlanLine& l) {
  std::string id = Id(l.c, l.h, l.r, l.n);
  switch (l.reason) {
    case CutReason::kNone:
      return "";
    case CutReason::kTrackAbsent:
      return Format("track %d is absent", l.track);
    case CutReason::kTrackUnreadable:
      return Format("track %d is unreadable", l.track);
    case CutReason::kTrackPastEnd:
      return Format("track %d lies past the end of the file", l.track);
    case CutReason::kNotFound:
      return Format("%s not found on track %d", id.c_str(), l.track);
    case CutReason::kNoData:
      return Format("%s on track %d holds no data", id.c_str(), l.track);
    case CutReason::kShortData:
      return Format("%s on track %d holds only %d bytes", id.c_str(), l.track,
                    l.bytes);
    case CutReason::kFileEnds:
      return Format("the file ends inside %s on track %d", id.c_str(), l.track);
  }
  return "";
}

std::string MarkText(const PlanMark& m) {
  return Format("track %d R%d ", m.track, m.sector.r) + Marks(m.sector);
}

// Expects ascending numbers and folds neighbours into ranges: 3, 4, 5, 9 becomes "tracks 3-5, 9",
// and a single 7 becomes "track 7".
std::string TrackList(const std::vector<int>& tracks) {
  std::string list;
  for (std::size_t i = 0; i < tracks.size();) {
    // The end is exclusive, so the run's last track is at end - 1 and the next run starts at end.
    std::size_t end = i + 1;
    while (end < tracks.size() && tracks[end] == tracks[end - 1] + 1) ++end;
    if (!list.empty()) list += ", ";
    list += end - i > 1 ? Format("%d-%d", tracks[i], tracks[end - 1])
                        : Format("%d", tracks[i]);
    i = end;
  }
  return (tracks.size() == 1 ? "track " : "tracks ") + list;
}

// Makes printable UTF-8 from a name field, stopping at the first zero byte or at size, so the
// field needs no terminator.
std::string ShowName(const unsigned char* field, int size) {
  std::string out;
  for (int i = 0; i < size && field[i] != 0;) {
    char32_t cp = 0;
    int used = DecodeCp932(field + i, size - i, cp);
    // A byte that does not decode, a control character, a quote or a backslash is written as its
    // hex value, such as \x22 for a quote. Only one byte is passed over, so decoding starts afresh
    // at the next.
    if (used == 0 || cp < 0x20 || cp == 0x7F || cp == '"' || cp == '\\') {
      out += Format("\\x%02X", field[i]);
      ++i;
      continue;
    }
    AppendUtf8(out, cp);
    i += used;
  }
  return out;
}

// Builds the whole report. Each disk is read into a model, and the model is measured and checked
// into a DiskReport; afterwards the cut plan is tried on the first disk. Notes about one disk go
// to that disk, notes about the file to the report.
Report Inspect(D88File& reader, const std::string& path,
               std::int64_t fileLength) {
  Report report;
  report.path = path;
  report.fileLength = fileLength;
  std::vector<DiskExtent> extents = ListDiskExtents(reader, fileLength);
  int disks = static_cast<int>(extents.size());
  // A recognised other format does not stop the reading; the note tells the user how to take what
  // follows.
  report.container = ContainerCode(Recognise(reader, fileLength));
  if (!report.container.empty()) {
    report.notes.Add(
        "otherFormat", {},
        "the file is " + ContainerWords(report.container) +
            ", not a D88 image; what follows is its bytes read as one");
  }
  if (disks == 0) {
    report.notes.Add("noDisk", {},
                     "the file is shorter than a disk header (688 bytes)");
  }
  for (int disk = 0; disk < disks; ++disk) {
    DiskReport d;
    d.index = disk;
    DiskModel m = ReadDiskModel(reader, extents, disk, fileLength);
    if (!m.headerRead) {
      report.notes.Add("headerUnread", {{"disk", disk}},
                       Format("disk %d: its header cannot be read", disk));
      // A disk whose header cannot be read still gets its entry, so positions in report.disks
      // match the disk numbers.
      report.disks.push_back(std::move(d));
      continue;
    }
    const DiskExtent& extent = m.extent;
    d.headerRead = true;
    d.offset = static_cast<int>(extent.offset);
    d.size = extent.sizeField;
    d.media = m.media;
    d.writeProtect = m.writeProtect;
    std::memcpy(d.name, m.name, sizeof d.name);
    // First, so that the notes' bound does not hide it.
    CheckFit(m, d);
    CheckDiskSize(d, extent, fileLength, d.notes);
    std::int64_t end = extent.offset + extent.length;
    // Asked only of the last disk, because what follows an earlier one is the next disk's
    // business. A negative fileLength turns the check off.
    if (disk == disks - 1 && fileLength >= 0 && end < fileLength) {
      // Of the file, not of its last disk.
      report.notes.Add(
          "bytesAfterLastDisk", {{"bytes", fileLength - end}, {"disks", disks}},
          Format(
              "the file has %lld bytes after the last disk%s",
              static_cast<long long>(fileLength - end),
              disks == kMaxDisks ? " (no more than 64 disks are read)" : ""));
    }
    if (m.shortHeader) {
      d.notes.Add("shortHeader", {{"disk", disk}},
                  Format("disk %d: the first track starts at 0x2A0, so the "
                         "header is 672 bytes long and track table entries "
                         "160 to 163 are sector bytes",
                         disk));
    }
    // The geometry has to be known before the next two calls: InspectTracks takes each track's
    // place and the usual run of sectors from it, and CheckMedia compares it with the media byte.
    d.geometry = InferGeometry(m);
    InspectTracks(m, d, fileLength);
    CheckMedia(d, d.notes);
    ListFiles(reader, m, d);
    report.disks.push_back(std::move(d));
  }

  // Selects the first disk for the plan whatever the loop read last. If there is no disk or it
  // cannot be selected, the plan stays unchecked, which differs from a plan whose files all
  // failed.
  if (disks > 0 && reader.SelectDisk(0)) {
    report.planChecked = true;
    // Set before the first CheckCut, since a file's run passes from sector to sector within this
    // range and CheckCut's own stepping has to land on the same sectors as the read.
    reader.SetSectorRange(1, 16);
    PlanFile files[kPlanFileCount];
    int count = ListPlan(files);
    // Shared by all files of the plan, so a track that several files touch is walked once.
    CutterWalks walks(reader);
    for (int i = 0; i < count; ++i) {
      report.plan.push_back(
          CheckCut(reader, walks, fileLength, reader.DiskOffset(), files[i]));
    }
  }
  return report;
}
