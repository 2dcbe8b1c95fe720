#!/usr/bin/env bash
# Takes a picture of the real korvel.exe under Wine, after it has converted the
# lakes sample, on a virtual X display with the same small window manager as the
# Linux picture (scripts/maint/screenshot.sh), and writes docs/window-windows.png.
# Run after scripts/build-windows.sh (korvel.exe and its Wine prefix with a Japanese
# font). Needs xvfb, openbox, x11-utils, xdotool, imagemagick (installed here).
set -euo pipefail
cd "$(dirname "$0")/../.."

exe=build-windows/app/korvel.exe
if [ ! -f "$exe" ]; then
  echo "windows/screenshot.sh: $exe missing; run scripts/build-windows.sh first" >&2
  exit 1
fi

if [ -z "${KORVEL_SCREENSHOT_INNER:-}" ]; then
  bash scripts/install-deps.sh --windows-picture
  KORVEL_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1024x640x24" "$0" "$@"
fi

# From here on we are inside the virtual display, in the build's Wine prefix, in a
# Japanese locale as the program's users have it.
export WINEPREFIX="$PWD/build-windows/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# (Wine needs the Linux locale to exist; it is generated as the window tests do.)
export LOCPATH="$PWD/build-windows/tests/app/locales"
if [ ! -e "$LOCPATH/ja_JP.UTF-8" ]; then
  mkdir -p "$LOCPATH"
  localedef -c -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" || true
fi
export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
bash scripts/windows/wine-font.sh
# A folder of fixed name, so that the picture does not change from run to run.
work=/tmp/korvel-windows-picture
rm -rf "$work"
mkdir "$work"
cp samples/lakes.* "$work/"

openbox --sm-disable & wm_pid=$!
sleep 1
wine "$exe" "Z:$work/lakes.shp" & app_pid=$!
cleanup() {
  kill "$app_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$wm_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

caption="コルヴェル変換"
id=""
for _ in $(seq 300); do
  id=$(xwininfo -root -tree | awk -v c="\"$caption\":" '$2 == c { print $1; exit }')
  [ -n "$id" ] && break
  sleep 0.1
done
if [ -z "$id" ]; then
  echo "windows/screenshot.sh: no window captioned $caption appeared" >&2
  exit 1
fi
sleep 2 # first paint

eval "$(xwininfo -id "$id" | awk -F: '
  /Absolute upper-left X/ { printf "x=%d\n", $2 }
  /Absolute upper-left Y/ { printf "y=%d\n", $2 }
  /Width/ { printf "w=%d\n", $2 }
  /Height/ { printf "h=%d\n", $2 }')"

# The target name typed into the output box (Edit2 at 8,88) as a Windows user writes
# it, then 変換実行 (Button4 at 344,24), as a user would.
xdotool mousemove $((x + 100)) $((y + 98)) click 1
sleep 0.5
xdotool type --delay 20 "Z:${work//\//\\}\\lakes2d"
sleep 0.5
xdotool mousemove $((x + 380)) $((y + 36)) click 1
for _ in $(seq 100); do
  [ -f "$work/lakes2d.shp" ] && break
  sleep 0.1
done
if [ ! -f "$work/lakes2d.shp" ]; then
  echo "windows/screenshot.sh: the conversion wrote no $work/lakes2d.shp" >&2
  exit 1
fi
xdotool mousemove 0 0
sleep 1.5

left=0 right=0 top=0 bottom=0
extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
if [ -z "$extents" ]; then
  frame=$(xwininfo -id "$id" -children | awk '/Parent window id/ { print $4; exit }')
  extents=$(xprop -id "$frame" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
fi
if [ -n "$extents" ]; then
  IFS=', ' read -r left right top bottom <<<"$extents"
fi
echo "window $id: client ${w}x${h} at $x,$y, frame $left,$right,$top,$bottom"
mkdir -p docs
import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
  +repage docs/window-windows.png
echo "wrote docs/window-windows.png"
