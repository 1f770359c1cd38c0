#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the real TolvaneDesktop on Xvfb admits only devices that answered its code.
# tolvane-send --demo without a code is turned away with its documented status and the board
# stays green, while the banner shows the code; with --code the demo is drawn; a later run
# without a code is drawn too, as the device is remembered.
# Usage: admission_e2e.sh DESKTOP SEND. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 send=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

xvfb_start 1280x800
log="$fWorkDir/desktop.log"
surface="$fWorkDir/surface.png"
window="$fWorkDir/window.png"
cNotAdmitted=9

fail() { e2e_fail admission_e2e "$log" "$*" "$window"; }

COMPUTERNAME="Admit Desk" "$desktop" --pairing-code 246810 >"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""

# The surface below the banner's strip: green while nothing was drawn.
below_banner_green() {
  local w h
  surface_shot "$wid" "$surface"
  read -r w h < <(identify -format '%w %h\n' "$surface")
  [ "$(region_fraction "$surface" "${w}x$((h - 60))+0+60" 0,128,0)" -eq 100 ]
}
all_green() { surface_shot "$wid" "$surface" && [ "$(region_fraction "$surface" "$(identify -format '%wx%h+0+0' "$surface")" 0,128,0)" -eq 100 ]; }
drawn() { surface_shot "$wid" "$surface" && [ "$(region_fraction "$surface" "$(identify -format '%wx%h+0+0' "$surface")" 0,128,0)" -lt 100 ]; }
# The banner: a dark strip across the top of the surface.
banner_shown() { surface_shot "$wid" "$surface" && [ "$(region_darkest "$surface" "200x20+0+5")" -lt 60 ]; }

status=0
"$send" --no-broadcast --quiet --demo 2>"$fWorkDir/send.err" || status=$?
[ "$status" -eq "$cNotAdmitted" ] || fail "without a code tolvane-send ended with $status, not $cNotAdmitted: $(cat "$fWorkDir/send.err")"
grep -q "Admit Desk asks for the code shown on its screen: run again with --code" "$fWorkDir/send.err" ||
  fail "tolvane-send said: $(cat "$fWorkDir/send.err")"
wait_until 10 banner_shown || { screenshot "$window"; fail "no banner over the surface while the code is pending"; }
screenshot "$window"
cp "$window" "$PWD/admission_e2e-banner.png"
below_banner_green || fail "the board changed although the device was not admitted"

"$send" --no-broadcast --quiet --demo --code 246810 || fail "tolvane-send --code failed"
wait_until 10 drawn || { screenshot "$window"; fail "the demo was not drawn after the code"; }
banner_gone() { surface_shot "$wid" "$surface" && [ "$(pixel "$surface" 4 12)" = "$(pixel "$surface" 4 120)" ]; }
wait_until 5 banner_gone || { screenshot "$window"; fail "the banner stayed after the code was answered"; }

"$send" --no-broadcast --unpair || fail "tolvane-send --unpair of an admitted device failed"
wait_until 10 all_green || { screenshot "$window"; fail "the surface is not green after unpairing"; }
"$send" --no-broadcast --quiet --demo || fail "a remembered device was not admitted without a code"
wait_until 10 drawn || { screenshot "$window"; fail "the demo was not drawn for the remembered device"; }
[ "$(stat -c %a "$XDG_CONFIG_HOME/tolvane/admission.json")" = 600 ] || fail "the client's secrets file is not owner-only"
[ "$(stat -c %a "$XDG_CONFIG_HOME/tolvane-desktop/admission.json")" = 600 ] || fail "the desktop's secrets file is not owner-only"
echo "PASS: refused without the code, drawn with it, and drawn again once remembered"
