#!/usr/bin/env bash
# Builds the game and starts it in its game folder (build/game).
#   ./run-game.sh            the game
#   ./run-game.sh intro      the local flow from its intro (vesmora-intro)
#   ./run-game.sh sandbox    a keyboard player against a bot (vesmora-sandbox)
# Without a usable display the game runs under a private Xvfb. Ctrl+C ends the game
# through its normal quit.
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  "") program= ;;
  intro) program=build/vesmora-intro ;;
  sandbox) program=build/vesmora-sandbox ;;
  *) echo "usage: ./run-game.sh [intro|sandbox]" >&2; exit 2 ;;
esac
tools/setup.sh
mkdir -p build
echo "run-game: building (output in build/build.log)"
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j"$(nproc)" --target vesmora vesmora-sse41 vesmora-intro vesmora-sandbox game-folder; } >build/build.log 2>&1; then
  tail -n 60 build/build.log
  echo "run-game: the build failed (whole output: build/build.log)"
  exit 1
fi

exe=build/vesmora
if grep -qw sse4_1 /proc/cpuinfo 2>/dev/null; then exe=build/vesmora-sse41; fi
if [ -n "$program" ]; then exe=$program; fi
exec tools/play.sh build/game "$exe"
