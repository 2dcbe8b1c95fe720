#!/usr/bin/env bash
# Fuzzes one target for a given number of seconds, starting again after each
# finding (written to build-fuzz/findings/) until the time is used up.
#
#   scripts/maint/run-fuzz.sh [seconds] [corpus folder] [workers] [target]
#                       (default: 600, build-fuzz/corpus[-target], 1, convert)
#
# Targets: convert (inspection and conversion of a source set; its seeds are
# written by scripts/assets/make-fuzz-corpus.sh), journal (a journal's bytes),
# recovery (recovery over a planted folder), naming (the naming rules against
# shapelib in four locales), target (a conversion into a folder planted with
# links, pipes and swaps); the last four seed from fuzz/corpus/<target>. Keep
# a finding that shows a fault in fuzz/corpus/<target> once it is fixed: the
# fuzz tests (ctest --preset fuzz) run every input there.
#
# Runs niced. Each worker is its own libFuzzer process with its own scratch folder
# (in /dev/shm when there is one) and its own log, build-fuzz/fuzz-TARGET-W-N.log; they
# share the corpus folder. Builds the fuzz preset and the seed corpus when missing.
# A finding is looked at with: KORVEL_FUZZ_VERBOSE=1 build-fuzz/fuzz/korvel_convert_fuzzer <file>
set -euo pipefail
cd "$(dirname "$0")/../.."
total="${1:-600}"
workers="${3:-1}"
target="${4:-convert}"
if [ "$target" = convert ]; then
  corpus="${2:-build-fuzz/corpus}"
else
  corpus="${2:-build-fuzz/corpus-$target}"
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
if [ "$target" = convert ]; then
  seeds=build-fuzz/seed-corpus
  dict=fuzz/shapefile.dict
  [ -d "$seeds" ] || scripts/assets/make-fuzz-corpus.sh "$seeds" >/dev/null
else
  seeds="fuzz/corpus/$target"
  dict="fuzz/$target.dict"
fi
mkdir -p "$corpus" build-fuzz/findings
scratch="$PWD/build-fuzz/tmp"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm/korvel-fuzz-$$

# A smaller quarantine than ASan's 256 MB still outlives everything one input
# allocates, and keeps the working set small: more executions a second.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
# glibc's locale lists, kept for the whole process (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/maint/lsan-suppressions.txt}"

fuzz_worker() {
  local worker="$1" start session=0 left log
  start=$(date +%s)
  mkdir -p "$scratch/$worker"
  while :; do
    left=$(( total - ($(date +%s) - start) ))
    [ "$left" -gt 5 ] || break
    session=$((session + 1))
    log="build-fuzz/fuzz-$target-$worker-$session.log"
    echo "worker $worker, session $session: ${left}s left; log in $log"
    TMPDIR="$scratch/$worker" nice -n 10 "build-fuzz/fuzz/korvel_${target}_fuzzer" \
      -dict="$dict" -timeout=10 -max_len=4096 -max_total_time="$left" \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
      "$corpus" "$seeds" > "$log" 2>&1 || true
    grep -E "^stat::number_of_executed_units|^#[0-9]+ +(DONE|NEW|REDUCE|pulse)" "$log" | tail -n 2
  done
}

for worker in $(seq 1 "$workers"); do
  fuzz_worker "$worker" &
done
wait
rm -rf "$scratch"
ls build-fuzz/findings
