// A plain Teledisk (TD0) image built field by field for the tools' tests:
// one head, cylinders x 4 sectors R 1..4 of 256 bytes (MFM, 500 kbps), each
// stored raw, and a comment block (text, its date) when a comment is given.
#ifndef D88CUT_TESTS_TD0BUILDER_H_
#define D88CUT_TESTS_TD0BUILDER_H_

#include <cstdint>
#include <string>

#include "tests/D88Builder.h"

namespace d88test {

// Teledisk's CRC: polynomial 0xA097 from 0, most significant bit first.
inline std::uint16_t Td0Crc(const std::uint8_t* p, std::size_t n) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<unsigned>(p[i]) << 8;
    for (int k = 0; k < 8; ++k) {
      crc = ((crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1) & 0xFFFF;
    }
  }
  return static_cast<std::uint16_t>(crc);
}

inline void Append16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// date: year - 1900, month 0-11, day, hour, minute, second, as stored.
inline Bytes Td0Image(const std::string& comment, const std::uint8_t date[6],
                      int cylinders = 2) {
  Bytes b = {
      'T',  'D',  0,    0x2A,
      0x15, 0x02, 0x03, static_cast<std::uint8_t>(comment.empty() ? 0 : 0x80),
      0,    1};
  Append16(b, Td0Crc(b.data(), 10));
  if (!comment.empty()) {
    Bytes block;
    Append16(block, static_cast<unsigned>(comment.size()));
    block.insert(block.end(), date, date + 6);
    block.insert(block.end(), comment.begin(), comment.end());
    Append16(b, Td0Crc(block.data(), block.size()));
    b.insert(b.end(), block.begin(), block.end());
  }
  for (int c = 0; c < cylinders; ++c) {
    std::uint8_t h[3] = {4, static_cast<std::uint8_t>(c), 0};
    b.insert(b.end(), h, h + 3);
    b.push_back(static_cast<std::uint8_t>(Td0Crc(h, 3) & 0xFF));
    for (int r = 1; r <= 4; ++r) {
      Bytes data(256, static_cast<std::uint8_t>(c * 16 + r));
      std::uint8_t sh[5] = {static_cast<std::uint8_t>(c), 0,
                            static_cast<std::uint8_t>(r), 1, 0};
      b.insert(b.end(), sh, sh + 5);
      b.push_back(
          static_cast<std::uint8_t>(Td0Crc(data.data(), data.size()) & 0xFF));
      Append16(b, static_cast<unsigned>(data.size() + 1));
      b.push_back(0);  // stored raw
      b.insert(b.end(), data.begin(), data.end());
    }
  }
  b.push_back(0xFF);
  return b;
}

}  // namespace d88test

#endif  // D88CUT_TESTS_TD0BUILDER_H_
