#!/usr/bin/env bash
# Builds everything and runs the test suite twice: a plain build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs what is missing when run as root.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages

jobs=$(nproc 2>/dev/null || echo 2)

run_tree() {  # run_tree DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

run_tree build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tree build-asan -DUPDATEPATCH_SANITIZE=ON -DUPDATEPATCH_BENCH=OFF
echo "test.sh: all tests passed (plain and sanitized)"
