// Builds D88 images in memory for tests, the demo disk, fuzz seeds and
// benchmarks. A test starts from a good image and breaks one field.
#ifndef D88CUT_TESTS_D88BUILDER_H_
#define D88CUT_TESTS_D88BUILDER_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "image/Layout.h"

namespace d88test {

using Bytes = std::vector<std::uint8_t>;

struct Sector {
  int c, h, r, n;
  Bytes data;
  int count = -1;      // sector-count field; -1: the sectors in the track
  int sizeField = -1;  // data-size field; -1: data.size()
  int density = 0;     // 0x40: FM
  int deleted = 0;     // 0x10: deleted-data mark
  int status = 0;      // 0xA0, 0xB0, 0xE0, 0xF0: the controller's errors
};

inline void PutU16(Bytes& b, std::size_t at, std::uint32_t v) {
  d88::PutU16(b.data() + at, v);
}

inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  d88::PutU32(b.data() + at, v);
}

// Data of sector r of track t: starts with t and r, so that a file shows
// which sectors it was cut from, and differs from every other sector.
inline Bytes SectorData(int t, int r, int size = 256) {
  Bytes d(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < d.size(); ++i) {
    d[i] = static_cast<std::uint8_t>(t * 37 + r * 11 + static_cast<int>(i));
  }
  if (size > 0) d[0] = static_cast<std::uint8_t>(t);
  if (size > 1) d[1] = static_cast<std::uint8_t>(r);
  return d;
}

// The data of count sectors in a row, from sector firstR of track on, as
// standard tracks hold them: after sector 16 comes sector 1 of track + 1.
inline Bytes StandardRun(int track, int firstR, int count) {
  Bytes all;
  for (int i = 0; i < count; ++i) {
    int index = firstR - 1 + i;
    Bytes s = SectorData(track + index / 16, index % 16 + 1);
    all.insert(all.end(), s.begin(), s.end());
  }
  return all;
}

struct Disk {
  std::string name;  // raw bytes, 17 at most
  std::uint8_t mediaType = 0;
  std::uint8_t writeProtect = 0;
  std::map<int, std::vector<Sector>> tracks;

  // A standard track: sectors R 1 ... 16 of cylinder t / 2, head t % 2,
  // N = 1, 256 bytes each.
  Disk& AddTrack(int t) {
    std::vector<Sector>& track = tracks[t];
    track.clear();
    for (int r = 1; r <= 16; ++r) {
      track.push_back(Sector{t / 2, t % 2, r, 1, SectorData(t, r)});
    }
    return *this;
  }

  // A track of count sectors R 1 ... count with the ID's cylinder c and
  // head h, size code n, 128 << n bytes each.
  Disk& AddTrack(int t, int c, int h, int count, int n) {
    std::vector<Sector>& track = tracks[t];
    track.clear();
    for (int r = 1; r <= count; ++r) {
      track.push_back(Sector{c, h, r, n, SectorData(t, r, 128 << n)});
    }
    return *this;
  }

  Disk& AddTracks(int first, int last) {
    for (int t = first; t <= last; ++t) AddTrack(t);
    return *this;
  }

  // The first sector numbered r on track t; there must be one.
  Sector& At(int t, int r) {
    for (Sector& s : tracks.at(t)) {
      if (s.r == r) return s;
    }
    std::abort();
  }

  // Header, track table, then the tracks in index order; the disk-size field
  // holds the length of it all.
  Bytes Build() const {
    Bytes b(d88::kDiskHeaderSize, 0);
    for (std::size_t i = 0; i < name.size() && i < d88::kNameFieldSize; ++i) {
      b[d88::kNameField + i] = static_cast<std::uint8_t>(name[i]);
    }
    b[d88::kWriteProtectField] = writeProtect;
    b[d88::kMediaField] = mediaType;
    for (const auto& [t, sectors] : tracks) {
      PutU32(b, d88::TrackEntry(t), static_cast<std::uint32_t>(b.size()));
      for (const Sector& s : sectors) {
        Bytes h(d88::kSectorHeaderSize, 0);
        h[d88::kCylinderField] = static_cast<std::uint8_t>(s.c);
        h[d88::kHeadField] = static_cast<std::uint8_t>(s.h);
        h[d88::kRecordField] = static_cast<std::uint8_t>(s.r);
        h[d88::kSizeCodeField] = static_cast<std::uint8_t>(s.n);
        PutU16(h, d88::kCountField,
               s.count >= 0 ? static_cast<std::uint32_t>(s.count)
                            : static_cast<std::uint32_t>(sectors.size()));
        h[d88::kDensityField] = static_cast<std::uint8_t>(s.density);
        h[d88::kDeletedField] = static_cast<std::uint8_t>(s.deleted);
        h[d88::kStatusField] = static_cast<std::uint8_t>(s.status);
        PutU16(h, d88::kDataSizeField,
               s.sizeField >= 0 ? static_cast<std::uint32_t>(s.sizeField)
                                : static_cast<std::uint32_t>(s.data.size()));
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), s.data.begin(), s.data.end());
      }
    }
    PutU32(b, d88::kDiskSizeField, static_cast<std::uint32_t>(b.size()));
    return b;
  }
};

// Every sector of the cut plan: tracks 8 to 13 and 53 to 56.
inline Disk PlanDisk() {
  Disk d;
  d.name = "PLAN";
  d.AddTracks(8, 13).AddTracks(53, 56);
  return d;
}

// A full double-sided 2D disk: 40 cylinders, 2 heads, 16 sectors of 256.
inline Disk FullDisk() {
  Disk d;
  d.name = "FULL 2D";
  d.AddTracks(0, 79);
  return d;
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = bytes.empty() ||
            std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace d88test

#endif  // D88CUT_TESTS_D88BUILDER_H_
