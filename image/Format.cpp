#include "image/Format.h"

#include <cstdarg>
#include <cstdio>

#include "image/Cp932.h"

std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string out;
  if (length < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(length) < sizeof text) {
    out.assign(text, static_cast<std::size_t>(length));
  } else {
    out.resize(static_cast<std::size_t>(length));
    std::vsnprintf(&out[0], out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string EscapeControls(const std::string& text) {
  std::string out;
  for (char ch : text) {
    unsigned char byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      out += Format("\\x%02X", byte);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string AsciiUpper(const std::string& text) {
  std::string upper;
  for (char ch : text) {
    upper += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  return upper;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t next = i;
    char32_t cp = 0;
    if (!DecodeUtf8(s, next, cp)) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      out += Format("\\u%04X", b);
      ++i;
    } else {
      out.append(s, i, next - i);
      i = next;
    }
  }
  return out + "\"";
}
