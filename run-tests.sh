#!/usr/bin/env bash
# Builds the game and runs every test: the regular build under a private Xvfb, then
# an AddressSanitizer + UndefinedBehaviorSanitizer build of the same suite and a
# bounded run of every fuzz target. VESMORA_QUICK=1 skips the sanitizer stage.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh

JOBS=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS"

. tools/xvfb.sh
vesmora_start_xvfb
echo "run-tests: display $DISPLAY"

ctest --test-dir build -j"$JOBS" --output-on-failure --timeout 300

if [ "${VESMORA_QUICK:-0}" != "1" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESMORA_SANITIZE=ON -DVESMORA_FUZZ=ON >/dev/null
  cmake --build build-asan -j"$JOBS"
  # Mesa and SDL keep allocations until exit; leaks are checked by the fuzz runs.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$JOBS" --output-on-failure --timeout 600
  tools/fuzz.sh build-asan "${VESMORA_FUZZ_SECONDS:-20}"
fi
echo "run-tests: all passed"
