#!/usr/bin/env bash
# Installs what is needed, builds Tolvane Desktop and starts it on this display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target TolvaneDesktop

program=build/default/app/TolvaneDesktop
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).
Built $program. To run it on a virtual X server instead:
  Xvfb :99 -screen 0 1280x800x24 & DISPLAY=:99 openbox & DISPLAY=:99 $program
and look at it with: DISPLAY=:99 import -window root screenshot.png
MSG
  exit 1
fi
exec "$program" "$@"
