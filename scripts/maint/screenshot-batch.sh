#!/usr/bin/env bash
# Takes a picture of the batch box (一括変換) after a batch, on a virtual X display
# with a small window manager, and writes docs/batch.png: `korvel FOLDER` lists a
# folder of sets made from the samples, the output folder and the rule 2次元へ
# come from a settings folder of the script's own, and a click on 変換実行 runs it.
# Needs: bash scripts/install-deps.sh --dev (xvfb, openbox, x11-utils, xdotool,
# imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/maint/x11-window.sh
source scripts/maint/x11-window.sh

prepare_window_picture "$@"

# From here on we are inside the virtual display.
begin_picture_session

# A delivery of twenty sets: prefecture layers, rivers (ArcZ) and lakes (PolygonZ),
# one of them a set whose geometry file was lost on the way.
src="$work/納品"
out="$work/2次元"
mkdir -p "$src" "$out"
for pref in 01_北海道 04_宮城県 13_東京都 14_神奈川県 23_愛知県 26_京都府 27_大阪府 34_広島県 40_福岡県; do
  for ext in shp shx dbf prj cpg; do
    cp "samples/rivers.$ext" "$src/${pref}_河川.$ext"
    cp "samples/lakes.$ext" "$src/${pref}_湖沼.$ext"
  done
done
for ext in shp shx dbf prj cpg; do
  cp "samples/lakes.$ext" "$src/47_沖縄県_湖沼.$ext"
done
cp samples/rivers.dbf "$src/47_沖縄県_河川.dbf"
cp samples/rivers.shx "$src/47_沖縄県_河川.shx"
printf 'broken' > "$src/47_沖縄県_河川.shp"

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Korvel"
cat > "$XDG_CONFIG_HOME/Korvel/korvel.conf" <<CONF
[Batch]
OutputFolder=$out
Rule=2d
Suffix=_2D
CONF

if command -v openbox >/dev/null; then
  openbox --sm-disable & wm_pid=$!
  sleep 1
fi
build/app/korvel "$src" & app_pid=$!

caption="一括変換"
find_window "$caption" 50
sleep 1 # first paint

window_geometry
# 変換実行 is the third button from the right in the bottom row.
xdotool mousemove --sync "$((x + w - ${KORVEL_RUN_FROM_RIGHT:-215}))" "$((y + h - ${KORVEL_RUN_FROM_BOTTOM:-22}))" click 1
for _ in $(seq 100); do
  [ "$(find "$out" -name '*.shp' | wc -l)" -ge 18 ] && break
  sleep 0.1
done
sleep 1 # the last row's outcome and the sum
xdotool mousemove "$((x + w + 50))" "$((y + h + 50))" # no hover highlight in the picture

capture_window docs/batch.png
