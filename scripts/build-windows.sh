#!/usr/bin/env bash
# The Windows build from Debian 12: installs MinGW-w64, Wine and NSIS, cross-builds
# shapelib (from ../shared/third_party), GoogleTest (Debian's source), the core,
# korvel-convert.exe, the window korvel.exe (static Qt from ../shared/third_party) and their tests (CMake preset "windows", build-windows/), runs
# the tests under Wine in a Wine prefix of the build's own (build-windows/wine),
# packages both programs, stripped, as a zip and an NSIS installer
# (build-windows/korvel-<version>-windows-x86_64.zip, .exe), and tries both packages
# under Wine as a user would (scripts/windows/check-package.sh).
#
#   build-windows.sh                 all of it
#   build-windows.sh --no-package    without the packages
set -euo pipefail
cd "$(dirname "$0")/.."

package=1
case "${1:-}" in
  "") ;;
  --no-package) package=0 ;;
  *) echo "usage: build-windows.sh [--no-package]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh --windows

build=build-windows
export WINEPREFIX="$PWD/$build/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
mkdir -p "$build"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # A prefix of our own, made once per build folder (no Mono, no Gecko, no window).
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# The window's share: the static Qt for MinGW-w64 unpacked into the build folder, Qt's
# Japanese texts, and a Japanese font in the Wine prefix for its tests
# (before the lasting server below: the font script waits for its server to end).
bash scripts/windows/unpack-qt.sh "$build/qt"
bash scripts/windows/wine-font.sh

# One Wine server for the whole build and test run, with its services started
# before any test: a service started by a test would inherit the test's output
# pipe and hold CTest waiting for it.
wineserver -p 2>/dev/null || true # (one may be running already)
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null


cmake --preset windows
cmake --build --preset windows
ctest --preset windows

if [ "$package" = 1 ]; then
  rm -f "$build"/korvel-*-windows-x86_64.zip "$build"/korvel-*-windows-x86_64.exe
  (cd "$build" && cpack -G "ZIP;NSIS")
  ls -l "$build"/korvel-*-windows-x86_64.zip "$build"/korvel-*-windows-x86_64.exe
  # The packages' check makes a prefix of its own, with its own Wine server.
  wineserver -k 2>/dev/null || true
  bash scripts/windows/check-package.sh
fi
