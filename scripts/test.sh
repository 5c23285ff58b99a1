#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless.
# Usage: scripts/test.sh [--sanitize]   (--sanitize: a second build with ASan and UBSan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build=$root/build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  build=$root/build-sanitize
  args=(-DBINA_SANITIZE=ON -DBINA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  # Any report fails the run; leaks inside the system's libraries are not ours to mend.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
# Also while the build lists the tests.
source "$root/scripts/lib/runtime-folder.sh"
"$root/scripts/build.sh" "$build" "${args[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
