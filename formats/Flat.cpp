#include "formats/Flat.h"

namespace formats {

namespace {
constexpr Shape kNoShape{0, 0, false, 0};
}  // namespace

const FlatGeometry kFlatGeometries[] = {
    // 2HD 1.2 MB (HDM, XDF, 2HD), 360 rpm, 500 kbps.
    {"hdm", 77, {8, 3, false, 500}, kNoShape, kMedia2HD},
    // The same written past cylinder 76.
    {"hdm", 78, {8, 3, false, 500}, kNoShape, kMedia2HD},
    {"hdm", 79, {8, 3, false, 500}, kNoShape, kMedia2HD},
    {"hdm", 80, {8, 3, false, 500}, kNoShape, kMedia2HD},
    // 2HC (PC/AT 1.2 MB).
    {"hd5", 80, {15, 2, false, 500}, kNoShape, kMedia2HD},
    // 1.44 MB (2HQ), 300 rpm.
    {"hd4", 80, {18, 2, false, 500}, kNoShape, kMedia2HD},
    // 2HD 9 x 1024.
    {"hd9", 77, {9, 3, false, 500}, kNoShape, kMedia2HD},
    // 2HD 26 x 256, the BASIC track 0 widened.
    {"h01", 77, {26, 1, false, 500}, kNoShape, kMedia2HD},
    // N88-BASIC 2HD: track 0 of 26 x 128 in FM.
    {"hdb", 77, {26, 1, false, 500}, {26, 0, true, 500}, kMedia2HD},
    // DMF.
    {"dmf", 80, {21, 2, false, 500}, kNoShape, kMedia2HD},
    // 2DD 640 KB and 720 KB, 250 kbps.
    {"dd6", 80, {8, 2, false, 250}, kNoShape, kMedia2DD},
    {"ddb", 80, {16, 1, false, 250}, kNoShape, kMedia2DD},
    {"dd9", 80, {9, 2, false, 250}, kNoShape, kMedia2DD},
    // 2D (PC-88, X1), 250 kbps.
    {"2d", 40, {16, 1, false, 250}, kNoShape, kMedia2D},
    // 2D 360 KB, 9 x 512 (the PC's 5.25-inch double-density).
    {"2d9", 40, {9, 2, false, 250}, kNoShape, kMedia2D},
    // 1D (PC-8001, single-sided): head 0 alone.
    {"1d", 40, {16, 1, false, 250}, kNoShape, kMedia1D, 1},
};
const std::size_t kFlatGeometryCount =
    sizeof kFlatGeometries / sizeof kFlatGeometries[0];

std::size_t FlatGeometry::Bytes() const {
  std::size_t tracks = static_cast<std::size_t>(Tracks());
  if (first.sectors == 0) return tracks * shape.Bytes();
  return first.Bytes() + (tracks - 1) * shape.Bytes();
}

const FlatGeometry* FlatGeometryOf(const unsigned char* data,
                                   std::size_t size) {
  const FlatGeometry* found = nullptr;
  for (std::size_t i = 0; i < kFlatGeometryCount; ++i) {
    const FlatGeometry& g = kFlatGeometries[i];
    if (g.Bytes() != size) continue;
    if (found == nullptr) {
      found = &g;
      continue;
    }
    // Two geometries of one size (DD6 and DDB): a boot record whose
    // bytes-per-sector field says 512 takes the 512-byte one.
    bool fat512 = size > 0x0C && GetU16(data + 0x0B) == 512;
    if ((g.shape.n == 2) == fat512) found = &g;
  }
  return found;
}

disk::Disk ReadFlatAs(const FlatGeometry& g, const unsigned char* data) {
  disk::Disk d;
  d.d88.media = g.media;
  d.tracks.resize(static_cast<std::size_t>(g.cylinders) * 2);
  const unsigned char* p = data;
  for (int k = 0; k < g.Tracks(); ++k) {
    const Shape& s = k == 0 && g.first.sectors != 0 ? g.first : g.shape;
    PutRegularTrack(d, g.TrackIndex(k), s, p);
    p += s.Bytes();
  }
  return d;
}

int RecogniseFlat(const unsigned char* data, std::size_t size) {
  return FlatGeometryOf(data, size) != nullptr ? kBySize : kNot;
}

ReadResult ReadFlat(const unsigned char* data, std::size_t size) {
  const FlatGeometry* g = FlatGeometryOf(data, size);
  if (g == nullptr) {
    return Fail(Code::kFileSize, 0, static_cast<std::int64_t>(size));
  }
  ReadResult r;
  r.disks.push_back(ReadFlatAs(*g, data));
  return r;
}

const FlatGeometry* FlatGeometryFor(const disk::Disk& d) {
  Shape common = CommonShape(d);
  int cylinders = UsedCylinders(d);
  const disk::Track* first = d.Find(0);
  // A disk with a sector on head 1 needs both sides; one without is
  // written single-sided where a geometry of one side fits it.
  bool twoSided = false;
  for (std::size_t t = 1; t < d.tracks.size(); t += 2) {
    twoSided =
        twoSided || (d.tracks[t].present && !d.tracks[t].sectors.empty());
  }
  const FlatGeometry* best = nullptr;
  for (std::size_t i = 0; i < kFlatGeometryCount; ++i) {
    const FlatGeometry& g = kFlatGeometries[i];
    if (g.shape.sectors != common.sectors || g.shape.n != common.n) continue;
    if (g.cylinders < cylinders || (twoSided && g.heads == 1)) continue;
    if (g.first.sectors != 0) {
      // Only a disk whose first track is that first track.
      if (first == nullptr ||
          first->sectors.size() != static_cast<std::size_t>(g.first.sectors) ||
          first->sectors[0].n != g.first.n) {
        continue;
      }
    } else if (first != nullptr && !first->sectors.empty() &&
               first->sectors[0].n != g.shape.n) {
      continue;
    }
    if (best == nullptr || g.cylinders < best->cylinders ||
        (g.cylinders == best->cylinders && !twoSided &&
         g.heads < best->heads)) {
      best = &g;
    }
  }
  return best;
}

void AppendFlat(const disk::Disk& d, const FlatGeometry& g,
                std::vector<unsigned char>& out) {
  out.reserve(out.size() + g.Bytes());
  for (int k = 0; k < g.Tracks(); ++k) {
    const Shape& s = k == 0 && g.first.sectors != 0 ? g.first : g.shape;
    AppendRegularTrack(d, g.TrackIndex(k), s, out);
  }
}

WriteResult WriteFlat(const disk::Disk& d, const WriteOptions& options) {
  const FlatGeometry* g = FlatGeometryFor(d);
  if (g == nullptr) {
    Shape s = CommonShape(d);
    return Refuse(Code::kGeometry, -1, s.sectors);
  }
  std::vector<unsigned char> out;
  AppendFlat(d, *g, out);
  return Finish(d, std::move(out), ReadFlat, options);
}

}  // namespace formats
