#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora (fuzz/corpus/) afresh with bina-fuzz-seeds, built in the
# ordinary build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bina-fuzz-seeds
rm -rf "$root/fuzz/corpus"
"$build/fuzz/bina-fuzz-seeds" "$root/fuzz/corpus"
find "$root/fuzz/corpus" -type f | wc -l | xargs echo "seeds written:"
