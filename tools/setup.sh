#!/usr/bin/env bash
# Installs (as root, non-interactively) every Debian package that building, running
# and testing the game need. Does nothing when they are all present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-dev libsdl1.2debian libsdl-image1.2-dev libsdl-mixer1.2-dev libsdl-net1.2-dev
  libglew-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  liblua5.2-dev libtinyxml-dev zlib1g-dev libgtest-dev googletest
  xvfb xauth x11-utils xdotool mesa-utils lua-lpeg vorbis-tools sox
  python3-pil fonts-dejavu-core imagemagick
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
