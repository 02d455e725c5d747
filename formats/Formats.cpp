#include "formats/Formats.h"

#include <cstring>

#include "formats/Containers.h"
#include "formats/Flat.h"

namespace formats {

namespace {

constexpr unsigned Bits(std::initializer_list<Loss> losses) {
  unsigned bits = 0;
  for (Loss l : losses) bits |= static_cast<unsigned>(l);
  return bits;
}

// Sectors R 1..n of one size in every track, MFM, nothing else.
constexpr unsigned kRegularOnly =
    Bits({Loss::kSectorIds, Loss::kOrder, Loss::kDensity, Loss::kDeleted,
          Loss::kStatus, Loss::kMixedSizes, Loss::kOddLength, Loss::kFilled});

}  // namespace

const std::vector<Format>& Table() {
  // Signatures first, then headers that must agree with the size, then
  // sizes alone; Recognise takes the surest whatever the order.
  static const std::vector<Format> table = {
      // The name holds 16 bytes of the comment's first line.
      {"d88", RecogniseD88, ReadD88, WriteD88,
       Bits({Loss::kRate, Loss::kComment})},
      {"nfd", RecogniseNfd, ReadNfd, WriteNfd,
       // Every slot in use holds 128 << N bytes, read or not.
       Bits({Loss::kOddLength, Loss::kTracks, Loss::kRate, Loss::kFilled})},
      {"fdd", RecogniseFdd, ReadFdd, nullptr,
       Bits({Loss::kStatus, Loss::kOddLength, Loss::kTracks})},
      // A record of unavailable data carries no deleted mark.
      {"imd", RecogniseImd, ReadImd, WriteImd,
       Bits({Loss::kMixedSizes, Loss::kOddLength, Loss::kStatus, Loss::kDeleted,
             Loss::kDensity, Loss::kRate, Loss::kWriteProtect,
             Loss::kComment})},
      {"td0", RecogniseTd0, ReadTd0, nullptr,
       Bits({Loss::kOddLength, Loss::kWriteProtect})},
      // Written as Extended DSK: the rate and the encoding per track, a
      // creator of 14 bytes, no BIOS status beyond the ST1/ST2 bits.
      {"dsk", RecogniseDsk, ReadDsk, WriteDsk,
       Bits({Loss::kWriteProtect, Loss::kComment, Loss::kDensity, Loss::kRate,
             Loss::kStatus, Loss::kOddLength})},
      // Cells read back: sectors keep their IDs, marks, order and CRC
      // errors; the rate is the header's. No writer here: the file's own
      // cells are not made again from its sectors.
      {"hfe", RecogniseHfe, ReadHfeImage, nullptr,
       Bits({Loss::kComment, Loss::kTracks})},
      {"dim", RecogniseDim, ReadDim, WriteDim,
       kRegularOnly | Bits({Loss::kComment, Loss::kWriteProtect, Loss::kRate})},
      {"fdi", RecogniseFdi, ReadFdi, WriteFdi,
       kRegularOnly |
           Bits({Loss::kComment, Loss::kWriteProtect, Loss::kTracks})},
      {"dcp", RecogniseDcp, ReadDcp, nullptr,
       kRegularOnly | Bits({Loss::kComment, Loss::kWriteProtect, Loss::kRate})},
      {"dip", RecogniseDip, ReadDip, nullptr,
       kRegularOnly | Bits({Loss::kComment, Loss::kWriteProtect, Loss::kRate,
                            Loss::kTracks})},
      {"flat", RecogniseFlat, ReadFlat, WriteFlat,
       kRegularOnly | Bits({Loss::kComment, Loss::kWriteProtect, Loss::kRate,
                            Loss::kTracks})},
  };
  return table;
}

const Format* Find(const char* name) {
  for (const Format& f : Table()) {
    if (std::strcmp(f.name, name) == 0) return &f;
  }
  return nullptr;
}

const Format* Recognise(const unsigned char* data, std::size_t size,
                        int* sureness) {
  const Format* best = nullptr;
  int most = kNot;
  for (const Format& f : Table()) {
    int s = f.recognise(data, size);
    if (s > most) {
      most = s;
      best = &f;
    }
  }
  if (sureness != nullptr) *sureness = most;
  return best;
}

}  // namespace formats
