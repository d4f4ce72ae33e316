#!/usr/bin/env bash
# Builds and runs every test. ZTX_SANITIZE=1 builds them with AddressSanitizer and UBSan instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
if [ "${ZTX_SANITIZE:-0}" = 1 ]; then
  dir="$root/build-asan"
  bash "$root/scripts/build.sh" "$dir" -DZTX_SANITIZE=ON -DZTX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir="$root/build"
  bash "$root/scripts/build.sh" "$dir"
fi
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
