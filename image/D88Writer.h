// The writer's half of the layout: the bytes of a disk header and of a
// sector header, from the fields the reader decodes.
#ifndef D88CUT_IMAGE_D88WRITER_H_
#define D88CUT_IMAGE_D88WRITER_H_

#include <cstdint>
#include <string>

#include "image/D88File.h"

struct DiskHeaderFields {
  std::string name;  // code page 932, 17 bytes at most (the rest zero)
  int writeProtect = 0;
  int media = 0;
  std::uint32_t size = 0;                  // the disk's bytes, header included
  std::uint32_t tracks[kTrackCount] = {};  // each track's offset, 0: absent
};

// Writes the 688 bytes of a disk header into out.
void EncodeDiskHeader(const DiskHeaderFields& fields, unsigned char* out);

// Writes the 16 bytes of a sector header into out: the ID, the count, the
// density, deleted and status bytes and the data size of h (its offset is
// where it is written, not a field).
void EncodeSectorHeader(const SectorHeader& h, unsigned char* out);

#endif  // D88CUT_IMAGE_D88WRITER_H_
