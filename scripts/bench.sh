#!/usr/bin/env bash
# Builds the benchmarks in a Release build of their own, runs them, and ends with a summary.
# Usage: scripts/bench.sh [build-dir, default build-bench]
#
# The summary is read off the benchmarks' own JSON output, so new benchmarks join it by their
# names and counters alone (bench/dsp/dsp_bench.cpp says how its benchmarks are named):
#   dsp <detector> <buffer kind>: ours <N> M samples/s, spandsp <N> M samples/s, ratio <X>
#       every benchmark with the counters ours_sps, spandsp_sps and ratio;
#   board: <N> monitored ports per core
#       realtime_ports of BM_MonitoringPorts at its largest port count;
#   log: <N> and <N> us per line at 0 and at 100,000 lines
#       the time of BM_LogLineOnALogOf/0 and BM_LogLineOnALogOf/100000;
#   fidelity: <N> of <M> families with bina behind the best peer
#   fidelity behind: <family> (bina <its cell>)
#       read off the table bina-fidelity prints (bench/fidelity/README.md), which is kept in
#       bench/results/fidelity.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBINA_BUILD_TESTS=OFF \
    -DBINA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target benchmarks bina-fidelity

results=$build/bench/results
rm -rf "$results"
mkdir -p "$results"
echo
echo "Each program below starts with \"***WARNING*** Library was built as DEBUG. Timings may be"
echo "affected.\" That is Debian's packaged Google Benchmark library, built without NDEBUG, speaking"
echo "of itself: our code is measured in this Release build ($build)."
while read -r program; do
    [ -n "$program" ] || continue
    echo
    echo "== $(basename "$program")"
    "$program" --benchmark_out="$results/$(basename "$program").json" --benchmark_out_format=json
done <"$build/bench/benchmarks.txt"

echo
echo "== bina-fidelity"
"$build/bench/fidelity/bina-fidelity" | tee "$results/fidelity.md"

echo
echo "== Summary"
jq -r -s '
    [.[].benchmarks[] | select(.run_type != "aggregate")] as $all
    | ($all[] | select(has("ours_sps") and has("spandsp_sps") and has("ratio"))
        | (.name | split("/")) as $part
        | "dsp \($part[0]) \($part[1]): ours \(.ours_sps / 1e6 * 10 | round / 10) M samples/s, "
          + "spandsp \(.spandsp_sps / 1e6 * 10 | round / 10) M samples/s, "
          + "ratio \(.ratio * 100 | round / 100)"),
      ([$all[] | select(.name | startswith("BM_MonitoringPorts/"))]
        | select(length > 0)
        | max_by(.name | split("/")[1] | tonumber)
        | "board: \(.realtime_ports | floor) monitored ports per core"),
      ([$all[] | select(.name == "BM_LogLineOnALogOf/0" or .name == "BM_LogLineOnALogOf/100000")]
        | sort_by(.name | split("/")[1] | tonumber)
        | select(length == 2 and all(.time_unit == "us"))
        | "log: \(.[0].real_time * 10 | round / 10) and \(.[1].real_time * 10 | round / 10) "
          + "us per line at 0 and at 100,000 lines")
' "$results"/*.json
sed -n 's/^\([0-9]* of [0-9]* families with bina behind the best peer\).*/fidelity: \1/p' \
    "$results/fidelity.md"
awk -F' [|] ' '/[|] BEHIND [|]$/ { print "fidelity behind: " substr($1, 3) " (bina " $2 ")" }' \
    "$results/fidelity.md"
