#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds Tolvane Desktop and its companion programs, and starts the
# desktop on this display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh

program=build/default/app/tolvane-desktop
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).
Built $program. To run it on a virtual X server with a window manager instead:
  tests/e2e/xvfb-session.sh $program
and, from another shell while it runs, look at it with
  DISPLAY=:N import -window root screenshot.png
where N is the display that xvfb-session.sh reports.
MSG
  exit 1
fi
exec "$program" "$@"
