#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite: the optimised build,
# the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, short libFuzzer runs, and
# the install test of the Debian package.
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
  ctest --preset "$preset" -j "$jobs"
}

run_tier default
run_tier asan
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
