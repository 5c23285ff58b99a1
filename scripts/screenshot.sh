#!/usr/bin/env bash
# Takes docs/screenshot.png: the program on a virtual display (Xvfb) in a short session as an
# operator runs it: "Inicia Quirofone", then "Habilita detecção FSK" ticked on the started board,
# then left running until the simulated exchange has called port 1 a few times.
# Usage: scripts/screenshot.sh [build-dir] [seconds to run after the start, default 45]
#
# So that the picture takes about a minute, the program runs with a configuration folder of its
# own (XDG_CONFIG_HOME in a temporary folder, never the user's): port 1's exchange calls sooner
# than the default 20 to 40 seconds (first call after 2 s, then every 3 to 6 s), rings twice, and
# takes DTMF and FSK (Bell 202, with the name) in turn, so the log ends with rings, a DTMF number
# and an FSK number with its name. The other ports keep the built-in configuration.
#
# There is no window manager on the virtual display, so the window has no frame: the picture is
# the window's own 554 x 319 pixels at its place, 174, 195.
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

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/quirofone"
cat >"$config/quirofone/quirofone.ini" <<'EOF'
[port1]
signalling=dtmf,bell202
first_call=2
interval_min=3
interval_max=6
rings=2
EOF

XDG_CONFIG_HOME=$config xvfb-run --auto-servernum --server-args="-screen 0 900x600x24" bash -c '
  "$1" &
  app=$!
  trap "kill $app 2>/dev/null || true" EXIT
  sleep 3
  # "Inicia Quirofone": the window at 174, 195, the button at 5, 11 in the panel at 179, 1.
  xdotool mousemove 410 219 click 1
  sleep 1
  # "Habilita detecção FSK": at 194, 48 in the group box at 4, 83.
  xdotool mousemove 380 334 click 1
  sleep "$3"
  import -window root -crop 554x319+174+195 +repage "$2"
' _ "$exe" "$out" "$seconds"
echo "Saved $out"
