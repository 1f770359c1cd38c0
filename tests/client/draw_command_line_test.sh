#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tolvane-draw's start as a process: --help and --version need no display; without a
# display, or with one that cannot be opened, it says so in one plain line and exits 1 (not
# Qt's abort); an unknown option is a usage error.
# Usage: draw_command_line_test.sh PATH/TO/tolvane-draw
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/command-cases.sh"
nodisplay="-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"

# NAME | ENVIRONMENT | ARGUMENTS | STATUS | STREAM | LINES | EXPECTED TEXT: see command-cases.sh
cases=(
  "help|$nodisplay|--help|0|out|0|^Usage: tolvane-draw "
  "version|$nodisplay|--version|0|out|1|^tolvane-draw [0-9]+\.[0-9]+\.[0-9]+$"
  "no display at all|$nodisplay||1|err|1|^tolvane-draw: no display.*xvfb-run"
  "a display that cannot be opened|-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:179||1|err|1|^tolvane-draw: no display.*xvfb-run"
  "an unknown option|$nodisplay|--hots 10.0.0.2|2|err|0|^tolvane-draw: Unknown option 'hots'"
  "a TCP port out of range|$nodisplay|--tcp-port 65536|2|err|0|^tolvane-draw: --tcp-port needs a port number"
)

run_cases "$program" "$work"
