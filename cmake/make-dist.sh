#!/usr/bin/env bash
# Builds the two release archives from the tree as it stands:
#   build/dist/d88cut-VERSION-linux-x86_64.tar.gz   static binaries, man pages,
#                                                    README, LICENSE, CHANGELOG
#   build/dist/d88cut-VERSION-win32.zip              the .exe files and the
#                                                    same texts as .txt, CR LF
# VERSION is the project's, from CMakeLists.txt. Needs cmake, g++, tar, gzip
# and the mingw-w64 i686 compilers.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(d88cut VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "make-dist: no version in CMakeLists.txt" >&2; exit 1; }
command -v i686-w64-mingw32-g++-posix >/dev/null || {
  echo "make-dist: needs g++-mingw-w64-i686-posix for the Windows archive" >&2; exit 1; }

tools=$(grep -v '^#' cmake/tools.txt | tr '\n' ' ')
dist=$PWD/build/dist
rm -rf "$dist"
mkdir -p "$dist/stage"
# The archives' times are the last commit's, so the same tree gives the same
# archives.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)

cmake --preset release >/dev/null
cmake --build --preset release -j --target $tools >/dev/null
cmake --preset mingw32-release >/dev/null
cmake --build --preset mingw32-release -j --target $tools >/dev/null

linux=d88cut-$version-linux-x86_64
cmake --install build/release --prefix "$dist/stage/$linux" >/dev/null
cp README.md LICENSE CHANGELOG.md "$dist/stage/$linux/"
(cd "$dist/stage" && tar --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$stamp" -cf - "$linux" | gzip -n -9 > "$dist/$linux.tar.gz")

windows=d88cut-$version-win32
mkdir "$dist/stage/$windows"
for tool in $tools; do
  cp "build/mingw32-release/$tool.exe" "$dist/stage/$windows/"
done
# Notepad on any Windows shows these: CR LF line ends.
for text in README.md:README.txt LICENSE:LICENSE.txt CHANGELOG.md:CHANGELOG.txt; do
  sed 's/\r$//; s/$/\r/' "${text%%:*}" > "$dist/stage/$windows/${text##*:}"
done
touch -d "@$stamp" "$dist/stage/$windows" "$dist/stage/$windows"/*
(cd "$dist/stage" && cmake -E tar cf "$dist/$windows.zip" --format=zip \
    --mtime="$(date -u -d "@$stamp" "+%Y-%m-%d %H:%M:%S UTC")" "$windows")

rm -rf "$dist/stage"
ls -l "$dist"
