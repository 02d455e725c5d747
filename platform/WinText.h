// Windows only: the conversions between the program's UTF-8 and the UTF-16
// of the wide-character calls, and the system's words for an error.
#ifndef D88CUT_PLATFORM_WINTEXT_H_
#define D88CUT_PLATFORM_WINTEXT_H_

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

std::wstring WidePath(const char* utf8);
std::wstring Widen(const std::string& utf8);
std::string Narrow(const wchar_t* text, int length);

// The system's message for a Win32 error code, in the user's language,
// without its line end; the code's number when there is none.
std::string SystemErrorText(DWORD error);

#endif  // D88CUT_PLATFORM_WINTEXT_H_
