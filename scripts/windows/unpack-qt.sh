#!/usr/bin/env bash
# What the Windows build of the window needs beyond the core's cross build:
#   unpack-qt.sh DIR   unpacks the static Qt for MinGW-w64 and its Linux tools from
#                       ../shared/third_party/qt into DIR (DIR/mingw, DIR/host), once,
#                       and installs the Debian packages the window's build and tests use:
#                       Qt's Japanese texts (qt6-translations-l10n, embedded in
#                       korvel.exe) and IPAPGothic (fonts-ipafont-gothic, for Wine).
# Qt is never copied into the project; the CMake preset "windows" points
# CMAKE_PREFIX_PATH and QT_HOST_PATH at DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:?usage: unpack-qt.sh DIR}

bash scripts/install-deps.sh --windows

archive=../shared/third_party/qt/qt-6.8.0-mingw-w64-static.tar.xz
sum=c580b0b79872599843c2a22dd7b070b5d83a6dbf3a3a629fbb7638c29473c5da
stamp="$dir/.unpacked-$sum"
if [ ! -f "$stamp" ]; then
  echo "$sum  $archive" | sha256sum -c --quiet -
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xJf "$archive" -C "$dir"
  touch "$stamp"
fi
