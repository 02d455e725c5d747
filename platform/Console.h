// Text for the user's terminal or console, and the Windows console window
// that a program started from Explorer gets.
#ifndef D88CUT_PLATFORM_CONSOLE_H_
#define D88CUT_PLATFORM_CONSOLE_H_

#include <cstdio>
#include <string>

// Writes UTF-8 text to stream: to a Windows console as Unicode, so that any
// console code page shows it; anywhere else (a file, a pipe, a terminal) as
// the bytes they are. Line feeds pass through the stream as text.
void WriteText(std::FILE* stream, const std::string& utf8);

// Whether a message kept in code page 932 bytes is best written to stream as
// those bytes: true for a file or a pipe (scripts and logs rely on them);
// false for a terminal whose encoding is UTF-8 and for any Windows console,
// which take WriteText.
bool TakesCp932Bytes(std::FILE* stream);

// Whether the locale that the environment names (LC_ALL, else LC_CTYPE,
// else LANG; null or empty means unset) encodes text as UTF-8.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// What a console program sees of its console when it ends.
struct ConsoleState {
  unsigned long processes = 0;  // processes attached to the console
  bool input = false, output = false, error = false;  // each is the console
  bool windowVisible = false;  // the console has a window on the screen
  // The image name of the process that started this one ("explorer.exe"),
  // in UTF-8; empty when it has ended or cannot be seen.
  std::string parent;
};

// Whether a console program should wait before it ends: Explorer started it
// (double-clicked, or an image dropped on it), it is the only process on
// its console, its input, output and error are all that console, and the
// console's window can be seen, so the window closes the moment it ends.
// Not from cmd, PowerShell, a script, a pipe or a redirection, nor started
// hidden, where nobody could press Enter; nor from "start /wait" or a
// VBScript's Run, which also give it a console of its own, but whose
// caller waits for it and has its own window.
bool WaitsForEnter(const ConsoleState& console);

// Whether name is Explorer's image name, in any case.
bool IsExplorer(const std::string& name);

// The image name of the process that started this one ("explorer.exe",
// "cmd.exe"), UTF-8; empty when that process has ended, cannot be seen, or
// outside Windows.
std::string ParentProcessName();

// WaitsForEnter for this process; always false outside Windows.
bool StartedFromExplorer();

// The current folder, UTF-8.
std::string CurrentFolder();

// For a program started from Explorer, whose console window would close
// before anyone could read it: writes lastWords (may be empty), then
// "Press Enter to close.", and waits for Enter. Otherwise does nothing.
void KeepWindowOpen(const std::string& lastWords);

#endif  // D88CUT_PLATFORM_CONSOLE_H_
