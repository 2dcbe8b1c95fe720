#!/usr/bin/env bash
# Takes a picture of the batch box (一括変換) after a batch, on a virtual X display
# with a small window manager, and writes docs/batch.png: `korvel FOLDER` lists a
# folder of sets made from the samples, the output folder and the rule 2次元へ
# come from a settings folder of the script's own, and a click on 変換実行 runs it.
# Needs: bash scripts/install-deps.sh --dev (xvfb, openbox, x11-utils, xdotool,
# imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ ! -x build/app/korvel ]; then
  cmake --preset default -DKORVEL_BUILD_APP=ON
  cmake --build --preset default --target korvel
fi
mkdir -p docs

if [ -z "${KORVEL_SCREENSHOT_INNER:-}" ]; then
  KORVEL_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1024x640x24" "$0" "$@"
fi

# From here on we are inside the virtual display.
work=$(mktemp -d /tmp/gis.XXXXXX)
wm_pid="" app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A delivery of prefecture layers, rivers (ArcZ) and lakes (PolygonZ), and one set
# whose geometry file was lost on the way.
src="$work/納品"
out="$work/2次元"
mkdir -p "$src" "$out"
for pref in 01_北海道 13_東京都 27_大阪府 40_福岡県; do
  for ext in shp shx dbf prj cpg; do
    cp "samples/rivers.$ext" "$src/${pref}_河川.$ext"
    cp "samples/lakes.$ext" "$src/${pref}_湖沼.$ext"
  done
done
cp samples/rivers.dbf "$src/47_沖縄県_河川.dbf"
cp samples/rivers.shx "$src/47_沖縄県_河川.shx"
printf 'broken' > "$src/47_沖縄県_河川.shp"

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Korvel"
cat > "$XDG_CONFIG_HOME/Korvel/korvel.conf" <<CONF
[Batch]
OutputFolder=$out
Rule=plain
CONF

if command -v openbox >/dev/null; then
  openbox --sm-disable & wm_pid=$!
  sleep 1
fi
build/app/korvel "$src" & app_pid=$!

caption="一括変換"
id=""
for _ in $(seq 50); do
  id=$(xwininfo -root -tree | awk -v c="\"$caption\":" '$2 == c && !found { print $1; found = 1 }')
  [ -n "$id" ] && break
  sleep 0.1
done
if [ -z "$id" ]; then
  echo "screenshot-batch: no window captioned $caption appeared" >&2
  exit 1
fi
sleep 1 # first paint

geometry() {
  eval "$(xwininfo -id "$id" | awk -F: '
    /Absolute upper-left X/ { printf "x=%d\n", $2 }
    /Absolute upper-left Y/ { printf "y=%d\n", $2 }
    /Width/ { printf "w=%d\n", $2 }
    /Height/ { printf "h=%d\n", $2 }')"
}
geometry
# 変換実行 is the third button from the right in the bottom row.
xdotool mousemove --sync "$((x + w - ${KORVEL_RUN_FROM_RIGHT:-215}))" "$((y + h - ${KORVEL_RUN_FROM_BOTTOM:-22}))" click 1
for _ in $(seq 100); do
  [ "$(find "$out" -name '*.shp' | wc -l)" -ge 8 ] && break
  sleep 0.1
done
sleep 1 # the last row's outcome and the sum
xdotool mousemove "$((x + w + 50))" "$((y + h + 50))" # no hover highlight in the picture

left=0 right=0 top=0 bottom=0
extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
if [ -n "$extents" ]; then
  IFS=', ' read -r left right top bottom <<<"$extents"
fi
echo "window $id: client ${w}x${h} at $x,$y, frame $left,$right,$top,$bottom"
import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
  +repage docs/batch.png
echo "wrote docs/batch.png"
