# SPDX-License-Identifier: GPL-3.0-or-later
# Shell helpers for end-to-end tests on a real X server: source this file, then
#   xvfb_start [WxH]         start Xvfb and openbox, export DISPLAY (exit 77 if Xvfb is missing)
#   wait_until SECONDS CMD…  retry CMD every 0.1 s until it succeeds or SECONDS pass
#   wait_for_window NAME S   print the id of the first window titled NAME, within S seconds
#   window_geometry WID      print "X Y WIDTH HEIGHT" of the window's client area on the root
#   screenshot FILE          save the whole screen as PNG
#   pixel FILE X Y           print the pixel as "R,G,B" (0-255)
#   region_fraction FILE GEOMETRY R,G,B   print the percentage of pixels of that colour
#   region_darkest FILE GEOMETRY          print the darkest grey level there (0-255)
#   track_pid PID            stop that process too on exit (before the X server)
# Everything started here is stopped on exit, by process id.

cSkipCode=77
fXvfbPid=""
fWmPid=""
fWorkDir=""
fTrackedPids=""

track_pid() { fTrackedPids="$fTrackedPids $1"; }

xvfb_cleanup() {
  local pid
  for pid in $fTrackedPids $fWmPid $fXvfbPid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $fTrackedPids $fWmPid $fXvfbPid; do
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$fWorkDir" ] && rm -rf "$fWorkDir"
  return 0
}

wait_until() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Ends a test as failed: says why, keeps each PICTURE that exists beside the test as
# TEST-NAME.png for a look afterwards, and shows the end of the program's LOG.
# Usage: e2e_fail TEST LOG MESSAGE [PICTURE...]
e2e_fail() {
  local test=$1 log=$2 message=$3 picture kept
  shift 3
  echo "FAIL: $message" >&2
  for picture in "$@"; do
    [ -f "$picture" ] || continue
    kept="$PWD/$test-$(basename "$picture")"
    cp "$picture" "$kept" && echo "picture: $kept" >&2
  done
  if [ -f "$log" ]; then
    echo "--- program output (last lines):" >&2
    tail -n 60 "$log" >&2
  fi
  exit 1
}

xvfb_start() {
  local size=${1:-1280x800}
  if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed (scripts/install-deps.sh installs it)" >&2
    exit "$cSkipCode"
  fi
  local tool
  for tool in openbox xdotool xwininfo xprop import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  fWorkDir=$(mktemp -d)
  trap xvfb_cleanup EXIT
  # Admission secrets, settings and the board's journal stay in this run, never the user's.
  export XDG_CONFIG_HOME="$fWorkDir/config"
  export XDG_STATE_HOME="$fWorkDir/state"
  # Xvfb picks a free display and writes its number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fWorkDir/display" 2>"$fWorkDir/xvfb.log" &
  fXvfbPid=$!
  if ! wait_until 15 test -s "$fWorkDir/display"; then
    echo "FAIL: Xvfb did not start:" >&2; cat "$fWorkDir/xvfb.log" >&2; exit 1
  fi
  export DISPLAY=":$(head -n1 "$fWorkDir/display")"
  # Openbox runs its startup command once it manages windows; a window mapped before then
  # may never be managed, so it would never be shown or painted.
  openbox --sm-disable --startup "touch $fWorkDir/wm-ready" >"$fWorkDir/openbox.log" 2>&1 &
  fWmPid=$!
  if ! wait_until 15 test -e "$fWorkDir/wm-ready" || ! wait_until 5 xprop -root _NET_SUPPORTING_WM_CHECK; then
    echo "FAIL: openbox did not take the screen:" >&2; cat "$fWorkDir/openbox.log" >&2; exit 1
  fi
}

wait_for_window() {
  local name=$1 seconds=$2
  local deadline=$((SECONDS + seconds)) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ {x=$NF} /Absolute upper-left Y:/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF}
    END {print x, y, w, h}'
}

screenshot() { import -window root "$1"; }

pixel() {
  convert "$1" -format "%[fx:int(255*u.p{$2,$3}.r)],%[fx:int(255*u.p{$2,$3}.g)],%[fx:int(255*u.p{$2,$3}.b)]\n" info:
}

region_fraction() {
  local file=$1 geometry=$2 rgb=$3
  convert "$file" -crop "$geometry" +repage -fill black -fuzz 2% +opaque "rgb($rgb)" \
    -fill white -opaque "rgb($rgb)" -colorspace gray -format "%[fx:int(100*mean+0.5)]\n" info:
}

region_darkest() {
  convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:int(255*minima+0.5)]\n" info:
}

# Drawing-surface checks shared by the tests that send to a desktop:
#   surface_shot WID FILE                 save the window's drawing surface (below the bar)
#   surface_matches FILE REFERENCE        succeeds when the two pictures agree (see below)
#   differing_pixels FILE REFERENCE       print how many pixels differ beyond the tolerance
cBarHeight=49
# Antialiased edges may be rounded differently on the way to the screen, so a pixel counts
# as different only when a channel is off by more than 10 %, and the pictures agree when at
# most 0.5 % of the pixels differ.
cPixelFuzz=10%
cDifferingShare=200 # one pixel in this many

surface_shot() {
  local wid=$1 file=$2 x y w h
  read -r x y w h < <(window_geometry "$wid")
  import -window root -crop "${w}x$((h - cBarHeight))+$x+$((y + cBarHeight))" +repage "$file"
}

differing_pixels() {
  compare -metric AE -fuzz "$cPixelFuzz" "$1" "$2" null: 2>&1 || true
}

# ImageMagick writes large counts in exponent form (2.0736e+06): awk reads both forms.
surface_matches() {
  local size count
  size=$(identify -format '%wx%h' "$2")
  [ "$(identify -format '%wx%h' "$1")" = "$size" ] || return 1
  count=$(differing_pixels "$1" "$2")
  awk -v count="$count" -v size="$size" -v share="$cDifferingShare" \
    'BEGIN { split(size, wh, "x"); exit !(count + 0 <= int(wh[1] * wh[2] / share)) }'
}
