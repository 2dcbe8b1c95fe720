#!/usr/bin/env bash
# Installs everything that building, testing and looking at Korvel needs on Debian 12.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libshp-dev
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n
  fonts-ipafont-gothic
  locales
  clang-14 libclang-rt-14-dev llvm-14
)
if [ "${1:-}" = "--dev" ]; then
  # Tools for screenshots and independent readers. (clang-14 and its runtimes,
  # needed by the sanitizer run of CI and by the fuzz target, are in the list above;
  # llvm-14 brings llvm-symbolizer for readable sanitizer reports.)
  packages+=(xvfb x11-apps x11-utils openbox imagemagick python3-pyshp gdal-bin)
fi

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
