#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the "Connect…" panel of the real TolvaneDesktop on a screen 768 pixels high
# (Xvfb with openbox), at the scales people use on small laptop screens: it opens wholly on
# the screen, and Escape closes it.
# Usage: connect_e2e.sh PATH/TO/TolvaneDesktop. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

cScreenW=1600 # wide enough for the main window at scale 2 (1280 pixels)
cScreenH=768
xvfb_start "${cScreenW}x${cScreenH}"
shot="$fWorkDir/shot.png"
log="$fWorkDir/desktop.log"

# Succeeds when the panel's place and size hold still for a moment.
placed() { local before; before=$(window_geometry "$panel"); sleep 0.2; [ "$(window_geometry "$panel")" = "$before" ]; }
# Succeeds when no window of that title is shown any more.
gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

for scale in 1 1.5 2; do
  fail() { e2e_fail "connect_e2e-$scale" "$log" "at scale $scale: $*" "$shot"; }
  QT_SCALE_FACTOR=$scale "$program" >"$log" 2>&1 &
  pid=$!
  track_pid "$pid"
  wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
  read -r x y w h < <(window_geometry "$wid")
  # "Connect…" is the bar's last button, 49 logical pixels high.
  bar=$(awk -v s="$scale" 'BEGIN { print int(49 * s / 2) }')
  xdotool mousemove $((x + w - 10)) $((y + bar)) click 1
  panel=$(wait_for_window "Connect a device" 10) || { screenshot "$shot"; fail "the panel did not open"; }
  wait_until 5 placed || true # the window manager has placed it: the check below says where
  read -r px py pw ph < <(window_geometry "$panel")
  screenshot "$shot"
  [ "$px" -ge 0 ] && [ "$py" -ge 0 ] && [ $((px + pw)) -le "$cScreenW" ] && [ $((py + ph)) -le "$cScreenH" ] ||
    fail "the panel is at $px,$py and $pw x $ph: not all on the $cScreenW x $cScreenH screen"
  xdotool windowactivate --sync "$panel" key Escape
  wait_until 5 gone "Connect a device" || fail "Escape did not close the panel"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "ok: scale $scale: the panel opened at $pw x $ph on the screen and Escape closed it"
done
