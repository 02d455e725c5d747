#include "fs/Text.h"

#include "image/Cp932.h"
#include "image/Format.h"

namespace fs {

namespace {

// The end of the text: the first 0x1A, or the end less its trailing 0x00.
std::size_t TextEnd(const unsigned char* bytes, std::size_t size, bool& ended) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == 0x1A) {
      ended = true;
      return i;
    }
  }
  ended = false;
  while (size > 0 && bytes[size - 1] == 0x00) --size;
  return size;
}

// The character at bytes[i] (of size), appended to out; the bytes it took,
// 0 where it is no character of the code (nothing appended).
int Character(const unsigned char* bytes, std::size_t size, std::size_t i,
              Code code, std::string& out) {
  unsigned b = bytes[i];
  if (code == Code::kJis0201) {
    if (b == 0x5C) {
      AppendUtf8(out, 0xA5);
    } else if (b == 0x7E) {
      AppendUtf8(out, 0x203E);
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      AppendUtf8(out, 0xFF61 + (b - 0xA1));
    } else {
      return 0;
    }
    return 1;
  }
  std::size_t left = size - i;
  int length = left > 2 ? 2 : static_cast<int>(left);
  char32_t cp = 0;
  int used = DecodeCp932(bytes + i, length, cp);
  if (used == 0 || cp < 0x20 || cp == 0x7F) return 0;
  AppendUtf8(out, cp);
  return used;
}

}  // namespace

Code CodeOf(const std::string& fileSystem) {
  return fileSystem == "hubasic" || fileSystem == "fat12" ? Code::kCp932
                                                          : Code::kJis0201;
}

Text DecodeText(const unsigned char* bytes, std::size_t size, Code code) {
  Text text;
  std::size_t end = TextEnd(bytes, size, text.ended);
  std::string line;
  bool open = false;  // a line has begun since the last line end
  for (std::size_t i = 0; i < end;) {
    unsigned b = bytes[i];
    if (b == 0x0D || b == 0x0A) {
      text.lines.push_back(line);
      line.clear();
      open = false;
      i += b == 0x0D && i + 1 < end && bytes[i + 1] == 0x0A ? 2 : 1;
      continue;
    }
    open = true;
    if (b == 0x09) {
      line += '\t';
      ++i;
      continue;
    }
    int used = Character(bytes, end, i, code, line);
    if (used == 0) {
      line += Format("\\x%02X", b);
      ++text.odd;
      used = 1;
    }
    i += static_cast<std::size_t>(used);
  }
  if (open) {
    text.lines.push_back(line);
    text.lastOpen = true;
  }
  return text;
}

bool LooksLikeText(const unsigned char* bytes, std::size_t size, Code code) {
  bool ended = false;
  std::size_t end = TextEnd(bytes, size, ended);
  std::string scratch;
  for (std::size_t i = 0; i < end;) {
    unsigned b = bytes[i];
    if (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) {
      ++i;
      continue;
    }
    int used = Character(bytes, end, i, code, scratch);
    if (used == 0) return false;
    i += static_cast<std::size_t>(used);
  }
  return true;
}

std::string HexLine(long long offset, const unsigned char* bytes, int count,
                    Code code) {
  static const char kDigits[] = "0123456789ABCDEF";
  count = count < 0 ? 0 : count > 16 ? 16 : count;
  // The offset and the bytes' columns, 8 + 2 + 16 * 3 + 1 characters, then
  // the text, up to 3 bytes a column.
  std::string line = Format("%08llX ", offset);
  line.reserve(64 + 3 * 16 + 2);
  for (int i = 0; i < 16; ++i) {
    line += i == 8 ? "  " : " ";
    if (i < count) {
      line += kDigits[bytes[i] >> 4];
      line += kDigits[bytes[i] & 0x0F];
    } else {
      line += "  ";
    }
  }
  line += "  |";
  for (int i = 0; i < count; ++i) {
    unsigned b = bytes[i];
    if (b >= 0xA1 && b <= 0xDF) {
      AppendUtf8(line, 0xFF61 + (b - 0xA1));
    } else if (code == Code::kJis0201 && b == 0x5C) {
      AppendUtf8(line, 0xA5);
    } else if (code == Code::kJis0201 && b == 0x7E) {
      AppendUtf8(line, 0x203E);
    } else if (b >= 0x20 && b < 0x7F) {
      line += static_cast<char>(b);
    } else {
      line += '.';
    }
  }
  return line + "|";
}

std::string HexDigits(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace fs
