#!/usr/bin/env bash
# Converts every shape file under FOLDER (default: samples/) to every type of its
# target list, once with the Linux build (build/cli/korvel-convert) and once with the
# Windows build under Wine (build-windows/cli/korvel-convert.exe, its Wine prefix),
# and compares what the two wrote byte for byte. Run after scripts/test.sh and
# scripts/build-windows.sh. Prints one line per set and a summary; exits 1 on any
# difference.
set -euo pipefail
cd "$(dirname "$0")/../.."
folder="${1:-samples}"
linux=build/cli/korvel-convert
windows=build-windows/cli/korvel-convert.exe
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineserver -p 2>/dev/null || true # (one may be running already)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null
work="$(mktemp -d)"

same=0
differ=0
failed=0
while IFS= read -r -d '' shp; do
  for type in $("$linux" --list "$shp" 2>/dev/null | tail -n +2); do
    name="$(echo "$shp" | tr '/' '_')-$type"
    mkdir -p "$work/linux" "$work/windows"
    "$linux" --quiet --type "$type" "$shp" "$work/linux/$name" >/dev/null 2>&1 && l=0 || l=$?
    wine "$windows" --quiet --type "$type" "$shp" "$work/windows/$name" >/dev/null 2>&1 </dev/null && w=0 || w=$?
    if [ "$l" != "$w" ]; then
      echo "EXIT $shp $type: linux $l, windows $w"; failed=$((failed + 1))
    elif [ "$l" = 0 ] || [ -e "$work/linux/$name.shp" ]; then
      # (Otherwise the same refusal on both sides, nothing written.)
      if diff -r "$work/linux" "$work/windows" >/dev/null; then
        same=$((same + 1))
      else
        echo "DIFFER $shp $type"; diff -r "$work/linux" "$work/windows" | head -3 || true
        differ=$((differ + 1))
      fi
    fi
    rm -rf "$work/linux" "$work/windows"
  done
done < <(find "$folder" -iname '*.shp' -print0 | sort -z)
echo "conversions with the same bytes: $same; differing: $differ; different exit status: $failed"
[ "$differ" = 0 ] && [ "$failed" = 0 ]
