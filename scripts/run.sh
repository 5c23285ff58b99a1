#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# Without a display it starts it on a virtual one (Xvfb), acts as the operator ("Inicia
# Quirofone", then "Habilita detecção FSK"), and keeps a screenshot of the window current until
# it is stopped (Ctrl+C, a kill, its terminal closing), which ends the program and the display.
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

source "$root/scripts/lib/headless-session.sh"
shot=$root/build/screenshot.png
sleeper=
stop() {
    set +e
    trap '' INT TERM HUP
    [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
    session_stop
    echo "Stopped the program and its virtual display." 2>/dev/null
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "No display found: starting the program on a virtual display (Xvfb)."
session_start_display
session_start_program "$exe"
echo "The program runs on display $DISPLAY, with a configuration of this run's own: port 1 is"
echo "called every 3 to 6 seconds, in turn with DTMF and FSK caller ID."
session_operate
echo "Pressed \"Inicia Quirofone\" and ticked \"Habilita detecção FSK\": the board monitors port 1."
echo "Rings, numbers and names appear in the window's log within a minute; a screenshot of it"
echo "is renewed every 5 seconds in $shot. Stop with Ctrl+C."
while session_program_running; do
    session_capture "$shot" || true
    sleep 5 &
    sleeper=$!
    wait "$sleeper" || true
    sleeper=
done
echo "The program has ended."
