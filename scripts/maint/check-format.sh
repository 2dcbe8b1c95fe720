#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted by .clang-format
# (clang-format 14, as Debian 12 has it); prints what would change and exits 1
# where one is not. `clang-format-14 -i FILE` formats a file.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
