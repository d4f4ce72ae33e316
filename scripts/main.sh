#!/usr/bin/env bash
# Builds what playing the sample needs (the driver library with its resource library, the host
# program and the sample printer-driver folder), then plays the sample drawing into a wrapped job
# file. The tests, fuzz targets and benchmarks are left to scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -- main_job
mkdir -p "$root/out"
"$root/build/bin/ztxplot" "$root/samples/sample.draw" -o "$root/out/sample.job"
echo "job written: $root/out/sample.job ($(stat -c %s "$root/out/sample.job") bytes)"
