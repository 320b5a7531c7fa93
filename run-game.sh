#!/usr/bin/env bash
# Builds the game and starts it in its game folder (build/game).
# Without a usable display the game runs under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vesmora vesmora-sse41 game-folder

exe=../vesmora
if grep -qw sse4_1 /proc/cpuinfo 2>/dev/null; then exe=../vesmora-sse41; fi

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "run-game: no display found; starting the game under Xvfb (nothing will be visible)"
  . tools/xvfb.sh
  vesmora_start_xvfb
fi
cd build/game
set +e
"$exe"
code=$?
echo "run-game: the game ended with exit code $code (see build/game/log.txt)"
exit $code
