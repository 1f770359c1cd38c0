#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed and builds Tolvane Desktop and its companion programs into
# build/default (the desktop in app/, the clients in client/*/).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target TolvaneDesktop tolvane-draw tolvane-send tolvane-render
