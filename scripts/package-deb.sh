#!/usr/bin/env bash
# Builds the Debian package build/korvel_<version>_<arch>.deb: both programs, the
# desktop entry, media types, icons, AppStream metainfo, manual pages, README and
# licence. Reuses the default build (scripts/test.sh makes it); only the programs
# are built here. Needs: bash scripts/install-deps.sh --ci (dpkg-dev, file).
#
#   bash scripts/package-deb.sh && sudo apt-get install ./build/korvel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build build -j2 --target korvel korvel-launcher korvel-convert
rm -f build/korvel_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/korvel_*.deb)
echo "built $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
