#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The full-screen benchmark on a real X server. tolvane-send plays a large drawing to the
# real desktop on Xvfb; then the Full Screen button is clicked. It prints the time from the
# click to the crisp full-screen picture and the longest gap between two ticks of a 5 ms
# heartbeat on the window's thread, beside one single-threaded tolvane-render of the same
# recording at the same size, run here too, and the desktop's resident memory. In full
# screen it then sends 100 small strokes and prints what their paints cost the window's
# thread and what the X server spent meanwhile.
# Usage: bench/ui_fullscreen_e2e.sh [BUILD_DIR [STROKES [POINTS [SCREEN]]]]
#   default: build/release 1000 1000 1920x1080 (a million points at 1080p)
# It takes the end-to-end lock itself, as it starts the desktop on its default ports, unless
# TOLVANE_E2E_LOCKED is set (by a caller that holds it, as `flock … ctest -L e2e` does).
# TOLVANE_BENCH_SHOTS=DIR keeps the full-screen screenshot and tolvane-render's picture there.
# Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
strokes=${2:-1000} points=${3:-1000} screen=${4:-1920x1080}
build=$(cd "$build" && pwd)
desktop=$build/app/tolvane-desktop
send=$build/client/send/tolvane-send
render=$build/client/render/tolvane-render
maker=$build/bench/bench_ui_big_recording
for program in "$desktop" "$send" "$render" "$maker"; do
  [ -x "$program" ] || { echo "missing $program: build the release preset first" >&2; exit 1; }
done

if [ -z "${TOLVANE_E2E_LOCKED:-}" ]; then
  exec 9>/tmp/tolvane-e2e.lock
  flock -w 1800 9 || { echo "the end-to-end lock stayed taken" >&2; exit 1; }
fi

