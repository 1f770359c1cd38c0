#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on Wayland: starts a headless Weston on a private socket and runs the window's
# Wayland test program there (QT_QPA_PLATFORM=wayland), then the real program for a moment.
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
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$runtime"
  return 0
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
socket=tolvane-test
weston --backend=headless-backend.so --socket="$socket" --width=1280 --height=800 --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
if ! wait_until 15 test -S "$runtime/$socket"; then
  echo "FAIL: weston did not start:" >&2; cat "$runtime/weston.log" >&2; exit 1
fi
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
# Only read by sanitizer builds: what the Wayland client library keeps to the end.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/wayland.lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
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
exit "$status"
