#ifndef D88CUT_FUZZ_FUZZCHECK_H_
#define D88CUT_FUZZ_FUZZCHECK_H_

#include <cstdio>
#include <cstdlib>

// A broken promise aborts, in every build type, so that libFuzzer and the
// replay runs both report it.
#define FUZZ_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

#endif  // D88CUT_FUZZ_FUZZCHECK_H_
