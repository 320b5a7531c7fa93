#!/usr/bin/env bash
# Starts the game program in its game folder; without a usable display, under a private Xvfb.
#   tools/play.sh GAME_DIR PROGRAM
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
dir=$1
exe=$(realpath "$2")

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  . "$tools/xvfb.sh"
  vesmora_start_xvfb
  echo "run-game: no display found; the game runs under Xvfb on $DISPLAY (nothing will be visible)"
fi
cd "$dir"
set +e
"$exe"
code=$?
# The sandbox logs to the terminal; the other programs append to "log.txt" in the game folder.
case "$(basename "$exe")" in
  vesmora-sandbox) where="its log is above in the terminal" ;;
  *) where="see $dir/log.txt" ;;
esac
echo "run-game: the game ended with exit code $code ($where)"
exit $code
