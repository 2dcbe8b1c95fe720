#!/usr/bin/env bash
# Fuzzes inspection and conversion for a given number of seconds, starting again
# after each finding (written to build-fuzz/findings/) until the time is used up.
#
#   scripts/maint/run-fuzz.sh [seconds] [corpus folder] [workers] [target]
#                       (default: 600, build-fuzz/corpus, 1, convert)
#
# target: convert (a source set made from the bytes) or planted_target (a
# conversion into a folder planted with links, pipes and swaps; its seeds are
# fuzz/corpus/planted-target).
#
# Runs niced. Each worker is its own libFuzzer process with its own scratch folder
# (in /dev/shm when there is one) and its own log, build-fuzz/fuzz-W-N.log; they
# share the corpus folder. Builds the fuzz preset and the seed corpus when missing.
# A finding is looked at with: KORVEL_FUZZ_VERBOSE=1 build-fuzz/fuzz/korvel_convert_fuzzer <file>
set -euo pipefail
cd "$(dirname "$0")/../.."
total="${1:-600}"
corpus="${2:-build-fuzz/corpus}"
workers="${3:-1}"
target="${4:-convert}"
cmake --workflow --preset fuzz >/dev/null
seeds=build-fuzz/seed-corpus
options=(-dict=fuzz/shapefile.dict -max_len=4096)
if [ "$target" = convert ]; then
  [ -d "$seeds" ] || scripts/assets/make-fuzz-corpus.sh "$seeds" >/dev/null
else
  seeds=fuzz/corpus/${target//_/-}
  options=(-max_len=64)
fi
mkdir -p "$corpus" build-fuzz/findings
scratch="$PWD/build-fuzz/tmp"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm/korvel-fuzz-$$

# A smaller quarantine than ASan's 256 MB still outlives everything one input
# allocates, and keeps the working set small: more executions a second.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"

fuzz_worker() {
  local worker="$1" start session=0 left log
  start=$(date +%s)
  mkdir -p "$scratch/$worker"
  while :; do
    left=$(( total - ($(date +%s) - start) ))
    [ "$left" -gt 5 ] || break
    session=$((session + 1))
    log="build-fuzz/fuzz-$worker-$session.log"
    echo "worker $worker, session $session: ${left}s left; log in $log"
    TMPDIR="$scratch/$worker" nice -n 10 "build-fuzz/fuzz/korvel_${target}_fuzzer" \
      "${options[@]}" -timeout=10 -max_total_time="$left" \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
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
