#!/usr/bin/env bash
# Checks that the developers' pages name what exists: every GoogleTest test they
# cite as `Suite.Name` is defined under tests/, and every file or folder they name
# by its path from the top of the tree (`core/commit/SetCommit.*`, `tests/cli/`) is
# there. Prints each one that is not and exits 1 where one is not. Outside a git
# work tree: exit 77 (skipped).
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-docs: not a git work tree; skipped" >&2
  exit 77
fi
pages=(README.md CONTRIBUTING.md docs/*.md)
missing=0
for page in "${pages[@]}"; do
  while read -r test; do
    suite=${test%%.*} name=${test#*.}
    if ! grep -rqP "^\s*TEST(_F|_P)?\(\s*$suite\s*,\s*$name\s*\)" tests; then
      echo "$page: test $test is not defined under tests/"
      missing=1
    fi
  done < <(grep -ohP '`\K[A-Z]\w*\.[A-Z][a-z]\w*(?=`)' "$page" | sort -u)
  while read -r path; do
    # A path may end in "*" (every file of that name) or "/" (a folder).
    if ! compgen -G "$path" >/dev/null; then
      echo "$page: $path does not exist"
      missing=1
    fi
  done < <(grep -ohP '`\K(app|bench|cli|cmake|core|desktop|docs|fuzz|packaging|samples|scripts|startup|testkit|tests)/[^` ]*(?=`)' "$page" | sort -u)
done
exit $missing
