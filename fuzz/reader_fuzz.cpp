// Fuzz target for the reader: the input is an image. Every disk found is
// selected, and on a spread of tracks the sector IDs are listed, each listed
// sector is read, and runs are read from the first ones. The last bytes of
// the input choose the buffer lengths and the sector range. Buffers are
// exactly as long as the reader is told, so AddressSanitizer sees any write
// past them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "image/D88File.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i from the end of the input, or 0.
int Pick(const std::uint8_t* data, std::size_t size, std::size_t i) {
  return i < size ? data[size - 1 - i] : 0;
}

// Runs read(buffer) twice into fresh buffers of length bytes: the result
// never exceeds length, and both runs give the same result and bytes.
template <typename Read>
int CheckTwice(int length, Read read) {
  Bytes first(static_cast<std::size_t>(length));
  int got = read(first.data());
  FUZZ_CHECK(got >= 0 && got <= length);
  Bytes again(first.size());
  FUZZ_CHECK(read(again.data()) == got);
  FUZZ_CHECK(got == 0 || std::memcmp(first.data(), again.data(),
                                     static_cast<std::size_t>(got)) == 0);
  return got;
}

void CheckTrack(D88File& reader, int track, int idsLength, int maxLength,
                int runLength) {
  Bytes ids(static_cast<std::size_t>(idsLength));
  int got = reader.ReadSectorIds(track, ids.data(), idsLength);
  FUZZ_CHECK(got % 4 == 0);
  FUZZ_CHECK(CheckTwice(idsLength, [&](unsigned char* buffer) {
               return reader.ReadSectorIds(track, buffer, idsLength);
             }) == got);
  for (int i = 0; i < got / 4 && i < 8; ++i) {
    const unsigned char* id = ids.data() + 4 * i;
    CheckTwice(maxLength, [&](unsigned char* buffer) {
      return reader.ReadSector(track, id[0], id[1], id[2], id[3], buffer,
                               maxLength);
    });
    if (i >= 2) continue;
    CheckTwice(runLength, [&](unsigned char* buffer) {
      return reader.ReadSectors(track, id[0], id[1], id[2], id[3], buffer,
                                runLength);
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const std::string path = ScratchPath("reader");
  WriteScratch(path, data, size);

  int idsLength = Pick(data, size, 0);
  int maxLength = Pick(data, size, 1) * 4;
  int runLength = Pick(data, size, 2) * 64;
  int range = Pick(data, size, 3);
  int extraTrack = Pick(data, size, 4);

  D88File reader;
  FUZZ_CHECK(reader.Open(path.c_str()));
  int disks = reader.DiskCount();
  FUZZ_CHECK(disks >= 0 && disks <= kMaxDisks);
  FUZZ_CHECK(!reader.SelectDisk(-1) && !reader.SelectDisk(disks));
  reader.SetSectorRange(range & 3, (range & 3) + 7 + (range >> 4));

  const int tracks[] = {0,  1,  2,  8,  9,   13,  53,
                        54, 55, 56, 80, 162, 163, extraTrack - 50};
  for (int disk = 0; disk < disks && disk < 8; ++disk) {
    if (!reader.SelectDisk(disk)) continue;
    FUZZ_CHECK(reader.CurrentDisk() == disk);
    FUZZ_CHECK(std::strlen(reader.DiskName()) <= 16);
    FUZZ_CHECK(reader.MediaType() >= 0 && reader.MediaType() <= 255);
    for (int track : tracks) {
      CheckTrack(reader, track, idsLength, maxLength, runLength);
    }
  }

  FUZZ_CHECK(reader.Open(nullptr));
  FUZZ_CHECK(reader.DiskCount() == 0);
  return 0;
}
