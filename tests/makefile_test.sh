#!/bin/sh
# Each make target configures what it builds, so that it works alone on a
# fresh clone: in what "make -n TARGET" would run, every "cmake --build
# --preset P" and "ctest --preset P" comes after a "cmake --preset P" (or a
# workflow of P), and the Windows tests, which run the native end-to-end
# cases, after a build of the dev preset. Usage: makefile_test.sh SOURCE_DIR
src=${1:?source folder}
status=0
for target in all run test-native test-asan test-windows web test-web fuzz \
              dist test-dist test; do
  plan=$(make -n -s -C "$src" --no-print-directory "$target" \
           HAVE_WINDOWS=yes HAVE_WEB=yes 2>&1) || {
    echo "make -n $target failed: $plan" >&2
    status=1
    continue
  }
  problems=$(printf '%s\n' "$plan" | awk -v target="$target" '
    {
      for (i = 1; i < NF; ++i) {
        if ($i != "--preset") continue
        p = $(i + 1)
        gsub(/[;&|]+$/, "", p)
        workflow = $1 == "cmake" && $2 == "--workflow"
        if ($1 == "cmake" && $2 == "--preset" || workflow) {
          configured[p] = 1
          if (workflow) built[p] = 1
          continue
        }
        if (!(p in configured)) {
          print target ": \"" $0 "\" comes before any \"cmake --preset " p "\""
        }
        if ($1 == "cmake" && $2 == "--build") built[p] = 1
        if ($(i - 1) == "ctest" && p == "mingw32" && !("dev" in built)) {
          print target ": the Windows tests come before the native end-to-end cases are built"
        }
      }
    }')
  if [ -n "$problems" ]; then
    printf '%s\n' "$problems" >&2
    status=1
  fi
done
exit $status
