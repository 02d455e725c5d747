// Flat images (HDM, XDF, 2HD, 2D, 2DD, 1D, the BKDSK family): sector data
// only, tracks C x 2 + H in order (a single-sided image: cylinder after
// cylinder), sectors R 1..n of one size, all MFM except the
// first track of an N88-BASIC 2HD disk (HDB). The file's size is the only
// mark: each size below names one geometry.
#ifndef D88CUT_FORMATS_FLAT_H_
#define D88CUT_FORMATS_FLAT_H_

#include <cstddef>

#include "formats/Common.h"

namespace formats {

struct FlatGeometry {
  const char* name;  // as BKDSK and the emulators name the file
  int cylinders;
  Shape shape;  // every track's
  Shape first;  // track 0's, when it differs (sectors 0: the same)
  std::uint8_t media;
  int heads = 2;  // 1: head 0's tracks alone, cylinder after cylinder
  // The tracks the file holds, in its order: k's index C x 2 + H.
  int Tracks() const { return cylinders * heads; }
  int TrackIndex(int k) const { return heads == 1 ? 2 * k : k; }
  std::size_t Bytes() const;
};

// The geometries, each of its own size. 655,360 bytes is both 2DD 8 x 512
// (DD6) and 16 x 256 (DDB): the first sector's FAT boot record decides.
extern const FlatGeometry kFlatGeometries[];
extern const std::size_t kFlatGeometryCount;

// The geometry data[0, size) has, or null.
const FlatGeometry* FlatGeometryOf(const unsigned char* data, std::size_t size);

// Reads a flat image of the geometry g (size = g.Bytes()).
disk::Disk ReadFlatAs(const FlatGeometry& g, const unsigned char* data);

// The geometry a disk fits, or null.
const FlatGeometry* FlatGeometryFor(const disk::Disk& d);

int RecogniseFlat(const unsigned char* data, std::size_t size);
ReadResult ReadFlat(const unsigned char* data, std::size_t size);
WriteResult WriteFlat(const disk::Disk& d, const WriteOptions& options);

// Appends the sectors of d as geometry g lays them out.
void AppendFlat(const disk::Disk& d, const FlatGeometry& g,
                std::vector<unsigned char>& out);

}  // namespace formats

#endif  // D88CUT_FORMATS_FLAT_H_
