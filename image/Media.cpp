#include "image/Media.h"

#include "image/Format.h"

// A double-density track holds 6,250 bytes at 250 kbit/s and 300 rpm; a
// high-density one 10,416 at 500 kbit/s and 360 rpm.
const Media kMedia[5] = {
    {0x00, "2D", 2, 42, 250, 6250},   {0x10, "2DD", 2, 86, 250, 6250},
    {0x20, "2HD", 2, 86, 500, 10416}, {0x30, "1D", 1, 42, 250, 6250},
    {0x40, "1DD", 1, 86, 250, 6250},
};

const Media* FindMedia(int byte) {
  for (const Media& m : kMedia) {
    if (m.byte == byte) return &m;
  }
  return nullptr;
}

const Media* FindMedia(const std::string& name) {
  std::string upper = AsciiUpper(name);
  for (const Media& m : kMedia) {
    if (upper == m.name) return &m;
  }
  return nullptr;
}

const char* MediaName(int byte) {
  const Media* m = FindMedia(byte);
  return m != nullptr ? m->name : "";
}
