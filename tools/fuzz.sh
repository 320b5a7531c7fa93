#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build for a bounded time each.
#   tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "${1:-build-asan}" && pwd)
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $build/tests/fuzz"
  exit 0
fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  name=${name#fuzz_}
  corpus=$(mktemp -d)
  seeds="$root/tests/fuzz/corpus/$name"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  (cd "$corpus" && "$t" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "${args[@]}" \
     >"$corpus.log" 2>&1) || { tail -50 "$corpus.log"; echo "fuzz: $name FAILED"; exit 1; }
  rm -rf "$corpus" "$corpus.log"
done
echo "fuzz: all targets ran clean"
