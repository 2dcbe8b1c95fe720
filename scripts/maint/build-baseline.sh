#!/usr/bin/env bash
# Builds korvel-convert as it was at an earlier commit, for korvel-bench --baseline:
#
#   bash scripts/maint/build-baseline.sh [COMMIT]      # prints the program's path
#   build/bench/korvel-bench --executable build/cli/korvel-convert \
#       --baseline "$(bash scripts/maint/build-baseline.sh)" /tmp/korvel-bench
#
# The default commit is the conversion as it stood before the work on its speed:
# one thread, the attribute table copied through the process.
set -euo pipefail
cd "$(dirname "$0")/../.."
commit="${1:-d912ca6}"
dir="build-baseline/$commit"
if [ ! -x "$dir/build/cli/korvel-convert" ]; then
  rm -rf "$dir"
  mkdir -p build-baseline
  git worktree add --detach --force "$dir" "$commit" >&2
  cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVEL_BUILD_APP=OFF -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >&2
  cmake --build "$dir/build" -j2 --target korvel-convert >&2
fi
echo "$PWD/$dir/build/cli/korvel-convert"
