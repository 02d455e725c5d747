#include "formats/Common.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace formats {

void PutRegularTrack(disk::Disk& d, int t, const Shape& s,
                     const unsigned char* p) {
  disk::Track& track = d.At(t);
  track.present = true;
  track.sectors.clear();
  track.sectors.reserve(static_cast<std::size_t>(s.sectors));
  std::size_t size = disk::NominalSize(s.n);
  for (int r = 1; r <= s.sectors; ++r) {
    disk::Sector sec;
    sec.c = static_cast<std::uint8_t>(t / 2);
    sec.h = static_cast<std::uint8_t>(t % 2);
    sec.r = static_cast<std::uint8_t>(r);
    sec.n = static_cast<std::uint8_t>(s.n);
    sec.fm = s.fm;
    sec.rateKbps = s.rateKbps;
    sec.data.Take(p, size);
    p += size;
    track.sectors.push_back(std::move(sec));
  }
}

void AppendRegularTrack(const disk::Disk& d, int t, const Shape& s,
                        std::vector<unsigned char>& out) {
  std::size_t size = disk::NominalSize(s.n);
  const disk::Track* track = d.Find(t);
  for (int r = 1; r <= s.sectors; ++r) {
    std::size_t at = out.size();
    out.resize(at + size, 0);
    if (track == nullptr) continue;
    for (const disk::Sector& sec : track->sectors) {
      if (sec.r != r) continue;
      std::size_t len = std::min(size, sec.data.size());
      if (len > 0) std::memcpy(out.data() + at, sec.data.data(), len);
      break;
    }
  }
}

Shape CommonShape(const disk::Disk& d) {
  std::map<std::pair<int, int>, int> votes;
  std::map<std::pair<int, int>, bool> fm;
  for (const disk::Track& track : d.tracks) {
    if (track.sectors.empty()) continue;
    int n = track.sectors[0].n;
    bool one = true;
    for (const disk::Sector& s : track.sectors) one = one && s.n == n;
    if (!one) continue;
    auto key = std::make_pair(static_cast<int>(track.sectors.size()), n);
    if (votes[key]++ == 0) fm[key] = track.sectors[0].fm;
  }
  Shape best;
  int most = 0;
  for (const auto& [key, count] : votes) {
    if (count > most) {
      most = count;
      best.sectors = key.first;
      best.n = key.second;
      best.fm = fm[key];
    }
  }
  return best;
}

int UsedCylinders(const disk::Disk& d) {
  int used = 0;
  for (std::size_t t = 0; t < d.tracks.size(); ++t) {
    if (d.tracks[t].present && !d.tracks[t].sectors.empty()) {
      used = static_cast<int>(t / 2) + 1;
    }
  }
  return used;
}

int DensityClass(const disk::Disk& d) {
  for (const disk::Track& track : d.tracks) {
    for (const disk::Sector& s : track.sectors) {
      if (s.rateKbps >= 500) return 2;
      if (s.rateKbps > 0) return d.d88.media == kMedia2D ? 0 : 1;
    }
  }
  if (d.d88.media == kMedia2HD) return 2;
  if (d.d88.media == kMedia2DD) return 1;
  return d.d88.media == kMedia2D && UsedCylinders(d) <= 42 ? 0 : 1;
}

WriteResult Refuse(Code c, int track, std::int64_t value) {
  WriteResult w;
  w.status.code = c;
  w.status.track = track;
  w.status.value = value;
  return w;
}

ReadResult Fail(Code c, std::uint64_t at, std::int64_t value,
                std::int64_t limit) {
  ReadResult r;
  r.status.code = c;
  r.status.at = at;
  r.status.value = value;
  r.status.limit = limit;
  return r;
}

std::vector<unsigned char> CommentBytes(const disk::Disk& d) {
  if (!d.comment.empty()) {
    return std::vector<unsigned char>(d.comment.begin(), d.comment.end());
  }
  std::uint8_t name[17];
  disk::D88Name(d, name);
  std::size_t len = 0;
  while (len < 17 && name[len] != 0) ++len;
  return std::vector<unsigned char>(name, name + len);
}

