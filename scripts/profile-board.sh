#!/usr/bin/env bash
# What a monitored port costs, in instructions a sample, counted by callgrind over a stretch of
# board time (bench/board/board_profile.cpp), with the functions that cost the most. Counts do
# not change with the machine's load, so they compare runs where timings cannot.
# Usage: scripts/profile-board.sh [TRAFFIC: quiet|night|default|busy] [PORTS] [SECONDS] [BOARDS]
#                                 [SIGNALLING: every call in that one, as the exchange names it]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
traffic=${1:-default}
ports=${2:-2}
seconds=${3:-3600}
boards=${4:-1}
extra=()
[ -z "${5:-}" ] || extra=(--signalling "$5")
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBINA_BUILD_TESTS=OFF \
    -DBINA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bina-board-profile >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" --collect-atstart=no \
    --toggle-collect='profiledStretch*' \
    "$build/bench/board/bina-board-profile" --traffic "$traffic" --ports "$ports" \
    --boards "$boards" --seconds "$seconds" "${extra[@]}" 2>"$out/valgrind.log"
samples=$((ports * boards * seconds * 8000))
callgrind_annotate --inclusive=no "$out/callgrind.out" 2>/dev/null |
    awk -v samples="$samples" '
        /PROGRAM TOTALS/ { gsub(",", "", $1); printf "instructions a port-sample: %.2f\n", $1 / samples }
        /^ *[0-9,]+ \([ 0-9.]+%\) / && !/PROGRAM TOTALS/ && shown < 25 {
            n = $1; gsub(",", "", n)
            sub(/^ *[0-9,]+ \([ 0-9.]+%\) +/, ""); sub(/^[^:]*:/, ""); sub(/ \[.*$/, "")
            printf "%8.2f  %s\n", n / samples, $0; ++shown
        }'
