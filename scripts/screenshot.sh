#!/usr/bin/env bash
# Takes docs/screenshot.png: the program on a virtual display (Xvfb), started with
# "Inicia Quirofone" and left running until the simulated exchange has called a few times.
# Usage: scripts/screenshot.sh [build-dir] [seconds to run after the start, default 70]
# There is no window manager on the virtual display, so the window has no frame: the picture is
# the window's own 554 x 319 pixels at its place, 174, 195.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-70}
exe=$build/app/bina
if [ ! -x "$exe" ]; then
  echo "No program at $exe: build it first (scripts/build.sh $build)." >&2
  exit 1
fi
out=$root/docs/screenshot.png
mkdir -p "$root/docs"
xvfb-run --auto-servernum --server-args="-screen 0 900x600x24" bash -c '
  "$1" &
  app=$!
  trap "kill $app 2>/dev/null || true" EXIT
  sleep 3
  # "Inicia Quirofone": the window at 174, 195, the button at 5, 11 in the panel at 179, 1.
  xdotool mousemove 410 219 click 1
  sleep "$3"
  import -window root -crop 554x319+174+195 +repage "$2"
' _ "$exe" "$out" "$seconds"
echo "Saved $out"
