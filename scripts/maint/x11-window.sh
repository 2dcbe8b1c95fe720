# Shared by the picture scripts (source it): what they do on a virtual X display.

# Builds the window when there is none yet, then runs the calling script again
# inside a virtual display, unless it already is there. Pass the script's "$@".
prepare_window_picture() {
  if [ ! -x build/app/korvel ]; then
    cmake --preset default -DKORVEL_BUILD_APP=ON
    cmake --build --preset default --target korvel-launcher # and the window it starts
  fi
  mkdir -p docs
  if [ -z "${KORVEL_SCREENSHOT_INNER:-}" ]; then
    KORVEL_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1024x640x24" "$0" "$@"
  fi
}

# find_window CAPTION TRIES: sets `id` to the X window of that exact caption,
# asking every 0.1 s up to TRIES times; exits the script when none appears.
find_window() {
  local caption=$1 tries=$2
  id=""
  for _ in $(seq "$tries"); do
    # The whole quoted name, spaces and all: xwininfo prints ID "NAME": (...).
    id=$(xwininfo -root -tree | awk -v c=" \"$caption\": " 'index($0, c) && !found { print $1; found = 1 }')
    [ -n "$id" ] && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): no window captioned $caption appeared" >&2
  exit 1
}

# Sets x, y, w and h to the client area of window `id`.
window_geometry() {
  eval "$(xwininfo -id "$id" | awk -F: '
    /Absolute upper-left X/ { printf "x=%d\n", $2 }
    /Absolute upper-left Y/ { printf "y=%d\n", $2 }
    /Width/ { printf "w=%d\n", $2 }
    /Height/ { printf "h=%d\n", $2 }')"
}

# capture_window FILE: writes window `id` with the frame the window manager drew.
capture_window() {
  window_geometry
  local left=0 right=0 top=0 bottom=0 extents
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
  if [ -n "$extents" ]; then
    IFS=', ' read -r left right top bottom <<<"$extents"
  fi
  echo "window $id: client ${w}x${h} at $x,$y, frame $left,$right,$top,$bottom"
  import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage "$1"
  echo "wrote $1"
}

# Inside the display: a scratch folder in `work`, and the window manager and the
# program the script starts (their process ids in `wm_pid` and `app_pid`) ended,
# and the folder removed, when the script ends.
begin_picture_session() {
  work=$(mktemp -d /tmp/gis.XXXXXX)
  wm_pid="" app_pid=""
  trap end_picture_session EXIT
}

end_picture_session() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
