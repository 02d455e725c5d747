#include "platform/WinText.h"

#include <string>

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], length);
  }
  return wide;
}

std::wstring WidePath(const char* utf8) { return Widen(utf8); }

std::string Narrow(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr,
                                 nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr,
                        nullptr);
  }
  return out;
}

std::string SystemErrorText(DWORD error) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  while (length > 0 &&
         (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
          buffer[length - 1] == L' ')) {
    --length;
  }
  if (length == 0) return "Windows error " + std::to_string(error);
  return Narrow(buffer, static_cast<int>(length));
}
