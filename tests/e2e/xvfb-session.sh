#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one command on a fresh Xvfb screen with openbox: xvfb-session.sh [--size WxH] CMD ARGS…
# Exits with the command's status, or 77 (a CTest skip) when Xvfb is not installed.
set -euo pipefail
source "$(dirname "$0")/xvfb-lib.sh"

size=1280x800
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] COMMAND [ARGS...]" >&2; exit 2; }
xvfb_start "$size"
echo "xvfb-session: running on DISPLAY=$DISPLAY" >&2
status=0
"$@" || status=$?
exit "$status"
