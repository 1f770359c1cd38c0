#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, then builds and runs the whole test suite: the optimised build
# (with the soak test), the same suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# the tethering and window tests under ThreadSanitizer, short libFuzzer runs, and the install
# test of the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
run_tier() {
  local preset=$1; shift
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "$@"
  echo "=== $preset: tests"
  local skip=()
  # The soak test runs once, in the default tier: under a sanitizer it would only be slower.
  [ "$preset" = asan ] && skip=(-LE soak)
  ctest --preset "$preset" -j "$jobs" "${skip[@]}"
}

run_tier default
run_tier asan
run_tier tsan
if command -v clang++ >/dev/null; then
  echo "=== fuzz: configure and build the fuzzers"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target tolvane_fuzzers
  echo "=== fuzz: smoke runs"
  ctest --preset fuzz -L fuzz
else
  echo "=== fuzz: skipped, clang++ is not installed"
fi
echo "=== package: the .deb and its install test"
tests/install/install_test.sh
