#!/usr/bin/env bash
# Checks the release archives that cmake/make-dist.sh made: unpacks each,
# checks its list of files, and runs the tools from the unpacked folders on
# the demo disk, the Windows ones under wine.
#   tests/dist_test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(d88cut VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=$PWD/build/dist
work=$(mktemp -d "${TMPDIR:-/tmp}/d88cut-dist-XXXXXX")
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

passed=0 failed=0
check() {  # description, then a command that must succeed
  local what=$1; shift
  if "$@" >"$work/last.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"; sed 's/^/    /' "$work/last.log"
  fi
}

tools=$(grep -v '^#' cmake/tools.txt | tr '\n' ' ')
# The sorted listing an archive should hold: the given files, and each
# pattern (%s: a tool's name) for every tool.
expected() {
  local files=$1; shift
  for pattern in "$@"; do
    for tool in $tools; do files="$files $(printf "$pattern" "$tool")"; done
  done
  printf '%s\n' $files | LC_ALL=C sort | tr '\n' ' '
}
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
same() { [ "$1" = "$2" ] || { echo "got:  $1"; echo "want: $2"; return 1; }; }
crlf() { [ "$(grep -c $'\r$' "$1")" = "$(wc -l < "$1")" ] && [ -s "$1" ]; }
nine() {  # folder: the nine files of the plan, at their lengths
  same "$(cd "$1" && for f in PROG MUS0{0..7}; do printf '%s=%s ' "$f" "$(stat -c %s "$f" 2>/dev/null)"; done)" \
       "PROG=24576 MUS00=2816 MUS01=1280 MUS02=3072 MUS03=3584 MUS04=512 MUS05=1792 MUS06=2048 MUS07=256 "
}

linux=d88cut-$version-linux-x86_64 windows=d88cut-$version-win32
build/release/make_demo_disk "$work/demo.d88" >/dev/null 2>&1 ||
  { cmake --build --preset release --target make_demo_disk >/dev/null && build/release/make_demo_disk "$work/demo.d88"; }

mkdir "$work/linux" "$work/windows" "$work/cut-linux" "$work/cut-windows"
check "the Linux archive unpacks" tar -xzf "$dist/$linux.tar.gz" -C "$work/linux"
check "the Linux archive holds its files" same "$(listing "$work/linux")" \
  "$(expected "$linux/CHANGELOG.md $linux/LICENSE $linux/README.md" "$linux/bin/%s" "$linux/share/man/man1/%s.1")"
check "the Linux tools are static" sh -c "file '$work/linux/$linux/bin/d88cut' | grep -q 'statically linked'"
check "d88cut cuts the demo disk" sh -c "cd '$work/cut-linux' && '$work/linux/$linux/bin/d88cut' '$work/demo.d88'"
check "the nine files" nine "$work/cut-linux"
for tool in $tools; do
  [ "$tool" = d88cut ] && continue  # its interface is one image argument
  check "$tool names the version" same "$("$work/linux/$linux/bin/$tool" --version)" "$tool $version"
done
check "the man page names the version" grep -q "d88cut $version" "$work/linux/$linux/share/man/man1/d88cut.1"

check "the Windows archive unpacks" sh -c "cd '$work/windows' && cmake -E tar xf '$dist/$windows.zip'"
check "the Windows archive holds its files" same "$(listing "$work/windows")" \
  "$(expected "$windows/CHANGELOG.txt $windows/LICENSE.txt $windows/README.txt" "$windows/%s.exe")"
for text in README LICENSE CHANGELOG; do
  check "$text.txt ends its lines in CR LF" crlf "$work/windows/$windows/$text.txt"
done
check "the .exe files are 32-bit Windows console programs" sh -c \
  "file '$work/windows/$windows/d88cut.exe' | grep -q 'PE32 executable (console) Intel 80386'"
if command -v wine >/dev/null; then
  mkdir -p "$WINEPREFIX"
  wineserver -p; wineboot -i </dev/null >/dev/null 2>&1
  check "d88cut.exe cuts the demo disk under wine" sh -c \
    "cd '$work/cut-windows' && wine '$work/windows/$windows/d88cut.exe' '$work/demo.d88' </dev/null"
  check "the nine files, from Windows" nine "$work/cut-windows"
  check "the same bytes on both" diff -r "$work/cut-linux" "$work/cut-windows"
  check "d88info.exe names the version" same \
    "$(wine "$work/windows/$windows/d88info.exe" --version </dev/null | tr -d '\r')" "d88info $version"
else
  echo "note: no wine: the Windows tools were not run"
fi

echo "dist: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
