// The tools' main routine, called by the platform's entry point with the
// arguments in UTF-8 on Windows (taken as wide characters, so any file name
// arrives whole) and as the bytes given elsewhere.
#ifndef D88CUT_PLATFORM_ENTRYPOINT_H_
#define D88CUT_PLATFORM_ENTRYPOINT_H_

int ToolMain(int argc, char** argv);

#endif  // D88CUT_PLATFORM_ENTRYPOINT_H_
