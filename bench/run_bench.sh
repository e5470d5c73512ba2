#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Whole-run benchmark: times the built program on inputs of 11 blocks x 10,
# 100 and 500 rows beside a floor program that makes the same system calls
# without parsing or formatting; reports peak memory and system calls; and
# shows that the cost grows linearly on a huge header record and on a row
# spread over a million empty records.
#
# Needs: hyperfine, strace, time (Debian packages), python3 for the summary.
# Usage: bench/run_bench.sh [build-dir]   (default build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
if [ ! -x "$build/src/resample_lines" ]; then
  cmake --preset bench -S "$root" >/dev/null
  cmake --build "$build" -j2 --target resample_lines resample_floor >/dev/null
fi
program=$build/src/resample_lines
floor=$build/bench/resample_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes an input of 11 blocks of $2 rows into directory $1.
make_input() {
  mkdir -p "$1"
  awk -v rows="$2" 'BEGIN {
    srand(7);
    print "TITLE = \"benchmark\""; print "VARIABLES = \"X\", \"Y\", \"Z\"";
    for (b = 1; b <= 11; b++) {
      printf "ZONE T=\"line %d\", I=%d, F=POINT\n", b, rows;
      x = 512000 + 1000 * rand(); y = 4120000 + 1000 * rand(); z = -2000 * rand();
      for (j = 0; j < rows; j++) printf "%.3f %.3f %.3f\n", x + j * 0.37, y - j * 0.21, z + j * 20.125;
    }
  }' > "$1/extract_lines_forvelocity.dat"
}

echo "== median wall time (hyperfine), program beside the floor"
for rows in 10 100 500; do
  dir=$work/rows$rows
  make_input "$dir" "$rows"
  (cd "$dir" && hyperfine -N --warmup 20 --runs 300 --export-json "$work/h$rows.json" \
     "$program" "$floor" >/dev/null 2>&1)
  python3 - "$work/h$rows.json" "$rows" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
program, floor = (r["median"] * 1e3 for r in results)
print(f"11 x {sys.argv[2]:>3} rows: program {program:.3f} ms, floor {floor:.3f} ms, ratio {program / floor:.3f}")
PY
done

dir=$work/rows500
echo "== peak memory, 11 x 500 rows"
(cd "$dir" && /usr/bin/time -v "$program" 2>&1 >/dev/null | grep 'Maximum resident')
(cd "$dir" && /usr/bin/time -v "$floor" 2>&1 >/dev/null | grep 'Maximum resident' | sed 's/^/  floor: /')

echo "== system calls, 11 x 500 rows (strace -c -f)"
(cd "$dir" && strace -c -f -o "$work/strace.txt" "$program" >/dev/null)
grep -E 'calls|write|read|lseek|ftruncate|openat|fstat|close|total' "$work/strace.txt"

echo "== growth: one header record of 1, 10 and 100 MB"
for mb in 1 10 100; do
  dir=$work/header$mb
  make_input "$dir" 10
  { head -c $((mb * 1024 * 1024)) /dev/zero | tr '\0' 'h'; echo; cat "$dir/extract_lines_forvelocity.dat"; } \
    > "$dir/input" && mv "$dir/input" "$dir/extract_lines_forvelocity.dat"
  (cd "$dir" && /usr/bin/time -f "  ${mb} MB header: %e s, %M KiB peak" "$program" >/dev/null)
done

echo "== growth: 10^4, 10^5 and 10^6 empty records inside the first row"
for count in 10000 100000 1000000; do
  dir=$work/empty$count
  make_input "$dir" 10
  python3 - "$dir/extract_lines_forvelocity.dat" "$count" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
lines = open(path).read().split("\n")
x, y, z = lines[3].split()
lines[3] = x + "\n" * count + y + " " + z
open(path, "w").write("\n".join(lines))
PY
  (cd "$dir" && /usr/bin/time -f "  $count empty records: %e s, %M KiB peak" "$program" >/dev/null)
done
