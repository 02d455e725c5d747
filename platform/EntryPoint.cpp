// Linked into each tool: the process entry point.
#include "platform/EntryPoint.h"

#ifdef _WIN32
#include <cwchar>
#include <string>
#include <vector>

#include "platform/WinText.h"

// Built with -municode: the C runtime passes the command line as Windows
// split it, in UTF-16, instead of converting it to the ANSI code page, which
// turns "ゲーム.d88" into "???.d88" and "café.d88" into "cafe.d88".
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    args.push_back(Narrow(argv[i], static_cast<int>(std::wcslen(argv[i]))));
  }
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  return ToolMain(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return ToolMain(argc, argv); }
#endif
