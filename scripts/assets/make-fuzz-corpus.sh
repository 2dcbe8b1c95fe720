#!/usr/bin/env bash
# Writes the fuzz target's seed corpus: small valid shape sets of every shape type
# (null records, several parts, Z and M values, multipatch part types), made through
# shapelib and framed as fuzz inputs.
#
#   scripts/assets/make-fuzz-corpus.sh [output folder]     (default: build-fuzz/seed-corpus)
#
# Then, for example:
#   nice -n 10 build-fuzz/fuzz/korvel_convert_fuzzer -dict=fuzz/shapefile.dict \
#       -max_total_time=600 -timeout=10 build-fuzz/corpus build-fuzz/seed-corpus
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${1:-build-fuzz/seed-corpus}"
if [ ! -x build-fuzz/fuzz/korvel_fuzz_corpus ]; then
  cmake --workflow --preset fuzz
else
  cmake --build --preset fuzz --target korvel_fuzz_corpus
fi
build-fuzz/fuzz/korvel_fuzz_corpus "$out"
