#!/usr/bin/env bash
# A simulated day of a full board (bench/soak): 64 ports on the manual clock, every signalling in
# turn; it prints the calls placed, identified, missed and wrongly identified, and the memory in
# use, every simulated hour, and fails on a wrong identification or a heap that grew after the
# first hour. About two minutes on one core. Usage: scripts/soak.sh [HOURS] [PORTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBINA_BUILD_TESTS=OFF \
    -DBINA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bina-soak
"$build/bench/soak/bina-soak" --hours "${1:-24}" --ports "${2:-64}"
