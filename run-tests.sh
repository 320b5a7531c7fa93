#!/usr/bin/env bash
# Builds the game and runs every test: the regular build under a private Xvfb, then a
# Debug build of every target (built, not run), an AddressSanitizer +
# UndefinedBehaviorSanitizer build of the same suite and the reproducible run of every
# fuzz target (tools/fuzz.sh: its committed corpus, then fixed runs from a fixed seed).
# VESMORA_QUICK=1 skips all but the regular build and suite; VESMORA_JOBS sets the
# parallel jobs (default: every core).
# The builds' own output goes to a log file in their folder, shown when they fail.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=${VESMORA_JOBS:-$(nproc)}

stage() { echo "== run-tests: $*"; }

# Runs a command with its output in a log file; on failure shows the errors (or the end).
quiet() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    grep -E -B2 -A8 'error|Error' "$log" | head -n 80 || tail -n 80 "$log"
    echo "run-tests: failed: $* (whole output: $log)"
    exit 1
  fi
}

stage "packages"
tools/setup.sh

stage "build (build/, output in build/build.log)"
quiet build/configure.log cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet build/build.log cmake --build build -j"$JOBS"

stage "tests"
. tools/xvfb.sh
vesmora_start_xvfb
echo "run-tests: display $DISPLAY"
ctest --test-dir build -j"$JOBS" --output-on-failure --timeout 300

if [ "${VESMORA_QUICK:-0}" != "1" ]; then
  # Unoptimised, every odr-used constant needs its definition: this keeps Debug builds linking.
  stage "debug build (build-debug/, every target built, none run; output in build-debug/build.log)"
  quiet build-debug/configure.log cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug
  quiet build-debug/build.log cmake --build build-debug -j"$JOBS"

  stage "sanitizer build (build-asan/, clang-14, output in build-asan/build.log)"
  quiet build-asan/configure.log env CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMORA_SANITIZE=ON -DVESMORA_FUZZ=ON
  quiet build-asan/build.log cmake --build build-asan -j"$JOBS"

  stage "sanitizer tests"
  # Mesa and SDL keep allocations until exit; leaks are checked by the fuzz runs.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$JOBS" --output-on-failure --timeout 600

  stage "fuzz targets (reproducible: committed corpus, then fixed runs from a fixed seed)"
  tools/fuzz.sh build-asan
fi
echo "run-tests: all passed"
