#!/usr/bin/env bash
# Checks that what users read says one word for one thing: シェープファイル (not
# シェイプファイル), フォルダ (not フォルダー, as Qt's own Japanese dialogs say), タイプ
# for a shape type (not 型, as the window's type lists say), ライン for a line (not
# アーク). Looks at every file in git but the glossary that names the forms to avoid;
# prints each line that uses one and exits 1 where one does.
# Outside a git work tree (an unpacked source archive) there is nothing to look at:
# exit 77, which the test suite reports as skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-words: not a git work tree; skipped" >&2
  exit 77
fi
if git ls-files -z ':!CONTRIBUTING.md' ':!scripts/maint/check-words.sh' |
  xargs -0 grep -nP --binary-files=without-match 'シェイプ|フォルダー|型|アーク'; then
  echo "check-words: use シェープ, フォルダ, タイプ and ライン (CONTRIBUTING.md, glossary)" >&2
  exit 1
fi
