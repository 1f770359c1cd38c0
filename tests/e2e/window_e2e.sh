#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the real TolvaneDesktop on Xvfb with openbox shows the bar over a green
# surface and, at the bar's right, where it can be reached; goes full screen from the button
# and comes back to the same place on Escape.
# Usage: window_e2e.sh PATH/TO/TolvaneDesktop. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

cScreenW=1280
cScreenH=800
cBar=49
cGreen=0,128,0
xvfb_start "${cScreenW}x${cScreenH}"
shot="$fWorkDir/shot.png"
log="$fWorkDir/desktop.log"

fail() { e2e_fail window_e2e "$log" "$*" "$shot"; }

# Succeeds when the window's client rectangle is exactly "X Y W H".
has_geometry() { [ "$(window_geometry "$wid")" = "$1" ]; }
# Succeeds when a fresh screenshot shows at least 99 % green in GEOMETRY.
shows_green() { screenshot "$shot" && [ "$(region_fraction "$shot" "$1" "$cGreen")" -ge 99 ]; }
# Finds the window again: changing its border may give it a new X window.
find_window() { wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""; }

"$program" >"$log" 2>&1 &
track_pid $!
find_window
wait_until 10 has_geometry "$(window_geometry "$wid" | awk '{print $1, $2}') 640 480" ||
  fail "client area is $(window_geometry "$wid"), not 640 x 480"

# A person moves the window, as the restore must bring back a place other than the start.
xdotool windowmove "$wid" 100 120
wait_until 10 has_geometry "100 120 640 480" || fail "window did not move: $(window_geometry "$wid")"
read -r x y w h < <(window_geometry "$wid")
wait_until 10 shows_green "640x$((480 - cBar))+$x+$((y + cBar))" || fail "the drawing surface is not green"
[ "$(region_fraction "$shot" "640x$cBar+$x+$y" "$cGreen")" -eq 0 ] || fail "the bar shows green"
[ "$(region_darkest "$shot" "89x$cBar+$x+$y")" -lt 128 ] || fail "no button label in the bar"
[ "$(region_darkest "$shot" "250x$cBar+$((x + 640 - 250))+$y")" -lt 128 ] ||
  fail "no text at the right of the bar (where the desktop can be reached)"

xdotool mousemove $((x + 44)) $((y + cBar / 2)) click 1
find_window
wait_until 10 has_geometry "0 0 $cScreenW $cScreenH" || fail "not full screen: $(window_geometry "$wid")"
wait_until 10 shows_green "${cScreenW}x${cScreenH}+0+0" || fail "full screen is not all green"

xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key Escape
find_window
wait_until 10 has_geometry "100 120 640 480" || fail "Escape restored $(window_geometry "$wid"), not 100 120 640 480"
wait_until 10 shows_green "640x$((480 - cBar))+100+$((120 + cBar))" || fail "surface not green after Escape"
[ "$(region_fraction "$shot" "640x$cBar+100+120" "$cGreen")" -eq 0 ] || fail "the bar did not come back"

! grep -q "error in" "$log" || fail "the program reported an error"
echo "PASS: window, full screen and Escape on a real X server"
