#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the real TolvaneDesktop on Xvfb opens its "Connect…" panel; the QR code is
# read off a screenshot with zbarimg and opened in Debian's Chromium as a phone (touch,
# colour, width, undo, reload, a stranger's page; see tests/web/web-e2e.js); mid-stroke, the
# surface shows the part drawn so far and nothing of the rest; at the end it shows what
# tolvane-render makes of the actions the page sent, a tap as a dot, and a pen's stroke of
# rising pressure thin at its start and thick at its end. The link names
# loopback only (--web-address). Set TOLVANE_SCREENSHOTS=DIR to keep the pictures.
# Usage: web_e2e.sh DESKTOP RENDER. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 render=$2
here=$(cd "$(dirname "$0")" && pwd)
tests=$(dirname "$here")
source "$here/xvfb-lib.sh"

for tool in node npm zbarimg /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
# playwright-core as pinned in tests/package-lock.json; it downloads no browser.
if ! cmp -s "$tests/package-lock.json" "$tests/node_modules/.package-lock.json" 2>/dev/null &&
   ! diff -q <(grep -v '"name"' "$tests/package-lock.json" | sed -n '/node_modules/,$p') \
             <(sed -n '/node_modules/,$p' "$tests/node_modules/.package-lock.json" 2>/dev/null) >/dev/null 2>&1; then
  (cd "$tests" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error) || { echo "FAIL: npm ci in tests/" >&2; exit 1; }
fi
# The registry is reached first; the rest runs in a network namespace of its own where one can
# be made, as the other end-to-end tests do (tests/support/own-loopback.sh).
[ -n "${TOLVANE_OWN_LOOPBACK:-}" ] || exec "$tests/support/own-loopback.sh" "$0" "$@"

xvfb_start 1700x1000
log="$fWorkDir/desktop.log"
screen="$fWorkDir/screen.png"
surface="$fWorkDir/surface.png"
reference="$fWorkDir/reference.png"
fail() { e2e_fail web_e2e "$log" "$*" "$screen" "$surface" "$reference" "$fWorkDir/page.png"; }

