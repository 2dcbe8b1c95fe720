#!/usr/bin/env bash
# Renders desktop/icons/korvel.svg into the PNG sizes that are installed beside it
# and built into the window. Run after changing the SVG and commit the PNGs.
# Needs: bash scripts/install-deps.sh --dev (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../../desktop/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" korvel.svg -o "korvel-$size.png"
done
echo "rendered $(ls korvel-*.png | wc -l) sizes"