std::string FieldText(const unsigned char* p, std::size_t size) {
  std::size_t len = 0;
  while (len < size && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

namespace {

struct Notes {
  std::vector<LossNote> list;
  void Add(Loss what, int track) {
    for (LossNote& n : list) {
      if (n.what == what) {
        ++n.sectors;
        return;
      }
    }
    list.push_back(LossNote{what, track, 1});
  }
};

std::uint32_t Key(const disk::Sector& s) {
  return std::uint32_t{s.c} << 24 | std::uint32_t{s.h} << 16 |
         std::uint32_t{s.r} << 8 | s.n;
}

}  // namespace

WriteResult Finish(const disk::Disk& source, std::vector<unsigned char> bytes,
                   ReadResult (*read)(const unsigned char*, std::size_t),
                   const WriteOptions& options) {
  WriteResult w;
  // bytes outlive the disk read back (moved, their buffer stays).
  disk::ViewScope viewing;
  ReadResult back = read(bytes.data(), bytes.size());
  if (back.status.code != Code::kOk || back.disks.size() != 1) {
    // The writer made what its own reader refuses: never hand it out.
    return Refuse(Code::kChanged, -1, -1);
  }
  const disk::Disk& b = back.disks[0];
  Notes notes;
  Status changed;
  std::size_t tracks = std::max(source.tracks.size(), b.tracks.size());
  for (std::size_t t = 0; t < tracks; ++t) {
    int ti = static_cast<int>(t);
    static const disk::Track kNone;
    const disk::Track* st = source.Find(ti);
    const disk::Track* bt = b.Find(ti);
    const disk::Track& x = st != nullptr ? *st : kNone;
    const disk::Track& y = bt != nullptr ? *bt : kNone;
    std::multimap<std::uint32_t, std::size_t> byId;
    for (std::size_t i = 0; i < y.sectors.size(); ++i) {
      byId.emplace(Key(y.sectors[i]), i);
    }
    std::vector<bool> used(y.sectors.size(), false);
    bool inOrder = true;
    std::size_t last = 0;
    for (std::size_t i = 0; i < x.sectors.size(); ++i) {
      const disk::Sector& s = x.sectors[i];
      auto it = byId.find(Key(s));
      if (it == byId.end()) {
        if (changed.code == Code::kOk) {
          changed.code = Code::kChanged;
          changed.track = ti;
          changed.value = static_cast<std::int64_t>(i);
        }
        bool sameR = false;
        for (const disk::Sector& o : y.sectors) {
          sameR = sameR || (o.c == s.c && o.h == s.h && o.r == s.r);
        }
        notes.Add(sameR ? Loss::kMixedSizes : Loss::kSectorIds, ti);
        continue;
      }
      std::size_t j = it->second;
      byId.erase(it);
      used[j] = true;
      if (i > 0 && j < last) inOrder = false;
      last = j;
      const disk::Sector& o = y.sectors[j];
      bool noData = s.data.empty() && s.status != 0;
      if (noData && !o.data.empty()) notes.Add(Loss::kFilled, ti);
      if (!noData && o.data != s.data) {
        if (changed.code == Code::kOk) {
          changed.code = Code::kChanged;
          changed.track = ti;
          changed.value = static_cast<std::int64_t>(i);
        }
        notes.Add(Loss::kOddLength, ti);
      }
      if (o.fm != s.fm) notes.Add(Loss::kDensity, ti);
      if (o.deleted != s.deleted) notes.Add(Loss::kDeleted, ti);
      if (o.status != s.status) notes.Add(Loss::kStatus, ti);
      if (s.rateKbps != 0 && o.rateKbps != s.rateKbps) {
        notes.Add(Loss::kRate, ti);
      }
    }
    if (!inOrder) notes.Add(Loss::kOrder, ti);
    for (std::size_t j = 0; j < y.sectors.size(); ++j) {
      if (!used[j]) notes.Add(Loss::kFilled, ti);
    }
    if (x.present != y.present && y.sectors.empty() && x.sectors.empty()) {
      notes.Add(Loss::kTracks, ti);
    }
  }
  std::vector<unsigned char> comment = CommentBytes(source);
  std::vector<unsigned char> kept = CommentBytes(b);
  if (comment != kept) notes.Add(Loss::kComment, -1);
  if (b.writeProtected != source.writeProtected) {
    notes.Add(Loss::kWriteProtect, -1);
  }
  w.losses = std::move(notes.list);
  if (changed.code != Code::kOk && !options.force) {
    w.status = changed;
    return w;
  }
  w.bytes = std::move(bytes);
  return w;
}

}  // namespace formats
