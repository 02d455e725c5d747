#include "image/Disk.h"

#include <cstdio>
#include <cstring>

namespace disk {

namespace {
thread_local bool viewing = false;
}  // namespace

ViewScope::ViewScope() : outer_(viewing) { viewing = true; }
ViewScope::~ViewScope() { viewing = outer_; }
bool Viewing() { return viewing; }

bool Bytes::Same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

std::size_t SectorCount(const Disk& d) {
  std::size_t n = 0;
  for (const Track& t : d.tracks) n += t.sectors.size();
  return n;
}

std::size_t DataBytes(const Disk& d) {
  std::size_t n = 0;
  for (const Track& t : d.tracks) {
    for (const Sector& s : t.sectors) n += s.data.size();
  }
  return n;
}

void D88Name(const Disk& d, std::uint8_t out[17]) {
  if (d.d88.fromD88) {
    std::memcpy(out, d.d88.name, 17);
    return;
  }
  std::memset(out, 0, 17);
  std::size_t i = 0;
  while (i < d.comment.size() && i < 16) {
    auto b = static_cast<std::uint8_t>(d.comment[i]);
    if (b == 0 || b == '\r' || b == '\n') break;
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead) {
      if (i + 1 >= 16 || i + 1 >= d.comment.size()) break;
      out[i] = b;
      out[i + 1] = static_cast<std::uint8_t>(d.comment[i + 1]);
      i += 2;
      continue;
    }
    out[i++] = b;
  }
}

std::string StampText(const Stamp& s) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.year,
                s.month, s.day, s.hour, s.minute, s.second);
  return text;
}

static bool SameSector(const Sector& a, const Sector& b) {
  return a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && a.fm == b.fm &&
         a.deleted == b.deleted && a.status == b.status && a.data == b.data;
}

bool SameSectors(const Disk& a, const Disk& b) {
  std::size_t n =
      a.tracks.size() > b.tracks.size() ? a.tracks.size() : b.tracks.size();
  for (std::size_t t = 0; t < n; ++t) {
    static const Track kNone;
    const Track& x = t < a.tracks.size() ? a.tracks[t] : kNone;
    const Track& y = t < b.tracks.size() ? b.tracks[t] : kNone;
    if (x.sectors.size() != y.sectors.size()) return false;
    for (std::size_t i = 0; i < x.sectors.size(); ++i) {
      if (!SameSector(x.sectors[i], y.sectors[i])) return false;
    }
  }
  return true;
}

}  // namespace disk
