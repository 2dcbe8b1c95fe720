#!/usr/bin/env bash
# Fuzzes inspection and conversion for a given number of seconds, starting again
# after each finding (written to build-fuzz/findings/) until the time is used up.
#
#   scripts/run-fuzz.sh [seconds] [corpus folder]     (default: 600, build-fuzz/corpus)
#
# Runs niced, one process. Builds the fuzz preset and the seed corpus when missing.
# A finding is looked at with: KORVEL_FUZZ_VERBOSE=1 build-fuzz/fuzz/korvel_convert_fuzzer <file>
set -euo pipefail
cd "$(dirname "$0")/.."
total="${1:-600}"
corpus="${2:-build-fuzz/corpus}"
cmake --workflow --preset fuzz >/dev/null
[ -d build-fuzz/seed-corpus ] || scripts/make-fuzz-corpus.sh build-fuzz/seed-corpus >/dev/null
mkdir -p "$corpus" build-fuzz/findings build-fuzz/tmp

start=$(date +%s)
session=0
while :; do
  left=$(( total - ($(date +%s) - start) ))
  [ "$left" -gt 5 ] || break
  session=$((session + 1))
  echo "session $session: ${left}s left; log in build-fuzz/fuzz-$session.log"
  TMPDIR="$PWD/build-fuzz/tmp" nice -n 10 build-fuzz/fuzz/korvel_convert_fuzzer \
    -dict=fuzz/shapefile.dict -timeout=10 -max_len=4096 -max_total_time="$left" \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
    "$corpus" build-fuzz/seed-corpus > "build-fuzz/fuzz-$session.log" 2>&1 || true
  grep -E "^stat::number_of_executed_units|^#[0-9]+ +(DONE|NEW|REDUCE|pulse)" "build-fuzz/fuzz-$session.log" | tail -2
done
ls build-fuzz/findings
