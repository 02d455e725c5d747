#include "image/Cp932.h"

#include <map>

namespace {

#include "image/Cp932Table.inc"

// Row of the table for a lead byte, or -1.
int LeadRow(unsigned char lead) {
  if (lead >= 0x81 && lead <= 0x9F) return lead - 0x81;
  if (lead >= 0xE0 && lead <= 0xFC) return lead - 0xE0 + (0xA0 - 0x81);
  return -1;
}

// The code page's byte pairs by code point, made once from the table in the
// order of preference.
const std::map<char32_t, unsigned short>& EncodeTable() {
  static const std::map<char32_t, unsigned short> table = [] {
    std::map<char32_t, unsigned short> t;
    auto add = [&t](int firstLead, int lastLead) {
      for (int lead = firstLead; lead <= lastLead; ++lead) {
        int row = LeadRow(static_cast<unsigned char>(lead));
        for (int i = 0; i < kCp932Trails; ++i) {
          char32_t cp = kCp932Table[row][i];
          if (cp != 0) {
            t.emplace(cp, static_cast<unsigned short>(lead << 8 | (0x40 + i)));
          }
        }
      }
    };
    add(0x81, 0x9F);  // JIS X 0208, the NEC row 13 (0x87)
    add(0xE0, 0xEC);
    add(0xFA, 0xFC);  // IBM extensions
    add(0xED, 0xEE);  // NEC-selected IBM extensions
    add(0xEF, 0xF9);  // the user-defined area
    return t;
  }();
  return table;
}

}  // namespace

bool DecodeUtf8(const std::string& text, std::size_t& i, char32_t& cp) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  int length = b < 0x80         ? 1
               : (b >> 5) == 6  ? 2
               : (b >> 4) == 14 ? 3
               : (b >> 3) == 30 ? 4
                                : 0;
  if (length == 0 || text.size() - i < static_cast<std::size_t>(length)) {
    return false;
  }
  cp = static_cast<char32_t>(length == 1 ? b : b & (0x7F >> length));
  for (int k = 1; k < length; ++k) {
    unsigned char next =
        static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((next >> 6) != 2) return false;
    cp = cp << 6 | (next & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return false;
  }
  i += static_cast<std::size_t>(length);
  return true;
}

bool Utf8ToCp932(const std::string& utf8, std::string& out) {
  std::string encoded;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, i, cp)) return false;
    if (cp < 0x80) {
      encoded += static_cast<char>(cp);
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      encoded += static_cast<char>(0xA1 + (cp - 0xFF61));
    } else {
      auto found = EncodeTable().find(cp);
      if (found == EncodeTable().end()) return false;
      encoded += static_cast<char>(found->second >> 8);
      encoded += static_cast<char>(found->second & 0xFF);
    }
  }
  out += encoded;
  return true;
}

int DecodeCp932(const unsigned char* text, int length, char32_t& codePoint) {
  if (length <= 0) return 0;
  unsigned char first = text[0];
  if (first < 0x80) {
    codePoint = first;
    return 1;
  }
  if (first >= 0xA1 && first <= 0xDF) {
    codePoint = static_cast<char32_t>(0xFF61 + (first - 0xA1));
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
