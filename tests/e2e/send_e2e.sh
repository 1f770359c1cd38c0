#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: tolvane-send finds the real TolvaneDesktop on Xvfb, plays a recording to it,
# and the drawing surface then shows what tolvane-render makes of the same recording at the
# same size; after --unpair the surface is green again.
# Usage: send_e2e.sh DESKTOP SEND RENDER RECORDING. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 send=$2 render=$3 recording=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

xvfb_start 1280x800
log="$fWorkDir/desktop.log"
surface="$fWorkDir/surface.png"
reference="$fWorkDir/reference.png"

fail() { e2e_fail send_e2e "$log" "$*" "$surface" "$reference"; }

COMPUTERNAME="E2E Desk" "$desktop" --open-board >"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""

# Discovery on loopback only: the test sends nothing beyond this machine.
listed=$("$send" --list --no-broadcast --timeout 2) || fail "tolvane-send --list failed"
[ "$listed" = "E2E Desk	127.0.0.1:47801" ] || fail "listed \"$listed\""

"$send" --no-broadcast --quiet "$recording" || fail "tolvane-send of the recording failed"
read -r _ _ w h < <(window_geometry "$wid")
"$render" "$recording" --size "${w}x$((h - cBarHeight))" -o "$reference" || fail "tolvane-render failed"
shows_reference() { surface_shot "$wid" "$surface" && surface_matches "$surface" "$reference"; }
wait_until 10 shows_reference ||
  fail "the surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"

"$send" --no-broadcast --unpair || fail "tolvane-send --unpair failed"
shows_green() { surface_shot "$wid" "$surface" && [ "$(region_fraction "$surface" "$(identify -format '%wx%h+0+0' "$surface")" 0,128,0)" -eq 100 ]; }
wait_until 10 shows_green || fail "the surface is not green after unpairing"
echo "PASS: the desktop showed the recording as tolvane-render does, and cleared on unpair"
