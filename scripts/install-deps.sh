#!/usr/bin/env bash
# Installs what the build, the program and the tests need, from Debian's archive.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6widgets6 libgl-dev libxkbcommon-dev
  qt6-serialport-dev libpulse-dev pulseaudio pulseaudio-utils libasound2-dev alsa-utils
  libsndfile1-dev libsamplerate0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libspandsp-dev multimon-ng minimodem
  xvfb xauth x11-utils imagemagick xdotool
  espeak-ng sox fonts-dejavu-core
  locales jq xdg-utils valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
