#!/usr/bin/env bash
# Takes docs/screenshot.png: the program on a virtual display (Xvfb) in a short session as an
# operator runs it: "Inicia Quirofone", then "Habilita detecção FSK" ticked on the started board,
# then left running until the simulated exchange has called port 1 a few times (the session and
# its quick configuration are scripts/lib/headless-session.sh's).
# Usage: scripts/screenshot.sh [build-dir] [seconds to run after the start, default 45]
#
# There is no window manager on the virtual display, so the window has no frame: the picture is
# the window's own 554 x 319 pixels.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-45}
exe=$build/app/bina
if [ ! -x "$exe" ]; then
    echo "No program at $exe: build it first (scripts/build.sh $build)." >&2
    exit 1
fi
out=$root/docs/screenshot.png
mkdir -p "$root/docs"

source "$root/scripts/lib/headless-session.sh"
trap session_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
session_start_display
session_start_program "$exe"
session_operate
sleep "$seconds"
session_capture "$out"
echo "Saved $out"
