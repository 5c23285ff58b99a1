#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# Without a display it starts on a virtual one (Xvfb) and keeps a screenshot of it up to date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Only the program and what it needs: the test suite is scripts/test.sh's.
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --parallel "$(nproc)" --target bina
exe=$root/build/app/bina

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

shot=$root/build/screenshot.png
echo "No display found: starting the program on a virtual display (Xvfb)."
echo "A screenshot of it is written to $shot every 5 seconds; stop with Ctrl+C."
xvfb-run --auto-servernum --server-args="-screen 0 800x600x24" bash -c '
  "$1" &
  app=$!
  trap "kill $app 2>/dev/null" EXIT INT TERM
  while kill -0 $app 2>/dev/null; do
    sleep 5
    import -window root "$2.tmp.png" 2>/dev/null && mv "$2.tmp.png" "$2"
  done
  wait $app' _ "$exe" "$shot"
