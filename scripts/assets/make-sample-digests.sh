#!/usr/bin/env bash
# Converts each sample (samples/*.shp) with the given korvel-convert to every type
# its --list offers and writes the SHA-256 of every file written to
# tests/app/sample-conversions.sha256 ("sha256sum" lines, sorted by name). The
# window test korvel_window_samples compares its own conversions with these
# digests on Linux and under Wine, so both builds must write the same bytes.
#   make-sample-digests.sh build/cli/korvel-convert
set -euo pipefail
cd "$(dirname "$0")/../.."
convert=$(realpath "${1:?usage: make-sample-digests.sh KORVEL-CONVERT}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for shp in samples/*.shp; do
  name=$(basename "$shp" .shp)
  # The first line is the source's own type, the rest its targets.
  "$convert" --list "$shp" | tail -n +2 | while read -r type; do
    [ "$type" = "$("$convert" --list "$shp" | head -n 1)" ] && continue
    "$convert" --quiet --type "$type" "$shp" "$out/$name-$type"
  done
done
(cd "$out" && sha256sum -- * | LC_ALL=C sort -k 2) >tests/app/sample-conversions.sha256
echo "wrote tests/app/sample-conversions.sha256 ($(wc -l <tests/app/sample-conversions.sha256) files)"
