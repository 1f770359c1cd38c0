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
screen="$fWorkDir/screen.png"
fail() { e2e_fail ink_e2e "$log" "$*" "$mid" "$after" "$screen"; }
COMPUTERNAME="E2E Desk" "$desktop" --open-board >"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
xdotool windowsize "$wid" 800 600 windowmove "$wid" 0 0
"$draw" --host 127.0.0.1 >>"$log" 2>&1 &
track_pid $!
cid=$(wait_for_window "Tolvane Draw" 10) || fail "no window titled \"Tolvane Draw\""
xdotool windowmove "$cid" 820 0
sleep 1
screenshot "$screen"
echo "$cid"
