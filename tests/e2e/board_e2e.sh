#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the real TolvaneDesktop on Xvfb, an open board; its "Connect…" panel's Watch
# code is read off the screen with zbarimg; in Debian's Chromium two drawing pages and a
# watching page see one board (tests/web/board-e2e.js); then tolvane-send plays a recording,
# and the watching page's picture is what tolvane-render makes of it at the page's size.
# Usage: board_e2e.sh DESKTOP SEND RENDER RECORDING. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 send=$2 render=$3 recording=$4
here=$(cd "$(dirname "$0")" && pwd)
tests=$(dirname "$here")
source "$here/xvfb-lib.sh"

for tool in node zbarimg /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -d "$tests/node_modules/playwright-core" ] ||
  (cd "$tests" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error) || { echo "FAIL: npm ci in tests/" >&2; exit 1; }
[ -n "${TOLVANE_OWN_LOOPBACK:-}" ] || exec "$tests/support/own-loopback.sh" "$0" "$@"

xvfb_start 1700x1000
log="$fWorkDir/desktop.log"
screen="$fWorkDir/screen.png"
fail() { e2e_fail board_e2e "$log" "$*" "$screen" "$fWorkDir/watcher-surface.png" "$fWorkDir/reference.png"; }

COMPUTERNAME="E2E Desk" "$desktop" --open-board --web-address 127.0.0.1 >"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
read -r x y w h < <(window_geometry "$wid")
xdotool mousemove "$((x + w - 44))" "$((y + 24))" click 1
panel=$(wait_for_window "Connect a device" 10) || fail "the Connect panel did not open"
read -r px py _ _ < <(window_geometry "$panel")
# "Watch" is the second choice on the panel's first row.
xdotool mousemove "$((px + 80))" "$((py + 18))" click 1
read_link() { screenshot "$screen" && link=$(zbarimg --quiet --raw "$screen") && [[ $link == http://127.0.0.1:47802/#* ]] && [[ $link != "${first:-}" ]]; }
link=""
wait_until 10 read_link || fail "no QR code with a loopback watch link on the screen (read: \"$link\")"

node "$tests/web/board-e2e.js" "http://127.0.0.1:47802/" "$link" "$fWorkDir" &
page=$!
track_pid "$page"
wait_until 60 test -e "$fWorkDir/board-ready" || { wait "$page"; fail "the pages did not get as far as the recording"; }
"$send" --no-broadcast --quiet "$recording" || fail "tolvane-send of the recording failed"
touch "$fWorkDir/sent"
wait "$page" || fail "the pages in Chromium failed"

# The watching page's picture is the desktop's (tolvane-render's at the desktop's surface
# size), scaled to the page's size, within antialiasing.
"$render" "$recording" --size "$(cat "$fWorkDir/desktop-size")" -o "$fWorkDir/desktop.png" || fail "tolvane-render failed"
convert "$fWorkDir/desktop.png" -resize "$(cat "$fWorkDir/watcher-size")!" "$fWorkDir/reference.png"
# Two rasterizers at two sizes shade a line's edges apart: a pixel's blur takes that out,
# and a stroke missing or out of place still differs in thousands of pixels.
convert "$fWorkDir/watcher-surface.png" -blur 0x1 "$fWorkDir/page-soft.png"
convert "$fWorkDir/reference.png" -blur 0x1 "$fWorkDir/reference-soft.png"
cPixelFuzz=20%
surface_matches "$fWorkDir/page-soft.png" "$fWorkDir/reference-soft.png" ||
  fail "the watching page differs from tolvane-render in $(differing_pixels "$fWorkDir/page-soft.png" "$fWorkDir/reference-soft.png") pixels"
if [ -n "${TOLVANE_SCREENSHOTS:-}" ]; then
  mkdir -p "$TOLVANE_SCREENSHOTS" && cp "$fWorkDir/watcher.png" "$TOLVANE_SCREENSHOTS/web-watching.png"
fi
echo "PASS: two pages and a watching page saw one board; the watching page shows what tolvane-send sent as tolvane-render draws it"
