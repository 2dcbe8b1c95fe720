#!/usr/bin/env bash
# Takes a picture of the preview window (プレビュー) with a polygon set before and
# after it became lines, on a virtual X display with a small window manager, and
# writes docs/preview.png: parcels and a pond with an island
# (scripts/maint/sample-parcels.py) converted to SHPT_ARC by korvel-convert, then
# `korvel --preview` of both.
# Needs: bash scripts/install-deps.sh --dev (xvfb, openbox, x11-utils, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/maint/x11-window.sh
source scripts/maint/x11-window.sh

prepare_window_picture "$@"

# From here on we are inside the virtual display.
begin_picture_session

python3 scripts/maint/sample-parcels.py "$work/区画"
build/cli/korvel-convert --quiet --type SHPT_ARC "$work/区画.shp" "$work/区画_ライン"

if command -v openbox >/dev/null; then
  openbox --sm-disable & wm_pid=$!
  sleep 1
fi
build/app/korvel --preview "$work/区画.shp" "$work/区画_ライン.shp" & app_pid=$!

caption="プレビュー - 区画 → 区画_ライン"
find_window "$caption" 50
sleep 2 # both sets read and drawn

capture_window docs/preview.png
