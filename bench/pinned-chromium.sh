#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Chromium on the CPUs TOLVANE_BENCH_CPUS lists (taskset's form; all when empty), so that
# pages of one benchmark that stand for separate devices do not take each other's time.
# Playwright launches this in Chromium's place; CHROMIUM names the real one.
[ -n "${TOLVANE_BENCH_CPUS:-}" ] || exec "${CHROMIUM:-/usr/bin/chromium}" "$@"
exec taskset -c "$TOLVANE_BENCH_CPUS" "${CHROMIUM:-/usr/bin/chromium}" "$@"
