#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time on its seeds.
# FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
dir="$root/build-fuzz"
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$dir" -DZTX_FUZZ=ON -DZTX_BENCH=OFF
secs=${FUZZ_SECONDS:-20}
# A report of either sanitizer ends the target with a failure, never a line in the log.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
shopt -s nullglob
for list in "$dir"/fuzz-targets/*.txt; do
  read -r bin corpus <"$list"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzzing $(basename "$bin") for ${secs}s"
  "$bin" -max_total_time="$secs" -rss_limit_mb=4096 -print_final_stats=0 "$work" 2>"$work.log" || {
    tail -n 60 "$work.log"
    exit 1
  }
  rm -rf "$work" "$work.log"
done
