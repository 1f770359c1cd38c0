#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: tolvane-draw and the real TolvaneDesktop side by side on Xvfb. The pen goes
# down on tolvane-draw and moves with the button held; a screenshot of the desktop then shows
# the part drawn so far, and after the lift the desktop shows the finished stroke in its place.
# Set TOLVANE_SCREENSHOTS=DIR to keep the mid-stroke picture.
# Usage: ink_e2e.sh DESKTOP DRAW. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 draw=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"
xvfb_start 1700x1000
log="$fWorkDir/desktop.log"
before="$fWorkDir/before.png"
mid="$fWorkDir/mid.png"
after="$fWorkDir/after.png"
fail() { e2e_fail ink_e2e "$log" "$*" "$mid" "$after"; }
COMPUTERNAME="E2E Desk" "$desktop" --open-board >"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
xdotool windowsize "$wid" 800 600 windowmove "$wid" 0 0
"$draw" --host 127.0.0.1 >>"$log" 2>&1 &
track_pid $!
cid=$(wait_for_window "Tolvane Draw" 10) || fail "no window titled \"Tolvane Draw\""
xdotool windowmove "$cid" 820 0
read -r cx cy cw ch < <(window_geometry "$cid")
read -r x y w h < <(window_geometry "$wid")
sh=$((h - cBarHeight))
surface_shot "$wid" "$before"
# Connect with the keyboard once the client has found the desktop and learnt its name (it
# then holds no connection): focus starts on the list of desktops; Tab goes to Refresh, then
# to Connect.
sessions() { ss -Htn state established '( dport = :47801 )' | wc -l; }
idle() { [ "$(sessions)" -eq 0 ]; }
sleep 2.5
wait_until 10 idle || fail "tolvane-draw kept a connection while learning names"
sleep 0.5
xdotool windowactivate --sync "$cid" key Tab Tab space
held() { [ "$(sessions)" -ge 1 ] && sleep 0.5 && [ "$(sessions)" -ge 1 ]; }
wait_until 10 held || fail "tolvane-draw did not connect"
sleep 0.5 # the desktop's surface size reaches the client
# The pen goes down at a quarter of the client's width and moves to its middle, held.
row=$((cy + ch * 6 / 10))
xdotool mousemove "$((cx + cw / 4))" "$row" mousedown 1
for step in $(seq 1 20); do xdotool mousemove "$((cx + cw / 4 + step * cw / 80))" "$row"; sleep 0.02; done
half() { convert "$1" -crop "$((w / 2))x${sh}+$2+0" +repage "$3"; }
shows_part() {
  surface_shot "$wid" "$mid" && half "$mid" 0 "$fWorkDir/mid-left.png" && half "$before" 0 "$fWorkDir/before-left.png" &&
    [ "$(differing_pixels "$fWorkDir/mid-left.png" "$fWorkDir/before-left.png")" -gt 50 ]
}
wait_until 10 shows_part || fail "mid-stroke, the desktop does not show the part drawn so far"
half "$mid" "$((w / 2 + 20))" "$fWorkDir/mid-right.png"
half "$before" "$((w / 2 + 20))" "$fWorkDir/before-right.png"
[ "$(differing_pixels "$fWorkDir/mid-right.png" "$fWorkDir/before-right.png")" -eq 0 ] ||
  fail "mid-stroke, the desktop shows more than was drawn"
if [ -n "${TOLVANE_SCREENSHOTS:-}" ]; then mkdir -p "$TOLVANE_SCREENSHOTS" && cp "$mid" "$TOLVANE_SCREENSHOTS/ink-mid-stroke.png"; fi
for step in $(seq 21 40); do xdotool mousemove "$((cx + cw / 4 + step * cw / 80))" "$row"; sleep 0.02; done
xdotool mouseup 1
shows_all() {
  surface_shot "$wid" "$after" && half "$after" "$((w / 2 + 20))" "$fWorkDir/after-right.png" &&
    [ "$(differing_pixels "$fWorkDir/after-right.png" "$fWorkDir/before-right.png")" -gt 50 ]
}
wait_until 10 shows_all || fail "after the lift the desktop does not show the whole stroke"
echo "PASS: mid-stroke the desktop showed the part drawn so far on tolvane-draw, then the whole stroke"
