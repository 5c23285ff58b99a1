#!/usr/bin/env bash
# Builds the benchmarks in a Release build of their own, runs them, and ends with a summary.
# Usage: scripts/bench.sh [build-dir, default build-bench]
#
# The summary is read off the benchmarks' own JSON output, so new benchmarks join it by their
# names and counters alone (bench/dsp/dsp_bench.cpp says how its benchmarks are named):
#   dsp <detector> <buffer kind>: ours <N> M samples/s, spandsp <N> M samples/s, ratio <X>
#       every benchmark with the counters ours_sps, spandsp_sps and ratio;
#   board: <N> monitored ports per core
#       realtime_ports of BM_Day/default: one board of 64 ports, each with the built-in simulated
#       exchange and every detector on, FSK on, over a day of port time (bench/board says more);
#   board ports, boards, late ticks, detection alone, line alone, day, memory, stage <name>
#       the same figure for 1 to 64 ports (BM_MonitoringPorts) and for several boards of 64
#       (BM_SeveralBoards); for 64 ports with every other tick 1 ms late (BM_LateTicks); for the
#       receivers alone on a precomputed line (BM_DetectionAlone/64)
#       and for the lines alone (BM_UnmonitoredPorts); for each day's rate of calls (BM_Day),
#       with its fall from the day without calls, and that fall again with the two days taking
#       turns in one run (BM_DayAgainstQuiet); bytes_per_port of BM_MemoryPerPort;
#       ns_per_sample of each BM_Stage;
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
    | [.[].benchmarks[] | select(.run_type == "aggregate")] as $aggregates
    | ($all[] | select(has("ours_sps") and has("spandsp_sps") and has("ratio"))
        | (.name | split("/")) as $part
        | "dsp \($part[0]) \($part[1]): ours \(.ours_sps / 1e6 * 10 | round / 10) M samples/s, "
          + "spandsp \(.spandsp_sps / 1e6 * 10 | round / 10) M samples/s, "
          + "ratio \(.ratio * 100 | round / 100)"),
      ($all[] | select(.name | startswith("BM_Day/default/"))
        | "board: \(.realtime_ports | floor) monitored ports per core",
          "board: that is one board of 64 ports, each with the built-in simulated exchange (a"
          + " call every 20 to 40 s, in turn DTMF, MF, Bell 202, V.23 and NTT caller ID, five"
          + " rings, noise at -50 dBm0 on every sample), every detector on and FSK on, over a day"
          + " of port time"
          + " (1350 s of board time), the line simulation included; port-seconds per CPU second"),
      ([$all[] | select(.name | startswith("BM_MonitoringPorts/"))]
        | select(length > 0)
        | sort_by(.name | split("/")[1] | tonumber)
        | "board ports: " + (map("\(.name | split("/")[1]): \(.realtime_ports | floor)")
                              | join(", ")) + " monitored ports per core"),
      ([$all[] | select(.name | startswith("BM_SeveralBoards/"))]
        | select(length > 0)
        | sort_by(.name | split("/")[1] | tonumber)
        | "board boards of 64 ports: "
          + (map("\(.name | split("/")[1]): \(.realtime_ports | floor)") | join(", "))
          + " monitored ports per core"),
      ($all[] | select(.name == "BM_LateTicks")
        | "board late ticks: \(.realtime_ports | floor) monitored ports per core (64 ports,"
          + " every other tick 1 ms late)"),
      ($all[] | select(.name == "BM_DetectionAlone/64")
        | "board detection alone: \(.realtime_ports | floor) ports per core (64 receivers, a"
          + " precomputed line)"),
      ($all[] | select(.name == "BM_UnmonitoredPorts/64")
        | "board line alone: \(.realtime_ports | floor) ports per core (64 simulated exchanges,"
          + " nobody listening)"),
      ([$all[] | select(.name | startswith("BM_Day/"))]
        | (map(select(.name | startswith("BM_Day/quiet/")))[0].realtime_ports) as $quiet
        | .[]
        | "board day \(.name | split("/")[1]): \(.realtime_ports | floor) monitored ports per core,"
          + " \(.caller_ids_per_port_hour | round) caller IDs a port-hour"
          + (if $quiet then ", \((1 - .realtime_ports / $quiet) * 1000 | round / 10) % under the"
                            + " day without calls"
             else "" end)),
      ($aggregates
        | map(select(.name | startswith("BM_DayAgainstQuiet/"))) | group_by(.run_name) | .[]
        | (map(select(.aggregate_name == "median"))[0]) as $median
        | (map(select(.aggregate_name == "stddev"))[0]) as $spread
        | "board day \($median.run_name | split("/")[1]) against quiet, taking turns:"
          + " \($median.under_quiet_pct * 10 | round / 10) % under the day without calls"
          + " (median of \($median.repetitions), each over both boards made first in turn;"
          + " standard deviation"
          + " \($spread.under_quiet_pct * 10 | round / 10)), \($median.realtime_ports | floor)"
          + " against \($median.quiet_realtime_ports | floor) ports per core"),
      ($all[] | select(.name | startswith("BM_MemoryPerPort"))
        | "board memory: \(.bytes_per_port / 1024 * 10 | round / 10) KiB per port"),
      ($all[] | select(.name | startswith("BM_Stage/"))
        | "board stage \(.name | split("/")[1]): "
          + "\(.ns_per_sample * 100 | round / 100) ns a sample"),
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
