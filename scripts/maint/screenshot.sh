#!/usr/bin/env bash
# Takes a picture of the real window as it opens, on a virtual X display with a
# small window manager for the frame and caption, and writes docs/window.png.
# Needs: bash scripts/install-deps.sh --dev (xvfb, openbox, x11-utils, imagemagick).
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
wm_pid=""
if command -v openbox >/dev/null; then
  openbox --sm-disable & wm_pid=$!
  sleep 1
fi
build/app/korvel & app_pid=$!
cleanup() {
  kill "$app_pid" 2>/dev/null || true
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

caption="コルヴェル変換"
id=""
for _ in $(seq 50); do
  id=$(xwininfo -root -tree | awk -v c="\"$caption\":" '$2 == c { print $1; exit }')
  [ -n "$id" ] && break
  sleep 0.1
done
if [ -z "$id" ]; then
  echo "screenshot: no window captioned $caption appeared" >&2
  exit 1
fi
sleep 1 # first paint

# The caption the window manager shows must be exactly ours, nothing appended.
shown=$(xprop -id "$id" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
if [ "$shown" != "$caption" ]; then
  echo "screenshot: window caption is '$shown', expected '$caption'" >&2
  exit 1
fi

eval "$(xwininfo -id "$id" | awk -F: '
  /Absolute upper-left X/ { printf "x=%d\n", $2 }
  /Absolute upper-left Y/ { printf "y=%d\n", $2 }
  /Width/ { printf "w=%d\n", $2 }
  /Height/ { printf "h=%d\n", $2 }')"
left=0 right=0 top=0 bottom=0
extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
if [ -n "$extents" ]; then
  IFS=', ' read -r left right top bottom <<<"$extents"
fi
echo "window $id: client ${w}x${h} at $x,$y, frame $left,$right,$top,$bottom"

import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
  +repage docs/window.png
echo "wrote docs/window.png"
