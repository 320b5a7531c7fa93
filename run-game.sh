#!/usr/bin/env bash
# Builds the game and starts it in its game folder (build/game).
# Without a usable display the game runs under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vesmora vesmora-sse41 game-folder

exe=build/vesmora
if grep -qw sse4_1 /proc/cpuinfo 2>/dev/null; then exe=build/vesmora-sse41; fi
exec tools/play.sh build/game "$exe"
