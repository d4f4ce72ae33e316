#!/usr/bin/env bash
# Builds the whole tree (what scripts/main.sh leaves: tests, fuzz-corpus replays, benchmarks) and
# runs every test. ZTX_SANITIZE=1 builds them with AddressSanitizer and UBSan instead; ZTX_HOST
# and ZTX_LANG choose another deliverable than the default (host 10, English).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
args=()
suffix=""
if [ -n "${ZTX_HOST:-}${ZTX_LANG:-}" ]; then
  args+=(-DZTX_HOST="${ZTX_HOST:-10}" -DZTX_LANG="${ZTX_LANG:-E}" -DZTX_BENCH=OFF)
  suffix="-${ZTX_HOST:-10}${ZTX_LANG:-E}"
fi
if [ "${ZTX_SANITIZE:-0}" = 1 ]; then
  dir="$root/build-asan$suffix"
  bash "$root/scripts/build.sh" "$dir" "${args[@]}" -DZTX_SANITIZE=ON -DZTX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir="$root/build$suffix"
  bash "$root/scripts/build.sh" "$dir" "${args[@]}"
fi
ctest --test-dir "$dir" --output-on-failure --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
