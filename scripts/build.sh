#!/usr/bin/env bash
# Configures and builds one tree: everything, or only the targets named after "--".
# Usage: scripts/build.sh BUILD_DIR [cmake options...] [-- targets...]
# Runs CMAKE_BUILD_PARALLEL_LEVEL compile jobs when that is set, else one per core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >/dev/null
build=(cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")
[ ${#targets[@]} -eq 0 ] || build+=(--target "${targets[@]}")
"${build[@]}"