COMPUTERNAME="E2E Desk" "$desktop" --web-address 127.0.0.1 >"$log" 2>&1 &
desk=$!
track_pid "$desk"
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
read -r x y w h < <(window_geometry "$wid")
# "Connect…" is the bar's last button, 89 pixels wide.
xdotool mousemove "$((x + w - 44))" "$((y + 24))" click 1
panel=$(wait_for_window "Connect a device" 10) || fail "the Connect panel did not open"
# Beside the window, so the surface's picture is the drawing's alone.
aside=$((x + w + 20))
panel_aside() { xdotool windowmove "$panel" "$aside" 0 && read -r px _ < <(window_geometry "$panel") && [ "$px" -ge "$aside" ]; }
wait_until 5 panel_aside || fail "the Connect panel could not be moved beside the window"
read_link() { screenshot "$screen" && link=$(zbarimg --quiet --raw "$screen") && [[ $link == http://127.0.0.1:47802/#* ]]; }
link=""
wait_until 10 read_link || fail "no QR code with a loopback link on the screen (read: \"$link\")"

node "$tests/web/web-e2e.js" "$link" "$fWorkDir" &
page=$!
track_pid "$page"

# The page holds its finger down along the row at 85 % of the height, from 10 % of the
# width to the middle; no other stroke crosses that row. A box of 9 × 9 pixels on the
# drawn part must show ink, one on the part still to come only the board's green.
sh=$((h - cBarHeight))
convert -size 9x9 xc:'#008000' "$fWorkDir/green.png"
box() { convert "$1" -crop "9x9+$(($2 - 4))+$(($3 - 4))" +repage "$4"; }
ink_row=$((sh * 85 / 100))
shows_ink_part() {
  surface_shot "$wid" "$surface" &&
    box "$surface" $((w * 30 / 100)) "$ink_row" "$fWorkDir/drawn.png" &&
    box "$surface" $((w * 80 / 100)) "$ink_row" "$fWorkDir/to-come.png" &&
    [ "$(differing_pixels "$fWorkDir/drawn.png" "$fWorkDir/green.png")" -gt 0 ] &&
    [ "$(differing_pixels "$fWorkDir/to-come.png" "$fWorkDir/green.png")" -eq 0 ]
}
wait_until 40 test -e "$fWorkDir/ink-held" || fail "the page never held a stroke"
wait_until 10 shows_ink_part || fail "mid-stroke, the surface does not show the page's ink drawn so far alone"
if [ -n "${TOLVANE_SCREENSHOTS:-}" ]; then mkdir -p "$TOLVANE_SCREENSHOTS" && cp "$surface" "$TOLVANE_SCREENSHOTS/web-ink-mid-stroke.png"; fi
touch "$fWorkDir/ink-seen"
if [ -n "${TOLVANE_SCREENSHOTS:-}" ]; then
  mkdir -p "$TOLVANE_SCREENSHOTS"
  if wait_until 30 test -e "$fWorkDir/joined"; then
    sleep 0.5 # the panel's list follows the join
    screenshot "$screen"
    read -r px py pw ph < <(window_geometry "$panel")
    convert "$screen" -crop "${pw}x${ph}+$px+$py" +repage "$TOLVANE_SCREENSHOTS/connect-panel.png"
    convert "$screen" -crop "${w}x${h}+$x+$y" +repage "$TOLVANE_SCREENSHOTS/desktop-web.png"
  fi
  touch "$fWorkDir/photographed"
fi
wait "$page" || fail "the page in Chromium failed"

"$render" "$fWorkDir/page.rec" --size "${w}x$((h - cBarHeight))" -o "$reference" || fail "tolvane-render failed"
shows_reference() { surface_shot "$wid" "$surface" && surface_matches "$surface" "$reference"; }
wait_until 10 shows_reference ||
  fail "the surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"

# The tap at (95 %, 30 %) of the surface is a dot there.
box "$surface" $((w * 95 / 100)) $((sh * 30 / 100)) "$fWorkDir/dot.png"
[ "$(differing_pixels "$fWorkDir/dot.png" "$fWorkDir/green.png")" -gt 0 ] || fail "the page's tap shows no dot"
# The pen went along the row at 95 % of the height with rising pressure: the ink's height
# across that row at a fifth of the width and at four fifths.
ink_height() { convert "$surface" -crop "1x41+$1+$((sh * 95 / 100 - 20))" +repage txt:- | tail -n +2 | grep -vc '#008000' || true; }
thin=$(ink_height $((w * 20 / 100))) thick=$(ink_height $((w * 80 / 100)))
[ "$thin" -gt 0 ] && [ "$thick" -ge $((2 * thin)) ] ||
  fail "the pen's stroke of rising pressure is $thin pixels high near its start and $thick near its end"

if [ -n "${TOLVANE_SCREENSHOTS:-}" ]; then cp "$fWorkDir/page.png" "$TOLVANE_SCREENSHOTS/web-page.png"; fi

# Over HTTPS with the user's own certificate (made here): files that cannot be read or do not
# belong together stop the program with words and start nothing; the right ones serve the
# page, and it draws.
kill "$desk" && wait "$desk" || true
tls="$fWorkDir/tls"
mkdir -p "$tls"
make_cert() { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$tls/$1.key" -out "$tls/$1.pem" 2>/dev/null; }
make_cert desk && make_cert other || fail "openssl could not make a test certificate"
refused_tls() { # expected words, then the options
  local words=$1; shift
  if "$desktop" --web-address 127.0.0.1 "$@" >"$tls/out" 2>&1; then fail "the desktop started with $*"; fi
  grep -q -- "$words" "$tls/out" || fail "with $* the desktop said: $(cat "$tls/out")"
}
refused_tls "cannot read $tls/none.pem" --web-cert "$tls/none.pem" --web-key "$tls/desk.key"
refused_tls "is not the key of the certificate" --web-cert "$tls/desk.pem" --web-key "$tls/other.key"
refused_tls "holds no PEM certificate" --web-cert "$tls/desk.key" --web-key "$tls/desk.key"
refused_tls "go together" --web-cert "$tls/desk.pem"
COMPUTERNAME="E2E Desk" "$desktop" --open-board --web-address 127.0.0.1 --web-cert "$tls/desk.pem" --web-key "$tls/desk.key" >"$log" 2>&1 &
track_pid $!
wait_for_window "Tolvane Desktop" 10 >/dev/null || fail "no window with --web-cert and --web-key"
node "$tests/web/web-e2e.js" --tls "https://127.0.0.1:47802/" "$fWorkDir" || fail "the page over HTTPS failed"
if [ -n "${TOLVANE_SCREENSHOTS:-}" ]; then cp "$fWorkDir/page-tls.png" "$TOLVANE_SCREENSHOTS/web-page-tls.png"; fi
echo "PASS: a phone page joined by the QR code drew what tolvane-render shows, its ink live mid-stroke, a tap as a dot, a pen thin to thick ($thin to $thick pixels high); reloaded, it joined again; a stranger changed nothing; a capture between browser and desktop held no token, secret or action; over HTTPS with the user's certificate it drew, and certificates that could not be read or did not match started nothing"
