#!/usr/bin/env bash
# Runs a built suite several times and lists every test that failed at least once, with how
# often and the lines that say where it failed. Each run is a whole `ctest` under a private
# Xvfb, as run-tests.sh runs it; no test is run again within a run.
#
#   tools/repeat-tests.sh BUILD RUNS JOBS [CTEST ARGUMENTS...]
#
# BUILD is a built tree (build, build-asan, ...). Each run's whole output is kept in
# BUILD/repeat/run-N.log. To try a machine with two cores: taskset -c 0,1 tools/repeat-tests.sh ...
# Exit status: 0 when every run passed, 1 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 3 ]; then
  echo "usage: tools/repeat-tests.sh BUILD RUNS JOBS [CTEST ARGUMENTS...]" >&2
  exit 2
fi
BUILD=$1
RUNS=$2
JOBS=$3
shift 3
if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  echo "repeat-tests: $BUILD is not a built tree" >&2
  exit 2
fi

. tools/xvfb.sh
vesmora_start_xvfb || exit 2
# As run-tests.sh runs the sanitizer suite.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

OUT=$BUILD/repeat
rm -rf "$OUT"
mkdir -p "$OUT"
echo "repeat-tests: $RUNS runs of $BUILD at -j$JOBS on $(nproc) cores, display $DISPLAY; logs in $OUT"

failedRuns=0
for run in $(seq 1 "$RUNS"); do
  log=$OUT/run-$run.log
  start=$(date +%s)
  ctest --test-dir "$BUILD" -j"$JOBS" --output-on-failure --timeout 600 "$@" >"$log" 2>&1
  status=$?
  # The tests that failed, as ctest lists them at the end: "  12 - Suite.Name (Failed)".
  sed -n '/The following tests FAILED:/,$p' "$log" |
    sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \(.*$/\1/p' >"$OUT/failed-$run.txt"
  if [ "$status" -ne 0 ] && [ ! -s "$OUT/failed-$run.txt" ]; then
    echo "ctest (exit $status, no test named)" >"$OUT/failed-$run.txt"
  fi
  n=$(wc -l <"$OUT/failed-$run.txt")
  [ "$n" -gt 0 ] && failedRuns=$((failedRuns + 1))
  echo "repeat-tests: run $run: $n failed ($(($(date +%s) - start)) s)"
done

# Where each failure happened: the lines of the test's own output that say so.
where() {
  local test=$1 log=$2
  awk -v name="$test" '
    # A result line starts a test'"'"'s block; its output follows until the next result line.
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { inside = (index($0, " " name " ") > 0) ; next }
    inside && (/: Failure$/ || /^[^ ].*ERROR: [A-Za-z]+Sanitizer/ || /runtime error:/ ||
               /\*\*\*Timeout/ || /^[^ ].*Exception/) { print; want = 3; next }
    inside && want > 0 { print; want-- }
  ' "$log" | head -n 12
}

echo
if [ "$failedRuns" -eq 0 ]; then
  echo "repeat-tests: $RUNS of $RUNS runs passed"
  exit 0
fi
echo "repeat-tests: $failedRuns of $RUNS runs failed; tests that failed at least once:"
cat "$OUT"/failed-*.txt | sort | uniq -c | sort -rn | while read -r count test; do
  echo
  echo "$test: failed in $count of $RUNS runs"
  for run in $(seq 1 "$RUNS"); do
    if grep -qxF "$test" "$OUT/failed-$run.txt"; then
      echo "  run $run:"
      where "$test" "$OUT/run-$run.log" | sed 's/^/    /'
    fi
  done
done
exit 1
