#include "conv/Fix.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

#include "image/DiskExtent.h"
#include "image/DiskModel.h"
#include "image/Format.h"
#include "image/Layout.h"
#include "image/Media.h"

namespace {

using Values = std::vector<std::pair<const char*, long long>>;

// The largest sector count a header can give.
constexpr int kMostCount = 0xFFFF;
// What a sector costs a track beyond its data, at the least: the syncs,
// address marks, ID and CRCs and gap 2 of an MFM sector.
constexpr int kSectorOverhead = 62;
constexpr int kPiece = 64 * 1024;

int Swapped(int count) { return (count & 0xFF) << 8 | count >> 8; }

std::uint32_t IdKey(const SectorHeader& h) {
  return static_cast<std::uint32_t>(h.c) << 24 |
         static_cast<std::uint32_t>(h.h) << 16 |
         static_cast<std::uint32_t>(h.r) << 8 | static_cast<std::uint32_t>(h.n);
}

Values With(Values base, Values more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// A table entry as the 32-bit value the file stores: the reader holds
// entries of 2^31 and more as negative ints.
long long Stored32(int offset) {
  return static_cast<long long>(static_cast<std::uint32_t>(offset));
}

Values IdValues(const SectorHeader& h) {
  return {{"c", h.c}, {"h", h.h}, {"r", h.r}, {"n", h.n}};
}

// What a track becomes in the copy.
struct TrackFix {
  // The sectors kept, in stored order, each with the count and data size it
  // is written with; offset is where its header lies in the disk.
  std::vector<SectorHeader> sectors;
  int from = 0;  // where the bytes kept after the last sector (padding) start
  int end = 0;   // and where they end
  bool drop = false;  // its table entry becomes 0
  std::int64_t Length() const {
    std::int64_t length = end - from;
    for (const SectorHeader& s : sectors)
      length += kSectorHeaderSize + s.dataSize;
    return length;
  }
};

class DiskFixer {
 public:
  DiskFixer(D88File& image, const DiskModel& model, FixReport* notes)
      : reader(image), disk(model), report(notes) {
    fileEnd = disk.fileLength >= 0 ? disk.fileLength - disk.extent.offset
                                   : std::numeric_limits<std::int64_t>::max();
    end = std::min(disk.extent.length, fileEnd);
  }

  // The bytes of the disk in the file end here, from its start.
  std::int64_t End() const { return end; }
  // And the file, from the disk's start.
  std::int64_t FileEnd() const { return fileEnd; }

  // Plans track; false when the file no longer gives what it gave.
  bool Plan(const TrackModel& t, TrackFix& fix) {
    fix = TrackFix{};
    std::int64_t bound = std::min<std::int64_t>(t.limit, end);
    std::vector<SectorHeader> found = Stored(t);
    bool padded =
        t.end == TrackEnd::kZeroHeader || t.end == TrackEnd::kCountZero;
    bool capped = t.found > kMostCount;
    bool nominal = false;
    if (t.oddSizes > 0 && !ReadsWhole(found, t.limit, padded, false)) {
      std::vector<SectorHeader> alternative;
      if (Nominal(t, bound, alternative) &&
          ReadsWhole(alternative, t.limit, false, true)) {
        found.swap(alternative);
        padded = false;
        nominal = true;
      }
    }
    // The sectors that lie whole within the track and the file.
    std::size_t whole = 0;
    int wholeEnd = t.offset;
    for (; whole < found.size(); ++whole) {
      const SectorHeader& h = found[whole];
      std::int64_t to =
          std::int64_t{h.offset} + kSectorHeaderSize + Size(h, nominal);
      if (to > bound) break;
      wholeEnd = static_cast<int>(to);
    }
    // The file ends inside the track: it stops short of a whole sector, or
    // of the count its headers give.
    int said = found.empty() ? 0 : found[0].count, least = kMostCount + 1;
    for (const SectorHeader& h : found) least = std::min(least, h.count);
    int wholeCount = static_cast<int>(whole);
    bool cut = t.limit >= fileEnd &&
               (whole < found.size() ||
                (t.end == TrackEnd::kEndOfFile && wholeEnd < bound) ||
                (wholeCount > 0 && least > wholeCount &&
                 Swapped(least) != wholeCount));
    if (whole < found.size() && !cut) {
      const SectorHeader& h = found[whole];
      Say("sectorPastTrack", true, t.index,
          With(IdValues(h), {{"bytes", h.dataSize}, {"limit", t.limit}}));
    }
    found.resize(whole);
    if (!RemoveDuplicates(t, found, nominal, fix.sectors)) return false;

    least = kMostCount + 1;
    int most = 0, count = static_cast<int>(fix.sectors.size());
    for (const SectorHeader& h : fix.sectors) {
      least = std::min(least, h.count);
      most = std::max(most, h.count);
    }
    if (count > 0 && !cut && (least != count || most != count)) {
      Say("countSet", true, t.index,
          {{"least", least},
           {"most", most},
           {"count", count},
           {"swapped", least == most && Swapped(least) == count ? 1 : 0}});
    }
    std::map<std::uint32_t, int> times;
    for (SectorHeader& h : fix.sectors) {
      h.count = count;
      if (nominal && h.dataSize != 128 << h.n) {
        Say("dataSizeSet", true, t.index,
            With(IdValues(h), {{"stored", h.dataSize}, {"bytes", 128 << h.n}}));
      } else if (h.n > 7 || h.dataSize != 128 << h.n) {
        Say("oddSize", false, t.index,
            With(IdValues(h), {{"bytes", h.dataSize}}));
      }
      h.dataSize = Size(h, nominal);
      if (report != nullptr) ++times[IdKey(h)];
    }
    for (const SectorHeader& h : fix.sectors) {
      auto it = times.find(IdKey(h));
      if (it != times.end() && it->second > 1) {
        Say("duplicate", false, t.index,
            With(IdValues(h), {{"times", it->second}}));
        times.erase(it);
      }
    }
    // Padding after the sectors, and what lies past the headers' largest
    // count, stay as they are.
    fix.from = fix.end = wholeEnd;
    // Padding stays where a whole header of it lies in the track; a piece
    // of a header that runs on into the next track goes.
    padded = padded && wholeEnd + kSectorHeaderSize <= bound;
    if ((padded || capped) && !cut) fix.end = static_cast<int>(bound);
    if (cut) {
      Say("trackCut", true, t.index, {{"kept", count}, {"said", said}});
    }
    if (count == 0 && fix.end == fix.from) {
      fix.drop = true;
      if (!cut) Say("emptyTrack", true, t.index, {{"offset", t.offset}});
    } else if (count == 0) {
      Say("noSector", false, t.index, {{"offset", t.offset}});
    }
    return true;
  }

  // Writes the track as planned; false when the file or the sink fails.
  bool Write(const TrackFix& fix, const ByteSink& sink) {
    for (const SectorHeader& h : fix.sectors) {
      unsigned char header[kSectorHeaderSize];
      if (!ReadAt(h.offset, header, kSectorHeaderSize)) return false;
      d88::PutU16(header + d88::kCountField,
                  static_cast<std::uint32_t>(h.count));
      d88::PutU16(header + d88::kDataSizeField,
                  static_cast<std::uint32_t>(h.dataSize));
      if (!sink(header, sizeof header) ||
          !Copy(std::int64_t{h.offset} + kSectorHeaderSize, h.dataSize, sink)) {
        return false;
      }
    }
    return Copy(fix.from, fix.end - fix.from, sink);
  }

  bool Copy(std::int64_t at, std::int64_t size, const ByteSink& sink) {
    return size <= 0 || CopyBytes(reader, disk.extent.offset + at, size, sink);
  }

  // Every header the walk of t finds.
  std::vector<SectorHeader> Headers(const TrackModel& t) { return Stored(t); }

  // The headers from `from` to `to`, read one after another by their
  // data-size fields; false unless the last sector ends exactly at `to`.
  bool Stretch(int from, int to, std::vector<SectorHeader>& out) {
    std::int64_t at = from;
    while (at < to && out.size() < static_cast<std::size_t>(kMostCount)) {
      unsigned char header[kSectorHeaderSize];
      if (at + kSectorHeaderSize > to ||
          !ReadAt(at, header, kSectorHeaderSize)) {
        return false;
      }
      SectorHeader h = DecodeSectorHeader(header, static_cast<int>(at));
      out.push_back(h);
      at += kSectorHeaderSize + h.dataSize;
    }
    return at == to && !out.empty();
  }

  void Say(const char* code, bool mended, int track, Values values) {
    if (report == nullptr) return;
    Values all = {{"disk", disk.index}};
    if (track >= 0) all.push_back({"track", track});
    report->Add(code, mended, With(std::move(all), std::move(values)));
  }

 private:
  static int Size(const SectorHeader& h, bool nominal) {
    return nominal ? 128 << h.n : h.dataSize;
  }

  // The headers the walk to the track's extent found: those the model
  // kept, or the walk once more for a track with more.
  std::vector<SectorHeader> Stored(const TrackModel& t) {
    if (t.found <= static_cast<int>(t.sectors.size())) return t.sectors;
    std::vector<SectorHeader> all;
    all.reserve(static_cast<std::size_t>(std::min(t.found, kMostCount)));
    TrackEnd why;
    reader.ReadTrackHeaders(
        t.index, std::min(t.found, kMostCount), &why,
        [&all](const SectorHeader& h) { all.push_back(h); });
    return all;
  }

  // Whether headers read the track whole: their counts one value, the
  // number of them (or that number byte-swapped), and the last sector
  // ending at the track's limit, or before padding.
  static bool ReadsWhole(const std::vector<SectorHeader>& headers, int limit,
                         bool padded, bool nominal) {
    if (headers.empty()) return false;
    int count = headers[0].count, found = static_cast<int>(headers.size());
    if (count != found && Swapped(count) != found) return false;
    for (const SectorHeader& h : headers) {
      if (h.count != count) return false;
    }
    const SectorHeader& last = headers.back();
    std::int64_t to =
        std::int64_t{last.offset} + kSectorHeaderSize + Size(last, nominal);
    return to == limit || (padded && to < limit);
  }

  // The track read as if each sector held 128 << N bytes, whatever its
  // data-size field says; false where that runs off the track.
  bool Nominal(const TrackModel& t, std::int64_t bound,
               std::vector<SectorHeader>& out) {
    std::int64_t at = t.offset;
    while (at < bound && out.size() < static_cast<std::size_t>(kMostCount)) {
      unsigned char header[kSectorHeaderSize];
      if (at + kSectorHeaderSize > bound ||
          !ReadAt(at, header, kSectorHeaderSize)) {
        return false;
      }
      SectorHeader h = DecodeSectorHeader(header, static_cast<int>(at));
      if (h.n > 7 || at + kSectorHeaderSize + (128 << h.n) > bound) {
        return false;
      }
      out.push_back(h);
      at += kSectorHeaderSize + (128 << h.n);
    }
    return true;
  }

  // Keeps the sectors of found into kept, less the exact copies of an
  // earlier sector of the track (ID, marks, size and data): a reader finds
  // the same bytes by either, and a flat image has room for one, whether
  // the track is a revolution and more that a dump read on (longer) or
  // not. Copies whose marks or data differ stay. Only the data of sectors
  // whose ID repeats is read.
  bool RemoveDuplicates(const TrackModel& t,
                        const std::vector<SectorHeader>& found, bool nominal,
                        std::vector<SectorHeader>& kept) {
    std::vector<std::uint32_t> ids;
    ids.reserve(found.size());
    for (const SectorHeader& h : found) ids.push_back(IdKey(h));
    std::sort(ids.begin(), ids.end());
    std::vector<std::uint32_t> repeated;
    for (std::size_t i = 1; i < ids.size(); ++i) {
      if (ids[i] == ids[i - 1] &&
          (repeated.empty() || repeated.back() != ids[i])) {
        repeated.push_back(ids[i]);
      }
    }
    if (repeated.empty()) {
      kept = found;
      return true;
    }
    const Media* media = FindMedia(disk.media);
    std::int64_t revolution =
                     (media != nullptr ? *media : kMedia[2]).trackBytes,
                 cost = 0;
    for (const SectorHeader& h : found) {
      cost += (Size(h, nominal) + kSectorOverhead) *
              (h.density == d88::kSingleDensity ? 2 : 1);
    }
    long long longer = cost > revolution ? 1 : 0;
    std::unordered_map<std::uint64_t, std::size_t> first;
    for (const SectorHeader& h : found) {
      if (!std::binary_search(repeated.begin(), repeated.end(), IdKey(h))) {
        kept.push_back(h);
        continue;
      }
      std::uint64_t key = 0;
      if (!Fingerprint(h, Size(h, nominal), key)) return false;
      auto it = first.find(key);
      bool same = false;
      if (it != first.end() && !Same(kept[it->second], h, nominal, same)) {
        return false;
      }
      if (same) {
        Say("duplicateRemoved", true, t.index,
            With(IdValues(h), {{"longer", longer}}));
        continue;
      }
      if (it == first.end()) first.emplace(key, kept.size());
      kept.push_back(h);
    }
    return true;
  }

  // FNV-1a over the fields a copy shares and the data.
  bool Fingerprint(const SectorHeader& h, int size, std::uint64_t& key) {
    std::uint64_t hash = 14695981039346656037u;
    auto mix = [&hash](unsigned v) { hash = (hash ^ v) * 1099511628211u; };
    for (int v : {h.c, h.h, h.r, h.n, h.density, h.deleted, h.status, size}) {
      mix(static_cast<unsigned>(v));
    }
    for (int done = 0; done < size;) {
      int want = std::min(size - done, kPiece);
      if (!ReadAt(std::int64_t{h.offset} + kSectorHeaderSize + done,
                  piece.data(), want)) {
        return false;
      }
      for (int i = 0; i < want; ++i) mix(piece[static_cast<std::size_t>(i)]);
      done += want;
    }
    key = hash;
    return true;
  }

  bool Same(const SectorHeader& a, const SectorHeader& b, bool nominal,
            bool& same) {
    int size = Size(a, nominal);
    same = IdKey(a) == IdKey(b) && a.density == b.density &&
           a.deleted == b.deleted && a.status == b.status &&
           size == Size(b, nominal);
    for (int done = 0; same && done < size;) {
      int want = std::min(size - done, kPiece / 2);
      if (!ReadAt(std::int64_t{a.offset} + kSectorHeaderSize + done,
                  piece.data(), want) ||
          !ReadAt(std::int64_t{b.offset} + kSectorHeaderSize + done,
                  piece.data() + kPiece / 2, want)) {
        return false;
      }
      same = std::memcmp(piece.data(), piece.data() + kPiece / 2,
                         static_cast<std::size_t>(want)) == 0;
      done += want;
    }
    return true;
  }

  bool ReadAt(std::int64_t at, unsigned char* buffer, int size) {
    return reader.ReadBytes(disk.extent.offset + at, buffer, size) == size;
  }

  D88File& reader;
  const DiskModel& disk;
  FixReport* report;
  std::int64_t fileEnd = 0;  // from the disk's start
  std::int64_t end = 0;
  std::vector<unsigned char> piece = std::vector<unsigned char>(kPiece);
};

// Hands bytes on in pieces of at least kPiece bytes, so that a track of
// small sectors costs the output one write, not two a sector.
class Coalescer {
 public:
  explicit Coalescer(const ByteSink& to) : sink(to) { buffer.reserve(kPiece); }
  bool Add(const unsigned char* data, std::size_t size) {
    if (buffer.size() + size > kPiece && !Flush()) return false;
    if (size >= kPiece) return sink(data, size);
    buffer.insert(buffer.end(), data, data + size);
    return true;
  }
  bool Flush() {
    bool taken = buffer.empty() || sink(buffer.data(), buffer.size());
    buffer.clear();
    return taken;
  }

 private:
  const ByteSink& sink;
  std::vector<unsigned char> buffer;
};

// Where headers split into runs that each read as a whole track: every
// header of a run gives the run's length as its sector count and holds
// the 128 << N bytes its size code gives (a walk by data-size fields that
// disagree with the data finds no tracks), and the headers of each run
// after the first (of every run, with all) share one C and H; with cut (the
// file ends where the headers do) the last run may hold fewer headers than its
// count, as fix keeps a track the file's end cuts short. The starts of those
// runs (of every run, with all); none when the headers do not split so.
std::vector<std::size_t> TrackRuns(const std::vector<SectorHeader>& headers,
                                   bool all, bool cut) {
  std::vector<std::size_t> starts;
  std::size_t at = 0, n = headers.size();
  while (at < n) {
    const SectorHeader& lead = headers[at];
    if (lead.count <= 0 ||
        (static_cast<std::size_t>(lead.count) > n - at && !cut)) {
      return {};
    }
    std::size_t to =
        at + std::min(static_cast<std::size_t>(lead.count), n - at);
    bool oneTrack = all || at > 0;
    for (std::size_t i = at; i < to; ++i) {
      const SectorHeader& h = headers[i];
      if (h.count != lead.count || h.n > 7 || h.dataSize != 128 << h.n ||
          (oneTrack && (h.c != lead.c || h.h != lead.h))) {
        return {};
      }
    }
    if (oneTrack) starts.push_back(at);
    at = to;
  }
  return starts;
}

// A track found where the table lost it.
struct Restored {
  int index = 0;       // its entry
  int inside = -1;     // the track whose bytes held it, -1: before the first
  std::size_t at = 0;  // its place in the tracks
};

// The track of headers, a run of a walk that held more than one track.
TrackModel RunTrack(int index, std::vector<SectorHeader> headers, TrackEnd end,
                    int limit) {
  TrackModel t;
  t.index = index;
  t.offset = headers.front().offset;
  t.limit = limit;
  t.end = end;
  t.found = static_cast<int>(headers.size());
  t.leastCount = t.mostCount = headers.front().count;
  for (const SectorHeader& h : headers) {
    if (h.n > 7 || h.dataSize != 128 << h.n) ++t.oddSizes;
  }
  t.sectors = std::move(headers);
  return t;
}

// The tracks of kept (in the order of their offsets) with those the table
// lost put back: a track's bytes, or those between the header and the
// first track, that hold whole tracks of headers one after another (see
// TrackRuns) hold tracks whose entries were set to 0 or to a value that
// cannot be one. Each goes to a free entry between the entries of the
// tracks around it, spaced as they are (or as the disk's tracks mostly
// are), so a double-sided disk's lost track 9 goes back between 8 and 10,
// a disk on the even entries' between 8 and 12 to 10.
std::vector<TrackModel> RestoreTracks(
    DiskFixer& fixer, const std::vector<const TrackModel*>& kept,
    const bool (&taken)[kTrackCount], int start, int entries,
    std::vector<Restored>& restored) {
  std::vector<TrackModel> tracks;
  tracks.reserve(kept.size());
  for (const TrackModel* t : kept) tracks.push_back(*t);
  // The entry of the first track from i on that keeps its entry (one its
  // plan drops, whose entry is not taken, neither bounds nor spaces those
  // found, as in fix of the output it is not there), or -1.
  auto NextKept = [&](std::size_t i) {
    for (; i < tracks.size(); ++i) {
      if (taken[tracks[i].index]) return tracks[i].index;
    }
    return -1;
  };
  // The step between the entries of tracks that follow each other.
  std::map<int, int> steps;
  for (int before = -1, i = 0; i < static_cast<int>(tracks.size()); ++i) {
    int index = tracks[static_cast<std::size_t>(i)].index;
    if (!taken[index]) continue;
    if (before >= 0 && index > before) ++steps[index - before];
    before = index;
  }
  int usual = 1, most = 0;
  for (const auto& [step, times] : steps) {
    if (times > most) usual = step, most = times;
  }
  bool used[kTrackCount] = {};
  // The entries for runs lost after entry before (-1: before the first
  // track) and before entry next (-1: no track follows); empty when there
  // is no free entry for each.
  auto Free = [&](int before, int next, std::size_t runs) {
    int count = static_cast<int>(runs), step = usual;
    if (before >= 0 && next > before && (next - before) % (count + 1) == 0) {
      step = (next - before) / (count + 1);
    }
    std::vector<int> at;
    for (int m = 0; m < count; ++m) {
      int j = before >= 0 ? before + step * (m + 1)
              : next >= 0 ? next - step * (count - m)
                          : step * m;
      if (j < 0 || j >= entries || taken[j] || used[j] ||
          (next >= 0 && j >= next) || (before >= 0 && j <= before)) {
        return std::vector<int>{};
      }
      at.push_back(j);
    }
    for (int j : at) used[j] = true;
    return at;
  };
  std::vector<TrackModel> out;
  out.reserve(tracks.size() + 4);
  // Before the first track, or where the disk has none, up to its end.
  int first =
      tracks.empty()
          ? static_cast<int>(std::min<std::int64_t>(fixer.End(), 0x7FFFFFFF))
          : tracks.front().offset;
  if (first > start) {
    std::vector<SectorHeader> headers;
    if (fixer.Stretch(start, first, headers)) {
      std::vector<std::size_t> runs = TrackRuns(headers, true, false);
      std::vector<int> at = runs.empty() ? std::vector<int>{}
                                         : Free(-1, NextKept(0), runs.size());
      for (std::size_t m = 0; m < at.size(); ++m) {
        std::size_t to = m + 1 < runs.size() ? runs[m + 1] : headers.size();
        int limit = to < headers.size() ? headers[to].offset : first;
        restored.push_back(Restored{at[m], -1, out.size()});
        out.push_back(RunTrack(at[m],
                               std::vector<SectorHeader>(
                                   headers.begin() + static_cast<long>(runs[m]),
                                   headers.begin() + static_cast<long>(to)),
                               TrackEnd::kExtent, limit));
      }
    }
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    TrackModel& t = tracks[i];
    std::vector<std::size_t> runs;
    std::vector<SectorHeader> headers;
    if (taken[t.index] && t.found > t.leastCount && t.found <= kMostCount) {
      headers = fixer.Headers(t);
      // Where the file ends inside the track, its runs end with the last
      // whole sector, as fix keeps them.
      bool cut = t.limit >= fixer.FileEnd();
      while (cut && !headers.empty() &&
             std::int64_t{headers.back().offset} + kSectorHeaderSize +
                     headers.back().dataSize >
                 fixer.FileEnd()) {
        headers.pop_back();
      }
      runs = TrackRuns(headers, false, cut);
    }
    std::vector<int> at;
    if (!runs.empty()) {
      at = Free(t.index, NextKept(i + 1), runs.size());
    }
    if (at.empty()) {
      out.push_back(std::move(t));
      continue;
    }
    std::vector<std::size_t> bounds = runs;
    bounds.insert(bounds.begin(), 0);
    bounds.push_back(headers.size());
    for (std::size_t m = 0; m + 1 < bounds.size(); ++m) {
      std::size_t from = bounds[m], to = bounds[m + 1];
      bool last = to == headers.size();
      if (m > 0) restored.push_back(Restored{at[m - 1], t.index, out.size()});
      out.push_back(RunTrack(
          m == 0 ? t.index : at[m - 1],
          std::vector<SectorHeader>(headers.begin() + static_cast<long>(from),
                                    headers.begin() + static_cast<long>(to)),
          last ? t.end : TrackEnd::kExtent,
          last ? t.limit : headers[to].offset));
      out.back().nextTrack = last ? t.nextTrack : at[m];
    }
  }
  return out;
}

// Repairs disk index of extents and writes it to sink.
bool FixDisk(D88File& reader, const std::vector<DiskExtent>& extents, int index,
             std::int64_t fileLength, const ByteSink& sink, FixReport& report) {
  DiskModel disk = ReadDiskModel(reader, extents, index, fileLength);
  if (!disk.headerRead) return false;
  DiskFixer fixer(reader, disk, &report);
  const int start = disk.shortHeader ? kShortDiskHeaderSize : kDiskHeaderSize;
  unsigned char header[kDiskHeaderSize] = {};
  if (reader.ReadBytes(disk.extent.offset, header, start) != start) {
    return false;
  }
  if (disk.shortHeader) fixer.Say("headerWidened", true, -1, {});

  // The tracks that keep their bytes, in the order of their offsets; every
  // other entry becomes 0, unless a track it lost is found.
  std::vector<const TrackModel*> kept, dropped;
  std::vector<int> lost;
  // The entries that keep a track; every other one is 0 in the copy, and
  // free for a track found, as it is in fix of the copy.
  bool taken[kTrackCount] = {};
  for (const TrackModel& t : disk.tracks) {
    if (t.state == TrackState::kPastEnd) {
      lost.push_back(t.index);
    } else if (t.state == TrackState::kRead && t.offset >= start) {
      kept.push_back(&t);
      taken[t.index] = true;
    } else {
      dropped.push_back(&t);
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TrackModel* a, const TrackModel* b) {
                     return a->offset < b->offset;
                   });
  // A track its plan drops leaves its entry 0, free for a track found.
  DiskFixer probe(reader, disk, nullptr);
  for (const TrackModel* t : kept) {
    TrackFix fix;
    if (!probe.Plan(*t, fix)) return false;
    if (fix.drop) taken[t->index] = false;
  }
  std::vector<Restored> restored;
  const std::vector<TrackModel> tracks =
      RestoreTracks(fixer, kept, taken, start,
                    disk.shortHeader ? 160 : kTrackCount, restored);
  for (const TrackModel* t : dropped) {
    bool found = false;
    for (const Restored& r : restored) found = found || r.index == t->index;
    if (found) continue;
    if (t->state == TrackState::kOutside) {
      fixer.Say("trackOutside", true, t->index,
                {{"offset", Stored32(t->offset)}});
    } else if (t->state == TrackState::kSameAs) {
      fixer.Say("sameOffset", true, t->index, {{"sameAs", t->sameAs}});
    } else {
      fixer.Say("trackInHeader", true, t->index,
                {{"offset", Stored32(t->offset)}});
    }
  }
  // An entry past the end of the file whose track is found is no track
  // lost.
  lost.erase(std::remove_if(lost.begin(), lost.end(),
                            [&restored](int entry) {
                              for (const Restored& r : restored) {
                                if (r.index == entry) return true;
                              }
                              return false;
                            }),
             lost.end());
  if (!lost.empty()) {
    fixer.Say("tracksLost", true, -1,
              {{"count", static_cast<long long>(lost.size())},
               {"first", lost.front()},
               {"last", lost.back()},
               {"end", fileLength}});
  }

  // The copy's layout: what lies before the first track, each track as
  // planned, what lies after the last; the bytes a track drops go.
  std::uint32_t entries[kTrackCount] = {};
  std::int64_t length = kDiskHeaderSize, cursor = start;
  for (const TrackModel& t : tracks) {
    TrackFix fix;
    if (!fixer.Plan(t, fix)) return false;
    length += t.offset - cursor;
    if (!fix.drop) {
      entries[t.index] = static_cast<std::uint32_t>(length);
      length += fix.Length();
    }
    cursor = std::min<std::int64_t>(t.limit, fixer.End());
  }
  length += std::max<std::int64_t>(0, fixer.End() - cursor);
  if (length > 0xFFFFFFFF) return false;
  for (const Restored& r : restored) {
    const TrackModel& t = tracks[r.at];
    fixer.Say("trackRestored", true, r.index,
              {{"stored", Stored32(reader.TrackOffset(r.index))},
               {"offset", t.offset},
               {"inside", r.inside},
               {"c", t.sectors.front().c},
               {"h", t.sectors.front().h},
               {"sectors", t.found},
               {"entry", entries[r.index]}});
  }

  std::uint32_t size = static_cast<std::uint32_t>(length);
  if (size != disk.extent.sizeField) {
    fixer.Say("sizeFieldSet", true, -1,
              {{"stored", disk.extent.sizeField}, {"bytes", size}});
  }
  int protect = header[d88::kWriteProtectField];
  if (protect != 0 && protect != d88::kWriteProtected) {
    fixer.Say("protectSet", true, -1, {{"stored", protect}});
    header[d88::kWriteProtectField] = d88::kWriteProtected;
  }
  d88::PutU32(header + d88::kDiskSizeField, size);
  for (int t = 0; t < kTrackCount; ++t) {
    d88::PutU32(header + d88::TrackEntry(t), entries[t]);
  }
  if (!sink(header, sizeof header)) return false;

  DiskFixer writer(reader, disk, nullptr);
  cursor = start;
  for (const TrackModel& t : tracks) {
    TrackFix fix;
    if (!writer.Copy(cursor, t.offset - cursor, sink) || !writer.Plan(t, fix) ||
        (!fix.drop && !writer.Write(fix, sink))) {
      return false;
    }
    cursor = std::min<std::int64_t>(t.limit, writer.End());
  }
  if (!writer.Copy(cursor, writer.End() - cursor, sink)) return false;
  ++report.disks;
  report.bytes += size;
  return true;
}

// Whether the header of disk index reads as a disk's: some entry of its
// table places a track inside the disk and the file, or its size field
// gives a header's length or more, within the file (an unformatted disk,
// or one whose entries are all lost). Bytes of zeros, of 0xFF, of text or
// of noise give neither, and are no disk to mend, only bytes to keep.
bool ReadsAsDisk(D88File& reader, const DiskExtent& e, int index,
                 std::int64_t fileLength) {
  if (!e.headerRead || !reader.SelectDisk(index)) return false;
  std::int64_t bound = TrackBound(e),
               room = fileLength >= 0
                          ? fileLength - e.offset
                          : std::numeric_limits<std::int64_t>::max();
  for (int t = 0; t < kTrackCount; ++t) {
    int offset = reader.TrackOffset(t);
    if (offset >= kShortDiskHeaderSize && offset < bound && offset < room) {
      return true;
    }
  }
  return e.source == ExtentSource::kSizeField &&
         e.sizeField >= static_cast<std::uint32_t>(kShortDiskHeaderSize);
}

// The disks of extents that read as disks: those before the first that
// does not. What follows is kept as bytes after the last disk.
int DisksToFix(D88File& reader, const std::vector<DiskExtent>& extents,
               std::int64_t fileLength) {
  int count = 0;
  while (count < static_cast<int>(extents.size()) &&
         ReadsAsDisk(reader, extents[static_cast<std::size_t>(count)], count,
                     fileLength)) {
    ++count;
  }
  return count;
}

}  // namespace

void FixReport::Add(const char* code, bool isMended, Values values) {
  if (isMended) ++mended;
  if (notes.size() >= kKept) {
    ++omitted;
    return;
  }
  notes.push_back(FixNote{code, isMended, std::move(values)});
}

bool CanFix(D88File& reader, std::int64_t fileLength, int only,
            Refusal& refusal) {
  std::vector<DiskExtent> extents = ListDiskExtents(reader, fileLength);
  if (extents.empty() || !extents[0].headerRead) {
    refusal = Refusal{"noDisk", {}};
    return false;
  }
  int count = DisksToFix(reader, extents, fileLength);
  if (count == 0) {
    // The file reads, and is long enough for a header, but its first
    // header is no disk's: said from the header alone.
    refusal = Refusal{"notADisk", {}};
    return false;
  }
  if (only >= count) {
    refusal = Refusal{"noSuchDisk", {{"disk", only}, {"disks", count}}};
    return false;
  }
  return true;
}

bool FixFile(D88File& reader, std::int64_t fileLength, int only,
             const ByteSink& out, FixReport& report) {
  Coalescer pieces(out);
  ByteSink sink = [&pieces](const unsigned char* data, std::size_t size) {
    return pieces.Add(data, size);
  };
  std::vector<DiskExtent> extents = ListDiskExtents(reader, fileLength);
  int count = DisksToFix(reader, extents, fileLength);
  if (count == 0 || only >= count) return false;
  std::int64_t after = 0;  // where the last disk written ends, in the file
  for (int index = 0; index < count; ++index) {
    if (only >= 0 && index != only) continue;
    const DiskExtent& e = extents[static_cast<std::size_t>(index)];
    if (!FixDisk(reader, extents, index, fileLength, sink, report)) {
      return false;
    }
    after = e.offset + e.length;
  }
  if (only >= 0 || fileLength < 0 || after >= fileLength) {
    return pieces.Flush();
  }
  // A header that cannot be read, or bytes that do not read as a disk
  // (688 of them and more look like a header to the chain), stay as they
  // are after the last disk.
  if (count < static_cast<int>(extents.size()) &&
      !extents[static_cast<std::size_t>(count)].headerRead) {
    report.Add("headerUnread", false,
               {{"disk", count}, {"bytes", fileLength - after}});
  } else {
    report.Add("bytesAfterLastDisk", false, {{"bytes", fileLength - after}});
  }
  report.bytes += fileLength - after;
  return CopyBytes(reader, after, fileLength - after, sink) && pieces.Flush();
}

std::string FixNoteText(const FixNote& note) {
  auto v = [&note](const char* name) -> long long {
    for (const auto& [key, value] : note.values) {
      if (std::strcmp(key, name) == 0) return value;
    }
    return 0;
  };
  auto i = [&v](const char* name) { return static_cast<int>(v(name)); };
  std::string code = note.code;
  std::string where = Format("disk %d", i("disk"));
  for (const auto& value : note.values) {
    if (std::strcmp(value.first, "track") == 0)
      where += Format(" track %d", i("track"));
  }
  std::string id = Format("C%d H%d R%d N%d", i("c"), i("h"), i("r"), i("n"));
  std::string text;
  if (code == "headerWidened") {
    text =
        "the header was 672 bytes long (the first track at 0x2A0); "
        "written in its 688-byte form";
  } else if (code == "trackOutside") {
    text = Format("offset 0x%llX lies beyond the disk; entry dropped",
                  v("offset"));
  } else if (code == "trackInHeader") {
    text = Format("offset 0x%llX points into the disk header; entry dropped",
                  v("offset"));
  } else if (code == "sameOffset") {
    text = Format("starts where track %d does; entry dropped", i("sameAs"));
  } else if (code == "emptyTrack") {
    text =
        Format("no sector header at offset 0x%llX; entry dropped", v("offset"));
  } else if (code == "countSet") {
    text = v("swapped") != 0
               ? Format(
                     "the sector count is stored byte-swapped: 0x%04X for "
                     "%d; set to %d",
                     i("least"), i("count"), i("count"))
           : i("least") == i("most")
               ? Format("the headers say %d sectors, %d found; set to %d",
                        i("least"), i("count"), i("count"))
               : Format("the headers say %d to %d sectors, %d found; set to %d",
                        i("least"), i("most"), i("count"), i("count"));
  } else if (code == "dataSizeSet") {
    text = id + Format(
                    ": the data-size field says %d bytes, the sector "
                    "holds %d; set to %d",
                    i("stored"), i("bytes"), i("bytes"));
  } else if (code == "sectorPastTrack") {
    text = id + Format(
                    " (%d bytes) runs past 0x%X, where the next track or "
                    "the disk's end begins; left out",
                    i("bytes"), i("limit"));
  } else if (code == "duplicateRemoved") {
    text = id + (v("longer") != 0
                     ? " repeats an earlier sector byte for byte, on a track "
                       "longer than a revolution; removed"
                     : " repeats an earlier sector of the track byte for "
                       "byte (ID, marks and data); taken once");
  } else if (code == "trackRestored") {
    text = Format(
               "its entry was 0x%llX, but its %d sectors (C%d H%d) lie at "
               "offset 0x%llX, ",
               v("stored"), i("sectors"), i("c"), i("h"), v("offset")) +
           (i("inside") < 0 ? std::string("before the first track")
                            : Format("inside track %d's bytes", i("inside"))) +
           Format("; entry set to 0x%llX", v("entry"));
  } else if (code == "tracksLost") {
    text = Format("the file ends at offset %lld; ", v("end")) +
           (v("count") == 1
                ? Format("track %d lies past it; its entry dropped", i("first"))
                : Format("%d tracks (%d to %d) lie past it; their entries "
                         "dropped",
                         i("count"), i("first"), i("last")));
  } else if (code == "trackCut") {
    text = Format(
        "the file ends inside the track, which holds %d of the %d "
        "sectors its headers give; those kept, their counts set "
        "to %d",
        i("kept"), i("said"), i("kept"));
  } else if (code == "sizeFieldSet") {
    text = Format("the disk-size field said %lld bytes; set to %lld",
                  v("stored"), v("bytes"));
  } else if (code == "protectSet") {
    text = Format("the write-protect byte 0x%02X set to 0x10 (protected)",
                  i("stored"));
  } else if (code == "oddSize") {
    text = id + Format(" holds %d bytes", i("bytes")) +
           (i("n") > 7 ? "" : Format(", not %d", 128 << i("n"))) +
           "; kept as it is";
  } else if (code == "duplicate") {
    text = id + Format(" is there %d times; kept", i("times"));
  } else if (code == "noSector") {
    text = Format("holds no sector (padding at offset 0x%llX); kept as it is",
                  v("offset"));
  } else if (code == "bytesAfterLastDisk") {
    return Format(
        "the file has %lld bytes after the last disk; kept as they "
        "are",
        v("bytes"));
  } else if (code == "headerUnread") {
    text = Format("its header cannot be read; its %lld bytes kept as they are",
                  v("bytes"));
  } else {
    text = code;
  }
  return where + ": " + text;
}
