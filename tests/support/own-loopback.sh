#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test in a network namespace of its own that holds only a loopback, when one can be
# made (as root): the desktop it starts takes its documented ports there, so a desktop already
# running on this host is neither disturbed nor drawn on, and the test reaches no other host.
# Elsewhere the test runs as it is, on this host's loopback. Either way TOLVANE_OWN_LOOPBACK
# is set for the test (1: its own namespace; host: this host's), so a test that calls this
# itself knows it already did.
# Usage: own-loopback.sh COMMAND [ARGS...]
set -euo pipefail
if [ -z "${TOLVANE_OWN_LOOPBACK:-}" ] && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
  exec unshare --net env TOLVANE_OWN_LOOPBACK=1 bash -c 'ip link set lo up && exec "$@"' own-loopback "$@"
fi
TOLVANE_OWN_LOOPBACK=${TOLVANE_OWN_LOOPBACK:-host} exec "$@"
