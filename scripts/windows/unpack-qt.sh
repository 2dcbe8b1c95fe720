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

# The static Qt with its UI Automation bridge, so that screen readers read the
# window (build-qt-mingw-uia.sh beside the archive says how it was made).
archive=../shared/third_party/qt/qt-6.8.0-mingw-w64-static-uia.tar.xz
sum=ddd7866f99ce228b636fe5d5b4eca8f993fbcb7ed2765d2c9f0ec0d452336b96
stamp="$dir/.unpacked-$sum"
if [ ! -f "$stamp" ]; then
  echo "$sum  $archive" | sha256sum -c --quiet -
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xJf "$archive" -C "$dir"
  touch "$stamp"
fi
