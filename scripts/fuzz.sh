#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/) with libFuzzer, ASan and UBSan, in a clang build of their own
# (build-fuzz). Usage: scripts/fuzz.sh [TARGET[,TARGET...]|all] [SECONDS]
#
# Each target runs SECONDS (default 20) from its seeds (fuzz/corpus/TARGET) and what earlier
# runs kept (build-fuzz/corpus/TARGET), FUZZ_JOBS targets at a time (default: half the cores).
# FUZZ_RUNS=N also stops each target after N executions. A finding (an oracle's failure, a
# crash, a sanitizer's report, a leak, an input slower than FUZZ_TIMEOUT seconds, default 10)
# is kept in build-fuzz/findings/TARGET/ and fails the run; the logs are in build-fuzz/logs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-20}
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}
timeout=${FUZZ_TIMEOUT:-10}
"$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: the fuzz targets are built with clang, and clang++ is not installed" >&2
  exit 1
fi

build=$root/build-fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBINA_FUZZ=ON \
    -DBINA_BUILD_TESTS=OFF -DBINA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzzers --parallel "$(nproc)"

list=$build/fuzz/fuzzers.txt
IFS=, read -ra wanted <<<"$target"
for t in "${wanted[@]}"; do
  if [ "$t" != all ] && ! grep -q "^$t " "$list"; then
    echo "fuzz.sh: no target '$t'; the targets are:" >&2
    cut -d' ' -f1 "$list" >&2
    exit 2
  fi
done

export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
source "$root/scripts/lib/runtime-folder.sh"
mkdir -p "$build/logs"

# One target: its working corpus first (where new inputs go), its seeds after it.
run_one() {
  local name=$1 program=$2 max_len=$3
  local corpus=$build/corpus/$name findings=$build/findings/$name
  mkdir -p "$corpus" "$findings"
  local limits=(-max_total_time="$seconds")
  [ -n "${FUZZ_RUNS:-}" ] && limits+=(-runs="$FUZZ_RUNS")
  "$program" "${limits[@]}" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "$root/fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1
}

declare -A running=() # pid -> target
status=0
# Waits for one target to end and reports it.
reap() {
  local pid st=0
  wait -n -p pid || st=$?
  local name=${running[$pid]}
  unset "running[$pid]"
  local log=$build/logs/$name.log runs rate cov rss
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ "$st" -eq 0 ]; then
    printf '%-20s ok       %12s runs %8s/s  %6s edges %6s MB\n' "$name" "${runs:-?}" \
      "${rate:-?}" "${cov:-?}" "${rss:-?}"
  else
    printf '%-20s FINDING  %12s runs, log %s\n' "$name" "${runs:-?}" "$log"
    grep -E '^(fuzz oracle|SUMMARY|==[0-9]+==ERROR|ERROR: libFuzzer)' "$log" | head -5 |
      sed 's/^/    /' || true
    grep -E 'Test unit written to' "$log" | sed 's/^/    /' || true
    status=1
  fi
}

while read -r name program max_len; do
  [ "$target" = all ] || [[ ",$target," == *",$name,"* ]] || continue
  while [ "${#running[@]}" -ge "$jobs" ]; do reap; done
  run_one "$name" "$program" "$max_len" &
  running[$!]=$name
done <"$list"
while [ "${#running[@]}" -gt 0 ]; do reap; done
[ "$status" -eq 0 ] || echo "fuzz.sh: a finding; replay it with $build/fuzz/fuzz_<target> <file>" >&2
exit "$status"
