// What a file is when it is not a D88 image but could be taken for one: the
// formats whose first bytes say what they are (pictures, archives, the other
// floppy-image containers), and disks whose sector headers do not fit the
// tracks that hold them. Codes only; each tool words them.
#ifndef D88CUT_IMAGE_SIGNATURE_H_
#define D88CUT_IMAGE_SIGNATURE_H_

#include <cstdint>

#include "image/D88File.h"
#include "image/DiskModel.h"

enum class Container {
  kNone,  // nothing known: taken as D88
  kPng,
  kJpeg,
  kGif,
  kZip,
  kGzip,
  kLzh,
  kRar,
  kSevenZip,
  kHfe,   // "HXCPICFE", or "HXCHFEV3" (version 3)
  kFdi,   // Anex86 (PC-98): a header whose geometry gives the file's size
  kFdd,   // Virtual98 (PC-98): "VFD1.0x"
  kNfd,   // T98-Next (PC-98): "T98FDDIMAGE.R0" or ".R1"
  kImd,   // ImageDisk: "IMD " and a text line ended by 0x1A
  kTd0,   // Teledisk: "TD" or "td" with the header's CRC
  kDsk,   // CPCEMU: "MV - CPC"
  kEdsk,  // extended CPCEMU: "EXTENDED CPC DSK"
  kDim,   // DIFC.X (X68000): "DIFC HEADER" at 0xAB
};

// The bytes Recognise looks at: enough for every signature above.
constexpr int kSignatureBytes = 256;

// What the file whose first size bytes are head (kSignatureBytes, or fewer
// where the file is shorter) and whose length is fileLength (-1 when
// unknown) is, by its signature.
Container RecogniseHead(const unsigned char* head, int size,
                        std::int64_t fileLength);
// The same, read through reader, which has the file open.
Container Recognise(D88File& reader, std::int64_t fileLength);

// A short code for scripts: "png", "zip", "hfe", "fdi" ...; "" for kNone.
const char* ContainerCode(Container container);

// How a disk's sector headers fit the tracks that hold them: a header fits
// when its N is a size code a disk can have (0-7), its H is 0 or 1 and its
// C the cylinder the entry gives, double-sided or single-sided. Of the
// headers each track keeps (image/DiskModel.h).
struct HeaderFit {
  int headers = 0;
  int fitting = 0;
  // Most headers do not fit: fewer than a quarter of them. A disk of no
  // headers is not called implausible (an unformatted disk is a disk).
  bool Implausible() const { return headers > 0 && fitting * 4 < headers; }
};

HeaderFit FitOfHeaders(const DiskModel& disk);

#endif  // D88CUT_IMAGE_SIGNATURE_H_
