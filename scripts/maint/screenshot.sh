#!/usr/bin/env bash
# Takes a picture of the real window as it opens, on a virtual X display with a
# small window manager for the frame and caption, and writes docs/window.png.
# Needs: bash scripts/install-deps.sh --dev (xvfb, openbox, x11-utils, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/maint/x11-window.sh
source scripts/maint/x11-window.sh

prepare_window_picture "$@"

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
find_window "$caption" 50
sleep 1 # first paint

# The caption the window manager shows must be exactly ours, nothing appended.
shown=$(xprop -id "$id" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
if [ "$shown" != "$caption" ]; then
  echo "screenshot: window caption is '$shown', expected '$caption'" >&2
  exit 1
fi

capture_window docs/window.png
