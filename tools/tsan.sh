#!/usr/bin/env bash
# The ThreadSanitizer build of the network code, run by hand (not part of run-tests.sh):
#   tools/tsan.sh [BUILD_DIR]        (default: build-tsan)
# Configures BUILD_DIR with clang-14 and VESMORA_TSAN, builds what the network, netgame and
# netplay suites need, and runs those suites one after the other under a private Xvfb with the
# suppressions of tools/tsan.supp. A report does not stop its process (halt_on_error=0), but
# the process then exits with 66, so its test fails. Each suite's whole output is kept in
# BUILD_DIR/tsan/SUITE.log. At the end: every report with its suite, test, process and log
# line, its first frames in the game's own code, and every failed test with its failure lines.
# VESMORA_JOBS sets the parallel jobs (default: every core). The netplay tests listen on the
# fixed port 16700: with VESMORA_PORT_LOCK=FILE that suite runs holding `flock FILE`, for a
# machine where others run suites too.
# Exit status: 0 when no test failed and nothing was reported, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
mkdir -p "$build"
build=$(cd "$build" && pwd)
JOBS=${VESMORA_JOBS:-$(nproc)}
SUITES=(network netgame netplay)

# Runs a command with its output in a log file; on failure shows the errors (or the end).
quiet() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    grep -E -B2 -A8 'error|Error' "$log" | head -n 80 || tail -n 80 "$log"
    echo "tsan: failed: $* (whole output: $log)"
    exit 1
  fi
}

echo "== tsan: build ($build, clang-14, output in $build/build.log)"
quiet "$build/configure.log" env CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESMORA_TSAN=ON
# The suites depend on the programs they start and on the game folder.
quiet "$build/build.log" cmake --build "$build" -j"$JOBS" \
  --target "${SUITES[@]/%/_tests}"

. "$root/tools/xvfb.sh"
vesmora_start_xvfb
out=$build/tsan
rm -rf "$out"
mkdir -p "$out"
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp print_suppressions=1 halt_on_error=0 second_deadlock_stack=1"
echo "== tsan: suites (display $DISPLAY, TSAN_OPTIONS=$TSAN_OPTIONS)"

for suite in "${SUITES[@]}"; do
  # Verbose: every line a test (or a program it started) prints comes prefixed with its number.
  run=(ctest --test-dir "$build" -L "^$suite\$" -j"$JOBS" -V --timeout 3000)
  if [ "$suite" = netplay ] && [ -n "${VESMORA_PORT_LOCK:-}" ]; then
    run=(flock "$VESMORA_PORT_LOCK" "${run[@]}")
  fi
  start=$SECONDS
  "${run[@]}" >"$out/$suite.log" 2>&1 || true
  took=$(grep -m1 -o 'Total Test time (real) = *[0-9.]* sec' "$out/$suite.log" | grep -o '[0-9.]* sec' || echo "?")
  result=$(grep -m1 -E '[0-9]+% tests passed' "$out/$suite.log" || echo "no result (see $out/$suite.log)")
  echo "tsan: $suite: $result; tests took $took ($((SECONDS - start)) s with waiting)"
done

