#!/usr/bin/env bash
# Times korvel-convert on a folder of many small sets in one call, and the window's
# batch box on the same folder.
#   scripts/maint/time-batch.sh [COUNT] [WORK_DIR] [ROUNDS]
# Makes COUNT copies of the samples (lakes and rivers in turn) under their own
# names in WORK_DIR/src, converts them all into a fresh WORK_DIR/out, checks that
# every set was written, and prints the wall-clock time. With ROUNDS (default 1)
# and build/tests/app/korvel-batch-timing built, each round runs korvel-convert
# --into and the batch box (offscreen: the folder listed, then 変換実行), each into
# an empty folder, in turns (A B, then B A, ...), and the medians of both follow.
# Needs a built build/ tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
count="${1:-1000}"
work="${2:-/tmp/korvel-batch}"
rounds="${3:-1}"
convert=build/cli/korvel-convert
box=build/tests/app/korvel-batch-timing

rm -rf "$work"
mkdir -p "$work/src"
for ((i = 0; i < count; i++)); do
  sample=$([ $((i % 2)) -eq 0 ] && echo lakes || echo rivers)
  for ext in shp shx dbf prj cpg; do
    cp "samples/$sample.$ext" "$work/src/set$i.$ext"
  done
done
sync

# Checks what a run wrote into $work/out.
check() {
  local status=$1 written leftovers
  written=$(find "$work/out" -name '*.shp' | wc -l)
  leftovers=$(find "$work/out" -name '~korvel-*' | wc -l)
  echo "exit $status, $written written, $leftovers temporary files left"
  [ "$status" -eq 0 ] && [ "$written" -eq "$count" ] && [ "$leftovers" -eq 0 ]
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_cli() {
  rm -rf "$work/out" && mkdir -p "$work/out" && sync
  local start end status=0 seconds
  start=$(date +%s.%N)
  "$convert" --quiet --into "$work/out" "$work/src"/*.shp || status=$?
  end=$(date +%s.%N)
  seconds=$(awk "BEGIN { printf \"%.3f\", $end - $start }")
  cli_times+=("$seconds")
  echo "korvel-convert --into, $count sets: $(check "$status"), $seconds s"
}

run_box() {
  [ -x "$box" ] || return 0
  rm -rf "$work/out" && mkdir -p "$work/out" && sync
  local start end status=0 seconds report
  start=$(date +%s.%N)
  report=$(QT_QPA_PLATFORM=offscreen "$box" "$work/src" "$work/out" 2>/dev/null) || status=$?
  end=$(date +%s.%N)
  seconds=$(awk "BEGIN { printf \"%.3f\", $end - $start }")
  box_times+=("$seconds")
  echo "batch box, $count sets: $(check "$status"), $seconds s ($report)"
}

# Alternating A B B A A B ..., so that a drift of the machine's load weighs on both.
cli_times=() box_times=()
for ((round = 1; round <= rounds; round++)); do
  if [ $((round % 2)) -eq 1 ]; then
    run_cli
    run_box
  else
    run_box
    run_cli
  fi
done

if [ "$rounds" -gt 1 ]; then
  line="median of $rounds rounds: korvel-convert --into $(printf '%s\n' "${cli_times[@]}" | median) s"
  if [ "${#box_times[@]}" -gt 0 ]; then
    line+=", batch box $(printf '%s\n' "${box_times[@]}" | median) s"
  fi
  echo "$line"
fi
