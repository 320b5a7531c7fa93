#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build.
#   tools/fuzz.sh [BUILD_DIR]           the run CI makes, the same at every run of a commit:
#                                       each target replays its committed corpus, then makes a
#                                       fixed number of runs from a fixed seed
#   tools/fuzz.sh BUILD_DIR SECONDS     longer random runs: each target for SECONDS from a
#                                       fresh seed, starting from its committed corpus
# Every target fuzz_<name> has its corpus in tests/fuzz/corpus/<name>/. When a target fails,
# the folder holding the failing input is printed: commit that input into the corpus.
set -euo pipefail
build=$(cd "${1:-build-asan}" && pwd)
seconds=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)

SEED=1
# The reproducible runs: what a sanitizer build covers depends on where things lie in memory,
# and the fuzzer's comparison dictionary would hold addresses, so address randomisation is
# turned off for them (where this machine allows it) and that dictionary is not used.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout=(setarch "$(uname -m)" -R)
elif [ -z "$seconds" ]; then
  echo "fuzz: address randomisation cannot be turned off here; coverage may differ between runs"
fi
# Runs of each target in the reproducible mode: about 20 seconds each on the CI machine.
runs_of() {
  case $1 in
    archive) echo 60000 ;;
    client_messages) echo 300000 ;;
    ini) echo 60000 ;;
    net_frames) echo 600000 ;;
    parser) echo 550000 ;;
    settings) echo 24000 ;;
    sprites) echo 180000 ;;
    text_layout) echo 300000 ;;
    *) echo 100000 ;;
  esac
}

shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $build/tests/fuzz"
  exit 0
fi

# Shows the end of a failed run's log and what to do with it, then stops.
failed() {
  local name=$1 work=$2 what=$3
  tail -n 50 "$work/log"
  if [ "$what" = "replay" ]; then
    echo "fuzz: $name FAILED on a committed input (whole log: $work/log)"
  else
    echo "fuzz: $name FAILED ($what); the failing input is in $work: commit it into tests/fuzz/corpus/$name/"
  fi
  exit 1
}

for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  name=${name#fuzz_}
  seeds="$root/tests/fuzz/corpus/$name"
  # In a fixed order: the order of a folder's listing differs between machines.
  inputs=()
  [ -d "$seeds" ] && mapfile -t inputs < <(find "$seeds" -type f | LC_ALL=C sort)
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "fuzz: $name has no inputs in its corpus folder tests/fuzz/corpus/$name/"
    exit 1
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/vesmora-fuzz-$name-XXXXXX")
  options=(-max_len=65536 -artifact_prefix="$work/" -print_final_stats=0)

  if [ -n "$seconds" ]; then
    echo "fuzz: $name for ${seconds}s"
    mkdir "$work/corpus"
    (cd "$work" && "$t" "${options[@]}" -max_total_time="$seconds" "$work/corpus" "$seeds" >"$work/log" 2>&1) ||
      failed "$name" "$work" "$(grep -m1 -o 'Seed: [0-9]*' "$work/log" || true)"
  else
    runs=$(runs_of "$name")
    (cd "$work" && "$t" "${options[@]}" "${inputs[@]}" >"$work/log" 2>&1) ||
      failed "$name" "$work" replay
    list=$(IFS=,; echo "${inputs[*]}")
    start=$SECONDS
    (cd "$work" && "${fixed_layout[@]}" "$t" "${options[@]}" -seed="$SEED" -runs="$runs" -use_cmp=0 -reload=0 \
       -seed_inputs="$list" >"$work/log" 2>&1) || failed "$name" "$work" "seed $SEED"
    # The coverage reached, the same at every run of a commit.
    reached=$(grep -m1 'DONE' "$work/log" | grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' || true)
    echo "fuzz: $name: ${#inputs[@]} committed inputs replayed; $runs runs from seed $SEED: $reached" \
      "($((SECONDS - start)) s)"
  fi
  rm -rf "$work"
done
echo "fuzz: all targets ran clean"
