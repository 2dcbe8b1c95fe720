#!/usr/bin/env bash
# Times korvel-convert on a folder of many small sets in one call.
#   scripts/maint/time-batch.sh [COUNT] [WORK_DIR]
# Makes COUNT copies of the samples (lakes and rivers in turn) under their own
# names in WORK_DIR/src, converts them all into WORK_DIR/out, checks that every
# set was written, and prints the wall-clock time. Needs a built build/ tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
count="${1:-1000}"
work="${2:-/tmp/korvel-batch}"
convert=build/cli/korvel-convert

rm -rf "$work"
mkdir -p "$work/src" "$work/out"
for ((i = 0; i < count; i++)); do
  sample=$([ $((i % 2)) -eq 0 ] && echo lakes || echo rivers)
  for ext in shp shx dbf prj cpg; do
    cp "samples/$sample.$ext" "$work/src/set$i.$ext"
  done
done
sync

start=$(date +%s.%N)
status=0
"$convert" --quiet --into "$work/out" "$work/src"/*.shp || status=$?
end=$(date +%s.%N)

written=$(find "$work/out" -name '*.shp' | wc -l)
leftovers=$(find "$work/out" -name '~korvel-*' | wc -l)
echo "$count sets: exit $status, $written written, $leftovers temporary files left," \
     "$(awk "BEGIN { printf \"%.3f\", $end - $start }") s"
[ "$status" -eq 0 ] && [ "$written" -eq "$count" ] && [ "$leftovers" -eq 0 ]
