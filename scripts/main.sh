#!/usr/bin/env bash
# Builds the driver and the host program, then plays the sample drawing into a wrapped job file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
mkdir -p "$root/out"
"$root/build/bin/ztxplot" "$root/samples/sample.draw" -o "$root/out/sample.job"
echo "job written: $root/out/sample.job ($(stat -c %s "$root/out/sample.job") bytes)"
