#include "image/Cp932.h"

namespace {

#include "image/Cp932Table.inc"

// Row of the table for a lead byte, or -1.
int LeadRow(unsigned char lead) {
  if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
  if (lead >= 0xE0 && lead <= 0xFC) return lead - 0xE0 + (0xA0 - 0x81);
  return -1;
}

}  // namespace

int DecodeCp932(const unsigned char* text, int length, char32_t& codePoint) {
  if (length <= 0) return 0;
  unsigned char first = text[0];
  if (first < 0x80) {
    codePoint = first;
    return 1;
  }
  if (first >= 0xA1 && first <= 0xDF) {
    codePoint = 0xFF61 + (first - 0xA1);
    return 1;
  }
  int row = LeadRow(first);
  if (row < 0 || length < 2) return 0;
  unsigned char trail = text[1];
  if (trail < 0x40 || trail > 0xFC) return 0;
  char32_t cp = kCp932Table[row][trail - 0x40];
  if (cp == 0) return 0;
  codePoint = cp;
  return 2;
}

void AppendUtf8(std::string& out, char32_t cp) {
  auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | cp >> 6);
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | cp >> 12);
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | cp >> 18);
    put(0x80 | (cp >> 12 & 0x3F));
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

bool Cp932ToUtf8(const unsigned char* text, int length, std::string& out) {
  std::string decoded;
  for (int i = 0; i < length;) {
    char32_t cp = 0;
    int used = DecodeCp932(text + i, length - i, cp);
    if (used == 0) return false;
    AppendUtf8(decoded, cp);
    i += used;
  }
  out += decoded;
  return true;
}
