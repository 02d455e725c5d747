#include "image/Signature.h"

#include <cstring>

#include "image/Layout.h"

namespace {

bool At(const unsigned char* head, int size, int offset, const char* text,
        int length) {
  return offset <= size && length <= size - offset &&
         std::memcmp(head + static_cast<std::size_t>(offset), text,
                     static_cast<std::size_t>(length)) == 0;
}

template <std::size_t N>
bool Starts(const unsigned char* head, int size, const char (&text)[N]) {
  return At(head, size, 0, text, static_cast<int>(N - 1));
}

// Teledisk's CRC: polynomial 0xA097, from 0, most significant bit first.
unsigned Td0Crc(const unsigned char* bytes, int size) {
  unsigned crc = 0;
  for (int i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1 ^ 0xA097) : crc << 1;
      crc &= 0xFFFF;
    }
  }
  return crc;
}

// Anex86's FDI has no signature: its header gives where the data starts,
// how much there is and the geometry that makes it, and the three agree
// with the file's size. A D88 header cannot: its bytes 8-11 are the name or
// zero, never a header size of 32 bytes or more with zero bytes 0-3.
bool IsFdi(const unsigned char* head, int size, std::int64_t fileLength) {
  if (size < 32 || fileLength < 0) return false;
  std::uint32_t reserved = d88::GetU32(head), header = d88::GetU32(head + 8),
                data = d88::GetU32(head + 12), sector = d88::GetU32(head + 16),
                sectors = d88::GetU32(head + 20),
                heads = d88::GetU32(head + 24),
                cylinders = d88::GetU32(head + 28);
  bool power = false;
  for (std::uint32_t s = 128; s <= 8192; s <<= 1) power = power || s == sector;
  if (reserved != 0 || header < 32 || !power || sectors < 1 || sectors > 255 ||
      heads < 1 || heads > 2 || cylinders < 1 || cylinders > 255) {
    return false;
  }
  std::uint64_t product = std::uint64_t{sector} * sectors * heads * cylinders;
  return product == data &&
         std::uint64_t{header} + data == static_cast<std::uint64_t>(fileLength);
}

// ImageDisk begins "IMD " and a line of text (its version and date), then a
// comment ended by 0x1A; a D88 disk named "IMD ..." has a zero byte (the
// name's end, or the reserved bytes) long before any 0x1A.
bool IsImd(const unsigned char* head, int size) {
  if (!Starts(head, size, "IMD ")) return false;
  for (int i = 4; i < size; ++i) {
    if (head[i] == 0x1A) return i > d88::kWriteProtectField;
    if (head[i] == 0) return false;
  }
  return false;
}

bool IsTd0(const unsigned char* head, int size) {
  if (size < 12 || !(Starts(head, size, "TD") || Starts(head, size, "td"))) {
    return false;
  }
  return Td0Crc(head, 10) == d88::GetU16(head + 10);
}

}  // namespace

Container RecogniseHead(const unsigned char* head, int size,
                        std::int64_t fileLength) {
  if (Starts(head, size, "\x89PNG\r\n\x1A\n")) return Container::kPng;
  if (Starts(head, size, "\xFF\xD8\xFF")) return Container::kJpeg;
  if (Starts(head, size, "GIF87a") || Starts(head, size, "GIF89a")) {
    return Container::kGif;
  }
  if (Starts(head, size, "PK\x03\x04") || Starts(head, size, "PK\x05\x06") ||
      Starts(head, size, "PK\x07\x08")) {
    return Container::kZip;
  }
  if (Starts(head, size, "\x1F\x8B\x08")) return Container::kGzip;
  // LHA: "-lh5-" and its kin after the header's size and checksum.
  if (size >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-' &&
      (head[4] == 'h' || head[4] == 'z')) {
    return Container::kLzh;
  }
  if (Starts(head, size, "Rar!\x1A\x07")) return Container::kRar;
  if (Starts(head, size, "7z\xBC\xAF\x27\x1C")) return Container::kSevenZip;
  if (Starts(head, size, "HXCPICFE") || Starts(head, size, "HXCHFEV3")) {
    return Container::kHfe;
  }
  if (Starts(head, size, "VFD1.00") || Starts(head, size, "VFD1.01")) {
    return Container::kFdd;
  }
  if (Starts(head, size, "T98FDDIMAGE.R0") ||
      Starts(head, size, "T98FDDIMAGE.R1")) {
    return Container::kNfd;
  }
  if (Starts(head, size, "MV - CPC")) return Container::kDsk;
  if (Starts(head, size, "EXTENDED CPC DSK")) return Container::kEdsk;
  if (At(head, size, 0xAB, "DIFC HEADER", 11)) return Container::kDim;
  if (IsImd(head, size)) return Container::kImd;
  if (IsTd0(head, size)) return Container::kTd0;
  if (IsFdi(head, size, fileLength)) return Container::kFdi;
  return Container::kNone;
}

Container Recognise(D88File& reader, std::int64_t fileLength) {
  unsigned char head[kSignatureBytes];
  int got = reader.ReadBytes(0, head, kSignatureBytes);
  return got > 0 ? RecogniseHead(head, got, fileLength) : Container::kNone;
}

const char* ContainerCode(Container container) {
  switch (container) {
    case Container::kNone:
      return "";
    case Container::kPng:
      return "png";
    case Container::kJpeg:
      return "jpeg";
    case Container::kGif:
      return "gif";
    case Container::kZip:
      return "zip";
    case Container::kGzip:
      return "gzip";
    case Container::kLzh:
      return "lzh";
    case Container::kRar:
      return "rar";
    case Container::kSevenZip:
      return "7z";
    case Container::kHfe:
      return "hfe";
    case Container::kFdi:
      return "fdi";
    case Container::kFdd:
      return "fdd";
    case Container::kNfd:
      return "nfd";
    case Container::kImd:
      return "imd";
    case Container::kTd0:
      return "td0";
    case Container::kDsk:
      return "dsk";
    case Container::kEdsk:
      return "edsk";
    case Container::kDim:
      return "dim";
  }
  return "";
}

HeaderFit FitOfHeaders(const DiskModel& disk) {
  HeaderFit fit;
  for (const TrackModel& track : disk.tracks) {
    if (track.state != TrackState::kRead) continue;
    int t = track.index;
    for (const SectorHeader& h : track.sectors) {
      ++fit.headers;
      if (h.n <= 7 && h.h <= 1 && (h.c == t / 2 || h.c == t)) ++fit.fitting;
    }
  }
  return fit;
}
