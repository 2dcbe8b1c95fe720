#!/usr/bin/env bash
# Installs what Korvel needs on Debian 12. Safe to run again: apt-get skips what
# is already there.
#
#   install-deps.sh         building, running and testing (scripts/run.sh, scripts/test.sh)
#   install-deps.sh --ci    and clang 14 for the sanitizer run of CI (.ci/run)
#   install-deps.sh --dev   and everything of --ci, the fuzz target, screenshots and
#                           the independent readers (pyshp, ogrinfo)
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
  --ci|--dev)
    # clang 14 with its sanitizer and libFuzzer runtimes; llvm-14 brings
    # llvm-symbolizer for readable sanitizer reports.
    packages+=(clang-14 libclang-rt-14-dev llvm-14)
    if [ "$1" = "--dev" ]; then
      packages+=(xvfb x11-apps x11-utils openbox imagemagick python3-pyshp gdal-bin)
    fi
    ;;
  *)
    echo "usage: install-deps.sh [--ci | --dev]" >&2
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
