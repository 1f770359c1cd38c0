#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: on an Xvfb screen carrying two RandR monitors side by side, the Full Screen
# button's menu sends full screen to the monitor chosen, Escape brings the window back to
# its place, and the next start remembers the choice.
# Usage: monitors_e2e.sh PATH/TO/TolvaneDesktop. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

cMonitorW=1280
cMonitorH=800
cBar=49
cGreen=0,128,0
xvfb_start "$((2 * cMonitorW))x${cMonitorH}"
command -v xrandr >/dev/null || { echo "FAIL: xrandr is missing (scripts/install-deps.sh)" >&2; exit 1; }
xrandr --setmonitor LEFT "$cMonitorW/338x$cMonitorH/211+0+0" screen >/dev/null
xrandr --setmonitor RIGHT "$cMonitorW/338x$cMonitorH/211+$cMonitorW+0" none >/dev/null
shot="$fWorkDir/shot.png"
log="$fWorkDir/desktop.log"

fail() { e2e_fail monitors_e2e "$log" "$*" "$shot"; }
has_geometry() { [ "$(window_geometry "$wid")" = "$1" ]; }
shows_green() { screenshot "$shot" && [ "$(region_fraction "$shot" "$1" "$cGreen")" -ge 99 ]; }
find_window() { wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""; }
start_desktop() {
  "$program" >>"$log" 2>&1 &
  desktop=$!
  track_pid "$desktop"
  find_window
  wait_until 10 has_geometry "$(window_geometry "$wid" | awk '{print $1, $2}') 640 480" ||
    fail "client area is $(window_geometry "$wid"), not 640 x 480"
  xdotool windowmove "$wid" 100 120
  wait_until 10 has_geometry "100 120 640 480" || fail "window did not move: $(window_geometry "$wid")"
}
# Full screen on the right-hand monitor, then back to the place it had on the left.
expect_right_then_back() {
  find_window
  wait_until 10 has_geometry "$cMonitorW 0 $cMonitorW $cMonitorH" || fail "not full screen on RIGHT: $(window_geometry "$wid")"
  wait_until 10 shows_green "${cMonitorW}x${cMonitorH}+${cMonitorW}+0" || fail "the right monitor is not all green"
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool key Escape
  find_window
  wait_until 10 has_geometry "100 120 640 480" || fail "Escape restored $(window_geometry "$wid"), not 100 120 640 480"
  wait_until 10 shows_green "640x$((480 - cBar))+100+$((120 + cBar))" || fail "surface not green after Escape"
}

start_desktop
# The button's arrow opens the list of monitors; the second entry is RIGHT.
xdotool mousemove $((100 + 82)) $((120 + cBar / 2)) click 1
sleep 0.5
xdotool key Down Down Return
expect_right_then_back
grep -q "Screen=RIGHT" "$XDG_CONFIG_HOME/Tolvane/TolvaneDesktop.conf" || fail "the choice was not kept"

kill "$desktop"
wait "$desktop" 2>/dev/null || true
start_desktop
xdotool mousemove $((100 + 30)) $((120 + cBar / 2)) click 1 # the button itself
expect_right_then_back

! grep -q "error in" "$log" || fail "the program reported an error"
echo "PASS: full screen on the chosen monitor of two, remembered across starts"
