#!/usr/bin/env bash
# Builds the benchmarks (Release-like, in build/) and runs them; kept out of the tests and CI.
# Ends with one line per measured case: raster row compression against memcpy, csc1 against
# Little CMS, photographs converted to palette indexes on mapped colour against memcpy, and a
# whole job against the sum of its parts. Extra arguments go to the job benchmark (e.g.
# --sheet=A3 for a quicker run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
dir="$root/build"
bash "$root/scripts/build.sh" "$dir" -DZTX_BENCH=ON
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$dir/bench/driver/driver_raster_bench" --benchmark_color=false --benchmark_filter='compress|memcpy' | tee -a "$out"
"$dir/bench/colour/colour_bench" --benchmark_color=false --benchmark_filter='/33/|memcpy' | tee -a "$out"
"$dir/bench/host/host_mapped_bench" --benchmark_color=false | tee -a "$out"
# One process per case, the drawing first: the photograph's far bigger files slow the file system
# for a while after them.
"$dir/bench/driver/driver_job_bench" --case=cad "$@" | tee -a "$out"
"$dir/bench/driver/driver_job_bench" --case=photo "$@" | tee -a "$out"
echo
for what in "compress/memcpy photo" "compress/memcpy cad" "csc1/lcms 33 photo" "csc1/lcms 33 CAD" \
            "mapped-rgb32/memcpy" "mapped-p6-shared/memcpy" "mapped-p6-plain/memcpy" \
            "job/parts photo" "job/parts cad"; do
  sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -a "^ratio $what: " | tail -1
done
