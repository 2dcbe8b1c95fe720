#!/usr/bin/env bash
# Installs what Korvel needs on Debian 12. Safe to run again: apt-get skips what
# is already there.
#
#   install-deps.sh         building, running and testing (scripts/run.sh, scripts/test.sh)
#   install-deps.sh --ci    and clang 14 for the sanitizer run of CI (.ci/run), and
#                           what builds, installs and checks the Debian package
#   install-deps.sh --windows  only what the Windows cross build needs
#   install-deps.sh --windows-picture  only what scripts/windows/screenshot.sh needs
#   install-deps.sh --dev   and everything of --ci, the fuzz target, screenshots,
#                           the independent readers (pyshp, ogrinfo) and the icon renderer
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libshp-dev
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # The window tests close the window as the window system does (qpa headers).
  qt6-base-private-dev
  qt6-translations-l10n
  fonts-ipafont-gothic
  locales
)
case "${1:-}" in
  "") ;;
  --windows)
    # The Windows cross build (scripts/build-windows.sh): MinGW-w64, Wine to run
    # the tests, NSIS and zip to package, GoogleTest's source; Qt's Japanese texts,
    # the font and xz for the window's static Qt; advancecomp recompresses the zip
    # (cmake/windows/RecompressZip.cmake); unzip for the packages' check
    # (scripts/windows/check-package.sh). The installer is a 64-bit program, so
    # 64-bit Wine runs it (no wine32:i386, which also needs a kernel that runs
    # 32-bit programs).
    packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest nsis zip unzip
              advancecomp locales qt6-translations-l10n fonts-ipafont-gothic xz-utils)
    ;;
  --windows-picture)
    # scripts/windows/screenshot.sh: a virtual display, a window manager, clicks.
    packages=(xvfb xauth openbox x11-utils xdotool imagemagick)
    ;;
  --ci|--dev)
    # clang 14 with its sanitizer and libFuzzer runtimes; llvm-14 brings
    # llvm-symbolizer for readable sanitizer reports; clang-format-14 checks the
    # formatting of the C++ files (scripts/maint/check-format.sh).
    packages+=(clang-14 libclang-rt-14-dev llvm-14 clang-format-14)
    # The rooms' check over the includes (scripts/maint/check-rooms.py).
    packages+=(python3)
    # The package: dpkg-shlibdeps (dpkg-dev) and file for CPack; the validators of
    # the desktop entry and metainfo; man, the MIME and desktop databases, gio (the
    # file manager's view of types and handlers) for the installed package's checks
    # and lintian (scripts/check-package.sh).
    packages+=(dpkg-dev file desktop-file-utils appstream man-db shared-mime-info lintian libglib2.0-bin)
    # A volume that ignores letter case, for the tests of one (an exFAT image,
    # mounted through FUSE where the machine lets root attach a loop device).
    packages+=(exfatprogs exfat-fuse)
    # The window read through AT-SPI as a screen reader reads it (tests/app/
    # accessible-tree.py): a virtual display, a session bus, the AT-SPI bus and
    # its Python client.
    packages+=(xvfb xauth dbus-daemon at-spi2-core python3-pyatspi)
    if [ "$1" = "--dev" ]; then
      packages+=(x11-apps x11-utils openbox xdotool imagemagick python3-pyshp gdal-bin librsvg2-bin libxcb-damage0-dev)
    fi
    ;;
  *)
    echo "usage: install-deps.sh [--ci | --dev | --windows | --windows-picture]" >&2
    exit 2
    ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
