#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on Wayland: starts a headless Weston on a private socket and runs the window's
# Wayland test program there (QT_QPA_PLATFORM=wayland), then the real program for a moment;
# then the real program on Weston's X11 backend inside an Xvfb, driven with xdotool, when
# Xvfb is installed.
# Exits 77 (skip) when Weston or Qt's Wayland platform is not installed.
# Usage: wayland_e2e.sh PATH/TO/formMain_wayland_test PATH/TO/TolvaneDesktop
set -euo pipefail
program=$1
desktop=$2
source "$(dirname "$0")/xvfb-lib.sh" # wait_until

command -v weston >/dev/null || { echo "SKIP: weston is not installed (scripts/install-deps.sh)" >&2; exit 77; }
plugin=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' 2>/dev/null | head -n1)
[ -n "$plugin" ] || { echo "SKIP: qt6-wayland is not installed (scripts/install-deps.sh)" >&2; exit 77; }

runtime=$(mktemp -d) # Wayland wants its runtime directory private to the user
chmod 700 "$runtime"
weston_pid=""
nested_pids="" # on Xvfb: the program, Weston and the Xvfb, in the order they are stopped
cleanup() {
  local pid
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  for pid in $nested_pids; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true # ended by the signal: not a failure
  done
  rm -rf "$runtime"
  return 0
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
socket=tolvane-test
# Pixman gives the headless output real pixels, and --debug lets weston-screenshooter take
# them: the test compares what the compositor shows with what the window painted.
weston --backend=headless-backend.so --use-pixman --debug --socket="$socket" --width=1280 --height=800 --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
if ! wait_until 15 test -S "$runtime/$socket"; then
  echo "FAIL: weston did not start:" >&2; cat "$runtime/weston.log" >&2; exit 1
fi
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
# Only read by sanitizer builds: what the Wayland client library keeps to the end. LeakSanitizer
# reads one suppressions file: ours, joined to the one the caller names (the asan preset's).
suppressions="$runtime/lsan.supp"
cat "$(cd "$(dirname "$0")" && pwd)/wayland.lsan.supp" >"$suppressions"
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
  cat "${BASH_REMATCH[1]}" >>"$suppressions"
fi
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$suppressions"
unset DISPLAY
status=0
# The test program gets no EGL: Qt's Wayland platform would load Mesa's software driver,
# which EGL unloads during exit while a global of the driver still points at 128 bytes;
# with the driver gone, LeakSanitizer reports them from an unknown module that no
# suppression can name. The window draws with shared memory either way. The desktop below
# keeps EGL, as users have it.
__EGL_VENDOR_LIBRARY_FILENAMES=/dev/null timeout 90 "$program" || status=$?
if [ "$status" -eq 0 ]; then
  # The program itself shows its window on Wayland and keeps running until told to stop.
  "$desktop" >"$runtime/desktop.log" 2>&1 &
  desktop_pid=$!
  sleep 2
  if ! kill -0 "$desktop_pid" 2>/dev/null; then
    echo "FAIL: TolvaneDesktop ended on Wayland:" >&2; cat "$runtime/desktop.log" >&2; status=1
  else
    kill "$desktop_pid"; wait "$desktop_pid" 2>/dev/null || true
    if grep -q "error in\|no display" "$runtime/desktop.log"; then
      echo "FAIL: TolvaneDesktop reported an error on Wayland:" >&2; cat "$runtime/desktop.log" >&2; status=1
    fi
  fi
fi
[ "$status" -eq 0 ] || { echo "--- weston:" >&2; tail -20 "$runtime/weston.log" >&2; }
# The program on Weston's X11 backend inside an Xvfb, driven as a person would: there the
# window's decoration comes back after full screen as on a desktop (the headless output does
# not give it back), and with it a fresh buffer. After Escape, with the pointer on the bar,
# the screen must show the whole bar and the green board, not black.
if [ "$status" -eq 0 ] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$runtime/display" 2>"$runtime/xvfb.log" &
  nested_pids="$! $nested_pids"
  if ! wait_until 15 test -s "$runtime/display"; then
    echo "FAIL: Xvfb did not start:" >&2; cat "$runtime/xvfb.log" >&2; exit 1
  fi
  export DISPLAY=":$(head -n1 "$runtime/display")"
  weston --backend=x11-backend.so --use-pixman --socket=tolvane-x11 --width=1000 --height=700 --idle-time=0 \
    >"$runtime/weston-x11.log" 2>&1 &
  nested_pids="$! $nested_pids"
  if ! wait_until 15 test -S "$runtime/tolvane-x11"; then
    echo "FAIL: weston did not start on Xvfb:" >&2; cat "$runtime/weston-x11.log" >&2; exit 1
  fi
  WAYLAND_DISPLAY=tolvane-x11 XDG_CONFIG_HOME="$runtime/config" "$desktop" --no-web >"$runtime/desktop-x11.log" 2>&1 &
  nested_pids="$! $nested_pids"
  # The board's green, found on the screen: its box is the drawing surface; the bar is above.
  surface() { import -window root "$runtime/screen.png" &&
    convert "$runtime/screen.png" -fill black +opaque "rgb(0,128,0)" -trim -format '%w %h %X %Y\n' info: 2>/dev/null; }
  board_shown() { read -r w h x y < <(surface) && [ "$w" -ge 600 ] && [ "$h" -ge 400 ]; }
  full_screen() { local fw rest; read -r fw rest < <(surface) && [ "$fw" -ge 990 ]; } # Weston's output is 1000 wide
  # The share (0-100) of the pixels of an area of the screen after Escape in a colour.
  share() { convert "$runtime/after.png" -crop "$1" +repage -fill white -opaque "rgb($2)" -fill black +opaque white \
    -colorspace gray -format '%[fx:int(100*mean)]\n' info:; }
  # The board all green, and the bar above it (49 high) with hardly any black.
  whole() { import -window root "$runtime/after.png" && [ "$(share "${w}x$h+$x+$y" 0,128,0)" -ge 99 ] &&
    [ "$(share "${w}x49+$x+$((y - 49))" 0,0,0)" -le 5 ]; }
  shown=0
  if wait_until 20 board_shown; then
    read -r w h x y < <(surface); x=${x#+}; y=${y#+}
    # Weston takes the pointer once it enters its output from outside.
    xdotool mousemove 1 1 sleep 0.3 mousemove $((x + 40)) $((y - 24)) sleep 0.5 click 1
    wait_until 10 full_screen || true # Escape is checked either way
    xdotool key Escape sleep 0.5 mousemove $((x + 30)) $((y - 20)) sleep 0.3 mousemove $((x + 44)) $((y - 24))
    # Bounded: the board and the bar come back whole within the time, or never.
    wait_until 5 whole && shown=1
  fi
  if [ "$shown" -ne 1 ]; then
    kept="$PWD/wayland-x11-after-escape.png"
    cp "$runtime/after.png" "$kept" 2>/dev/null || cp "$runtime/screen.png" "$kept" 2>/dev/null || true
    echo "FAIL: after Escape on Weston's X11 backend the bar and the board are not shown whole: $kept" >&2
    cat "$runtime/desktop-x11.log" >&2; status=1
  fi
fi
exit "$status"
