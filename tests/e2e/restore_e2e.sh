#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: a board survives a kill. tolvane-send plays a recording to the real desktop on
# Xvfb, the desktop is killed with SIGKILL, and started again with --restore it shows what
# tolvane-render makes of the same recording; its journal is owner-only.
# Usage: restore_e2e.sh DESKTOP SEND RENDER RECORDING. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 send=$2 render=$3 recording=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

xvfb_start 1280x800
log="$fWorkDir/desktop.log"
surface="$fWorkDir/surface.png"
reference="$fWorkDir/reference.png"
journal="$XDG_STATE_HOME/tolvane-desktop/board.journal"

fail() { e2e_fail restore_e2e "$log" "$*" "$surface" "$reference"; }

"$desktop" --open-board >"$log" 2>&1 &
first=$!
track_pid $first
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
"$send" --no-broadcast --quiet "$recording" || fail "tolvane-send of the recording failed"
read -r _ _ w h < <(window_geometry "$wid")
"$render" "$recording" --size "${w}x$((h - cBarHeight))" -o "$reference" || fail "tolvane-render failed"
shows_reference() { surface_shot "$wid" "$surface" && surface_matches "$surface" "$reference"; }
wait_until 10 shows_reference ||
  fail "the surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"

# Every acknowledged action is in the journal within a fifth of a second.
sleep 0.5
kill -KILL "$first"
wait "$first" 2>/dev/null || true
[ -s "$journal" ] || fail "the killed desktop left no journal at $journal"
[ "$(stat -c %a "$journal")" = 600 ] || fail "the journal is not owner-only ($(stat -c %a "$journal"))"
[ "$(stat -c %a "$(dirname "$journal")")" = 700 ] || fail "the journal's folder is not owner-only"

"$desktop" --open-board --restore >>"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window after the restart"
read -r _ _ w h < <(window_geometry "$wid")
"$render" "$recording" --size "${w}x$((h - cBarHeight))" -o "$reference" || fail "tolvane-render failed"
wait_until 10 shows_reference ||
  fail "the restored surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"
echo "PASS: the board drawn before a SIGKILL came back with --restore as tolvane-render draws it"
