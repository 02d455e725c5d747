#include "track/Hfe.h"

#include <cstring>

namespace track {

namespace {

const char kSignature[] = "HXCPICFE";
const char kSignature3[] = "HXCHFEV3";

int U16(const unsigned char* p) { return p[0] | p[1] << 8; }

void PutU16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8 & 0xFF);
}

}  // namespace

bool IsHfe(const unsigned char* bytes) {
  return std::memcmp(bytes, kSignature, 8) == 0;
}

bool IsHfe3(const unsigned char* bytes) {
  return std::memcmp(bytes, kSignature3, 8) == 0;
}

void EncodeHfeHeader(const HfeHeader& h, unsigned char* out) {
  std::memset(out, 0xFF, kHfeBlock);
  std::memcpy(out, kSignature, 8);
  out[0x08] = 0;
  out[0x09] = static_cast<unsigned char>(h.cylinders);
  out[0x0A] = static_cast<unsigned char>(h.sides);
  out[0x0B] = static_cast<unsigned char>(h.encoding);
  PutU16(out + 0x0C, h.kbps);
  PutU16(out + 0x0E, h.rpm);
  out[0x10] = static_cast<unsigned char>(h.interfaceMode);
  out[0x11] = 0;
  PutU16(out + 0x12, h.trackList);
  out[0x14] = h.writeAllowed ? 0xFF : 0x00;
  out[0x15] = h.doubleStep ? 0x00 : 0xFF;
  for (int side = 0; side < 2; ++side) {
    int e = h.track0Encoding[side];
    out[0x16 + 2 * side] = e < 0 ? 0xFF : 0x00;
    out[0x17 + 2 * side] = static_cast<unsigned char>(e < 0 ? 0xFF : e);
  }
}

bool DecodeHfeHeader(const unsigned char* in, HfeHeader& h) {
  if (!IsHfe(in) || in[0x08] != 0) return false;
  h.cylinders = in[0x09];
  h.sides = in[0x0A];
  h.encoding = in[0x0B];
  h.kbps = U16(in + 0x0C);
  h.rpm = U16(in + 0x0E);
  h.interfaceMode = in[0x10];
  h.trackList = U16(in + 0x12);
  h.writeAllowed = in[0x14] != 0x00;
  h.doubleStep = in[0x15] == 0x00;
  for (int side = 0; side < 2; ++side) {
    h.track0Encoding[side] =
        in[0x16 + 2 * side] == 0x00 ? in[0x17 + 2 * side] : -1;
  }
  return h.cylinders > 0 && (h.sides == 1 || h.sides == 2) && h.kbps >= 100 &&
         h.kbps <= 1000 && h.trackList >= 1;
}

int TrackListBlocks(int cylinders) {
  return (cylinders * 4 + kHfeBlock - 1) / kHfeBlock;
}

void InterleaveSides(const unsigned char* side0, const unsigned char* side1,
                     int cellBytes, std::vector<unsigned char>& out) {
  int blocks = (cellBytes + 255) / 256;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(blocks) * kHfeBlock);
  for (int b = 0; b < blocks; ++b) {
    int at = b * 256, n = cellBytes - at < 256 ? cellBytes - at : 256;
    unsigned char* block =
        out.data() + start + static_cast<std::size_t>(b) * kHfeBlock;
    std::memcpy(block, side0 + at, static_cast<std::size_t>(n));
    std::memset(block + n, 0, static_cast<std::size_t>(256 - n));
    if (side1 != nullptr) {
      std::memcpy(block + 256, side1 + at, static_cast<std::size_t>(n));
      std::memset(block + 256 + n, 0, static_cast<std::size_t>(256 - n));
    } else {
      std::memset(block + 256, 0, 256);
    }
  }
}

std::vector<unsigned char> SideCells(const unsigned char* blocks, int length,
                                     int side) {
  int cellBytes = length / 2;
  std::vector<unsigned char> cells(static_cast<std::size_t>(cellBytes));
  for (int at = 0; at < cellBytes; at += 256) {
    int n = cellBytes - at < 256 ? cellBytes - at : 256;
    std::memcpy(
        cells.data() + at,
        blocks + static_cast<std::size_t>(at / 256) * kHfeBlock + 256 * side,
        static_cast<std::size_t>(n));
  }
  return cells;
}

}  // namespace track
