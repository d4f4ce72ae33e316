#!/usr/bin/env bash
# Builds every deliverable in one tree (build-all/dist/<name>/) and plays the sample drawing
# through each one's own host program and driver library, checking that a wrapped job comes out.
# Prints one line per deliverable and a closing count.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" || exit 1
dir="$root/build-all"
bash "$root/scripts/build.sh" "$dir" -DZTX_DELIVERABLES=ALL -DZTX_BENCH=OFF >/dev/null || {
  echo "deliverables: the build failed"
  exit 1
}
cmake --build "$dir" --target deliverables --parallel "$(nproc)" >/dev/null || exit 1
jobs=$(mktemp -d)
trap 'rm -rf "$jobs"' EXIT
passed=0
failed=0
for out in "$dir"/dist/*/; do
  name=$(basename "$out")
  job="$jobs/$name.job"
  # Each deliverable keeps its job's temporary files apart from the others'.
  mkdir -p "$jobs/tmp-$name"
  if TMPDIR="$jobs/tmp-$name" "$out/ztxplot" "$root/samples/sample.draw" -c "$root/samples/sample.cfg" \
       -d "$dir/samples/drivers" -o "$job" >"$jobs/$name.log" 2>&1 && [ -s "$job" ]; then
    # A wrapped job starts with the job-attribute packets and carries the PJL job inside.
    if grep -aq "@PJL" "$job"; then
      echo "$name: ok ($(stat -c %s "$job") bytes)"
      passed=$((passed + 1))
      continue
    fi
    echo "$name: FAILED (the job carries no PJL)"
  else
    echo "$name: FAILED"
    sed 's/^/    /' "$jobs/$name.log" | tail -n 5
  fi
  failed=$((failed + 1))
done
# Every listed deliverable must have been built and checked.
listed=$(grep -o '"gldrv[^|]*|' "$root/cmake/deliverables.cmake" | wc -l)
missing=$((listed - passed - failed))
[ "$missing" -eq 0 ] || echo "$missing listed deliverables were not built"
echo "deliverables: $passed passed, $((failed + missing)) failed"
[ "$failed" -eq 0 ] && [ "$missing" -eq 0 ]
