#!/usr/bin/env bash
# Installs what Korvel needs, builds it and opens its window.
# Try it on the files in samples/: 参照 → samples/lakes.shp, 参照 → a new name, 変換実行.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default -DKORVEL_BUILD_APP=ON
# korvel is the launcher that starts the window program (korvel-window) with large
# pages; building it builds both.
cmake --build --preset default --target korvel-launcher
exec build/app/korvel "$@"