# Reads the suites' logs: each report (reports.txt), each failed test (failures.txt), the
# counts of reports, of those with frames of the game, and of failed tests (counts.txt), and
# how many reports each suppression hid (suppressed.txt).
awk -v root="$root/" -v failures="$out/failures.txt" -v counts="$out/counts.txt" \
  -v suppressed="$out/suppressed.txt" '
  function ours(frame,   d) {
    for (d in dirs) if (index(frame, root dirs[d] "/")) return 1
    return 0
  }
  function flush_section() {
    if (heading != "") {
      printf "      %s %s\n", heading, (pick != "" ? pick : "(no frame of the game)")
      heading = ""; pick = ""
    }
  }
  BEGIN { split("core graphics gameplay network screens app tests", dirs, " ") }
  FNR == 1 { suite = FILENAME; sub(/.*\//, "", suite); sub(/\.log$/, "", suite); delete name; inrep = 0 }
  match($0, /^ *Start +[0-9]+: /) {
    n = $0; sub(/^ *Start +/, "", n); sub(/:.*/, "", n)
    t = substr($0, RSTART + RLENGTH); name[n] = t
  }
  # A failed test in the results list.
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ {
    n = $0; sub(/.*Test +#/, "", n); sub(/:.*/, "", n)
    status = $0; sub(/.*\*\*\*/, "", status); sub(/ +[0-9.]+ sec.*/, "", status)
    failed[++nfailed] = suite SUBSEP n SUBSEP status
    failname[suite, n] = name[n]
  }
  !match($0, /^[0-9]+: /) { next }
  {
    n = substr($0, 1, RLENGTH - 2); line = substr($0, RLENGTH + 1)
  }
  # gtest failure lines and what follows them, kept per test.
  line ~ /^[^ ].*:[0-9]+: Failure$/ { msgleft[n] = 5; msg[suite, n] = msg[suite, n] "      " line "\n"; next }
  msgleft[n] > 0 {
    if (line ~ /^\[/ || line == "") msgleft[n] = 0
    else { msg[suite, n] = msg[suite, n] "        " line "\n"; msgleft[n]-- }
  }
  # What the suppressions hid, counted at each process end.
  line ~ /^ThreadSanitizer: Matched [0-9]+ suppressions/ { insupp[n] = 1; next }
  insupp[n] && line ~ /^[0-9]+ [a-z_]+:/ { split(line, w, " "); hidden[w[2]] += w[1]; next }
  { insupp[n] = 0 }
  line ~ /^WARNING: ThreadSanitizer: / {
    reports++; inrep = 1; rn = n; project = 0; proc = ""; heading = ""; pick = ""
    type = line; sub(/^WARNING: ThreadSanitizer: /, "", type)
    pid = type; sub(/.*\(pid=/, "", pid); sub(/\).*/, "", pid); sub(/ \(pid=.*/, "", type)
    types[type]++
    printf "  [%s] %s, pid %s, %s line %d:\n    %s\n", suite, name[n], pid, FILENAME, FNR, type
    next
  }
  inrep && n == rn {
    if (line ~ /^SUMMARY: ThreadSanitizer:/) {
      flush_section()
      sub(/ \(BuildId: [0-9a-f]+\)/, "", line)
      printf "      process: %s%s\n      %s\n", proc, (project ? "" : "; no frame in the game\x27s own code"), line
      if (project) project_reports++
      inrep = 0
      next
    }
    if (line ~ /^  [^ ].*:$/) { flush_section(); heading = line; sub(/^ +/, "", heading); next }
    if (line ~ /^    #[0-9]+ /) {
      m = line; sub(/ \(BuildId: .*/, "", m); sub(/.*\(/, "", m); sub(/\+0x.*/, "", m)
      if (proc == "" && m !~ /\.so/) proc = m
      if (ours(line)) {
        project = 1
        if (pick == "") {
          f = line; sub(/^ +#[0-9]+ /, "", f); sub(/ \(.*$/, "", f); gsub(root, "", f)
          pick = f
        }
      }
    }
  }
  END {
    printf "" >failures
    for (i = 1; i <= nfailed; i++) {
      split(failed[i], p, SUBSEP)
      printf "  [%s] %s (%s)\n", p[1], failname[p[1], p[2]], p[3] >failures
      if (msg[p[1], p[2]] != "") printf "%s", msg[p[1], p[2]] >failures
      else printf "      no failure line (exit code 66: ThreadSanitizer reports in the test\x27s process)\n" >failures
    }
    kinds = ""
    for (t in types) kinds = kinds (kinds == "" ? "" : ", ") types[t] " " t
    printf "%d %d %d %s\n", reports + 0, project_reports + 0, nfailed + 0, kinds >counts
    for (h in hidden) printf "  %d by %s\n", hidden[h], h >suppressed
  }
' $(for s in "${SUITES[@]}"; do echo "$out/$s.log"; done) >"$out/reports.txt"

read -r reports project failures kinds <"$out/counts.txt" || true
echo "== tsan: ThreadSanitizer reports"
if [ "$reports" -gt 0 ]; then cat "$out/reports.txt"; else echo "  none"; fi
echo "== tsan: suppressed (tools/tsan.supp)"
if [ -s "$out/suppressed.txt" ]; then sort "$out/suppressed.txt"; else echo "  nothing"; fi
echo "== tsan: failed tests"
if [ "$failures" -gt 0 ]; then cat "$out/failures.txt"; else echo "  none"; fi
echo "== tsan: ThreadSanitizer reports: $reports${kinds:+ ($kinds)}, with frames in the game's own code: $project; failed tests: $failures; logs in $out"
if [ "$project" -gt 0 ]; then
  echo "tsan: ThreadSanitizer reported problems in the game's own code"
else
  echo "tsan: no ThreadSanitizer report involved the game's own code"
fi
[ "$reports" -eq 0 ] && [ "$failures" -eq 0 ]