source "$here/../tests/e2e/xvfb-lib.sh"
xvfb_start "$screen"
recording=$fWorkDir/big.rec trace=$fWorkDir/trace.txt log=$fWorkDir/desktop.log
shot=$fWorkDir/screen.png reference=$fWorkDir/reference.png
fail() { e2e_fail ui_fullscreen_e2e "$log" "$*" "$shot" "$reference"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
rss() { awk -v key="$1:" '$1 == key {printf "%.0f", $2 / 1024}' "/proc/$pid/status"; }
# A process's CPU time so far, user and system, in ms.
cpu_ms() { awk '{ printf "%.0f", ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"' }' "/proc/$1/stat"; }

"$maker" "$strokes" "$points" "$recording" || fail "could not write the recording"
TOLVANE_PAINT_TRACE=$trace "$desktop" --open-board >"$log" 2>&1 &
pid=$!
track_pid "$pid"
wid=$(wait_for_window "Tolvane Desktop" 15) || fail "no window titled \"Tolvane Desktop\""
width=${screen%x*} height=${screen#*x}

# The trace from line FROM on: the time from the mark WHAT to the first paint and to the
# first crisp paint at SIZE, how long that first paint took and whether it was crisp, and the
# longest heartbeat gap from the mark to a second after the crisp paint.
toggle_figures() {
  tail -n +"$1" "$trace" | awk -v what="$2" -v size="$3" '
    $1 == "mark" && $3 == what && !start { start = $2 }
    $1 == "paint" && start && !first { first = $2 - start; took = $5; kind = $4 }
    $1 == "paint" && start && !crisp && $3 == size && $4 == "crisp" { crisp = $2 - start }
    $1 == "gap" && start && (!crisp || $2 <= start + crisp + 1000) && $3 > gap { gap = $3 }
    END { printf "%.1f %.1f %.1f %.0f %s\n", crisp, first, took, gap, kind }'
}
# Waits for a crisp paint at SIZE after line FROM of the trace, then a second more.
crisp_after() {
  local from=$1 size=$2
  crisp_at() { tail -n +"$((from + 1))" "$trace" | grep -q "^paint [^ ]* $size crisp "; }
  wait_until 900 crisp_at || fail "no crisp paint at $size"
  sleep 1 # gaps just after the crisp paint count too
}
click_full_screen() {
  local x y
  read -r x y _ _ < <(window_geometry "$wid")
  xdotool mousemove $((x + 44)) $((y + cBarHeight / 2)) click 1
}

# The same toggle on the empty board first: what entering full screen costs the window's
# thread with nothing to draw (the window manager, the X server, Qt's new backing store).
# Twice, and the second counts: the first also faults in the X server's own screen.
painted() { grep -q '^paint ' "$trace"; }
wait_until 15 painted || fail "the window never painted"
window_size=$(grep '^paint ' "$trace" | tail -n1 | cut -d' ' -f3)
for _ in 1 2; do
  lines=$(wc -l <"$trace")
  empty_x_from=$(cpu_ms "$fXvfbPid")
  click_full_screen
  crisp_after "$lines" "$screen"
  empty_x_ms=$(($(cpu_ms "$fXvfbPid") - empty_x_from))
  read -r empty_crisp _ _ empty_gap _ < <(toggle_figures "$((lines + 1))" fullscreen "$screen")
  lines=$(wc -l <"$trace")
  xdotool key --window "$wid" Escape
  crisp_after "$lines" "$window_size"
done

# Sent by the real client; the desktop acknowledges each action once it has applied it.
lines=$(wc -l <"$trace")
sent_from=$(now_ms)
"$send" --no-broadcast --quiet "$recording" || fail "tolvane-send failed"
sent_ms=$(($(now_ms) - sent_from))
# Shown: the last paint is crisp, so is the last one of the picture kept at the full-screen
# size, and nothing painted for a second.
quiet() {
  local last spare
  last=$(grep '^paint ' "$trace" | tail -n1)
  spare=$(grep '^spare ' "$trace" | tail -n1)
  [ "$(echo "$last" | cut -d' ' -f4)" = crisp ] && [ "$(echo "$spare" | cut -d' ' -f3-4)" = "$screen crisp" ] &&
    [ $(($(stat -c %Y "$trace") + 1)) -lt "$(date +%s)" ]
}
wait_until 900 quiet || fail "the drawing was never shown crisp"
window_mib=$(rss VmRSS)
send_gap=$(tail -n +"$((lines + 1))" "$trace" | awk '$1 == "gap" && $3 > gap { gap = $3 } END { printf "%.0f", gap }')

lines=$(wc -l <"$trace")
# The X server's part: it clears each new pixmap, and Qt's backing store makes one of the
# window's size at every resize, then waits for the server before its first paint.
toggle_x_from=$(cpu_ms "$fXvfbPid")
click_full_screen
crisp_after "$lines" "$screen"
toggle_x_ms=$(($(cpu_ms "$fXvfbPid") - toggle_x_from))
full_mib=$(rss VmRSS)
peak_mib=$(rss VmHWM)
read -r to_crisp first_paint first_took gap first_kind < <(toggle_figures "$((lines + 1))" fullscreen "$screen")

total=$((strokes * points))
# The same recording at the same size, once, on one thread.
render_from=$(date +%s%N)
"$render" "$recording" --size "$screen" -o "$reference" || fail "tolvane-render failed"
render_ms=$((($(date +%s%N) - render_from) / 1000000))

# The same tolerance as the end-to-end tests. The Esc hint fades out first.
matches() { screenshot "$shot" && surface_matches "$shot" "$reference"; }
wait_until 15 matches ||
  fail "the full-screen picture differs from tolvane-render in $(differing_pixels "$shot" "$reference") pixels"
if [ -n "${TOLVANE_BENCH_SHOTS:-}" ]; then
  mkdir -p "$TOLVANE_BENCH_SHOTS"
  cp "$shot" "$TOLVANE_BENCH_SHOTS/fullscreen-$total-$screen.png"
  cp "$reference" "$TOLVANE_BENCH_SHOTS/render-$total-$screen.png"
fi

# Strokes arriving while in full screen: what each one's paint costs the window's thread,
# and what showing them costs the X server (its CPU time while they came). Only on a board
# with room for them: it holds at most 4,000,000 points.
if [ "$total" -le $((4000000 - 100 * 20)) ]; then
  small=$fWorkDir/small.rec
  "$maker" 100 20 "$small" || fail "could not write the small recording"
  lines=$(wc -l <"$trace")
  x_from=$(cpu_ms "$fXvfbPid")
  "$send" --no-broadcast --quiet "$small" || fail "tolvane-send failed for the small recording"
  sleep 1
  x_ms=$(($(cpu_ms "$fXvfbPid") - x_from))
  took=$(tail -n +"$((lines + 1))" "$trace" | awk -v size="$screen" '$1 == "paint" && $3 == size { print $5 }' | sort -g)
  stroke_paints=$(echo "$took" | grep -c . || true)
  stroke_median=$(echo "$took" | awk -v n="$stroke_paints" 'NR == int((n + 1) / 2) { print }')
  stroke_longest=$(echo "$took" | tail -n1)
  stroke_gap=$(tail -n +"$((lines + 1))" "$trace" | awk '$1 == "gap" && $3 > gap { gap = $3 } END { printf "%.0f", gap }')
  # Each of them repainted only its own part of the screen: the screen still shows what one
  # replay of both recordings paints (a recording has no header, so they join end to end).
  cat "$recording" "$small" >"$fWorkDir/both.rec"
  "$render" "$fWorkDir/both.rec" --size "$screen" -o "$reference" || fail "tolvane-render failed for both recordings"
  wait_until 15 matches ||
    fail "after the strokes in full screen the picture differs from tolvane-render in $(differing_pixels "$shot" "$reference") pixels"
  [ -z "${TOLVANE_BENCH_SHOTS:-}" ] || cp "$shot" "$TOLVANE_BENCH_SHOTS/fullscreen-strokes-$total-$screen.png"
  strokes_said="$stroke_paints paints, each $stroke_median ms (median), at most $stroke_longest ms; longest heartbeat gap $stroke_gap ms; the X server's CPU meanwhile $x_ms ms"
else
  strokes_said="not sent: the board is full"
fi

# And back: one replay at the window's size.
lines=$(wc -l <"$trace")
xdotool key --window "$wid" Escape
crisp_after "$lines" "$window_size"
read -r back_crisp back_first back_took back_gap back_kind < <(toggle_figures "$((lines + 1))" window "$window_size")
back_mib=$(rss VmRSS)

ratio=$(awk -v a="$to_crisp" -v b="$render_ms" 'BEGIN { printf "%.3f", a / b }')
back_ratio=$(awk -v a="$back_crisp" -v b="$render_ms" 'BEGIN { printf "%.3f", a / b }')
echo "drawing: $total points ($strokes strokes of $points), pen width 5, screen $screen"
echo "sending it with tolvane-send: $sent_ms ms"
echo "click to first paint: $first_paint ms ($first_kind; the paint took $first_took ms)"
echo "click to crisp picture: $to_crisp ms (target at most 33); the X server's CPU from the click to 1 s after it: $toggle_x_ms ms"
echo "tolvane-render, one thread, same size: $render_ms ms (reading, drawing, writing the PNG)"
echo "crisp / tolvane-render: $ratio"
echo "longest heartbeat gap from the click to 1 s after the crisp picture: $gap ms (target at most 50)"
echo "the same toggle on the empty board, before the drawing was sent (the second of two): crisp after $empty_crisp ms, longest gap $empty_gap ms, the X server's CPU $empty_x_ms ms"
echo "longest heartbeat gap while the drawing was sent and shown: $send_gap ms"
echo "leaving full screen (Escape): first paint after $back_first ms ($back_kind; the paint took $back_took ms), crisp at $window_size after $back_crisp ms (target at most 33), / tolvane-render: $back_ratio, longest gap $back_gap ms"
echo "100 strokes of 20 points sent in full screen: $strokes_said"
echo "resident memory: $window_mib MiB in the window, $full_mib MiB in full screen, $back_mib MiB back in the window, $peak_mib MiB at the peak"
echo "the full-screen picture matches tolvane-render's, before and after any strokes sent in full screen"
