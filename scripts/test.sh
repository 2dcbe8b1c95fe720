#!/usr/bin/env bash
# Installs the build dependencies, builds Korvel and runs its test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset default
