#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Whole-run benchmark: times the built program on inputs of 11 blocks x 10,
# 100 and 500 rows, and on 11 x 500 rows whose numbers vary in digit count,
# beside a floor program that makes the same system calls without parsing or
# formatting; reports peak memory and system calls; and shows that the cost
# grows linearly on a huge header record and on a row spread over a million
# empty records.
#
# Wall times on a shared machine wobble from one minute to the next, so the
# program and the floor are timed in alternating rounds and the ratio of
# their medians is the figure. Instruction counts (callgrind), when valgrind
# is there, do not depend on the machine's load.
#
# Needs: hyperfine, strace, time (Debian packages), python3 for the summary;
# valgrind and binutils (readelf, nm) for the instruction counts and the image.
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

. "$root/bench/inputs.sh"

# Stops the benchmark when the input in directory $1 is not one that the
# program converts cleanly: every figure below is of a whole, clean run.
check_input() {
  if ! (cd "$1" && "$program" --check >/dev/null); then
    echo "run_bench.sh: the program's check finds fault with the input in $1" >&2
    exit 1
  fi
}

# The label of the figures of input $1: rows<N> is the first kind, digits<N>
# the second.
label() {
  case $1 in
    rows*) printf '11 x %3d rows' "${1#rows}" ;;
    digits*) printf '11 x %3d rows, varied digits' "${1#digits}" ;;
  esac
}

echo "== image: size, relocations, libraries the loader opens"
for binary in "$program" "$floor"; do
  printf '%-15s %8d bytes, %4d relocations, needs %s\n' "$(basename "$binary")" \
    "$(stat -c %s "$binary")" "$(readelf -rW "$binary" | grep -c '^[0-9a-f]\{16\} ')" \
    "$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
done

# Code that runs before main: only the C++ runtime's own set-up belongs here.
echo "   start-up initialisers in the program: $(nm "$program" | sed -n 's/.* _GLOBAL__sub_I_//p' | tr '\n' ' ')"

for rows in 10 100 500; do make_input "$work/rows$rows" "$rows"; done
make_varied_input "$work/digits500" 500
for input in rows10 rows100 rows500 digits500; do check_input "$work/$input"; done

# Prints the median wall times of program and floor on input $1 and their
# ratio, and keeps the ratio in $work/ratio.$1. hyperfine runs all the runs of
# one command before the other's: six rounds of 50 runs each, in alternating
# order, spread both over the same minutes.
wall_time() {
  local round order
  for round in 1 2 3 4 5 6; do
    if [ $((round % 2)) -eq 1 ]; then order=("$program" "$floor"); else order=("$floor" "$program"); fi
    (cd "$work/$1" && hyperfine -N --warmup 5 --runs 50 \
       --export-json "$work/h.$1.$round.json" "${order[@]}" >/dev/null 2>&1)
  done
  python3 - "$(label "$1")" "$work/ratio.$1" "$program" "$floor" "$work/h.$1".*.json <<'PY'
import json, statistics, sys
label, ratio_file, program, floor = sys.argv[1:5]
files = sys.argv[5:]
times = {program: [], floor: []}
round_ratios = []
for name in files:
    medians = {}
    for r in json.load(open(name))["results"]:
        times[r["command"]] += r["times"]
        medians[r["command"]] = r["median"]
    round_ratios.append(medians[program] / medians[floor])
p, f = (statistics.median(times[c]) * 1e3 for c in (program, floor))
print(f"{label}: program {p:.3f} ms, floor {f:.3f} ms, ratio {p / f:.3f}"
      f"   (per round {min(round_ratios):.3f} .. {max(round_ratios):.3f})")
open(ratio_file, "w").write(f"{p / f:.3f}")
PY
}

# Prints the median processor time (user + system, from wait4) of program and
# floor on input $1, 300 runs of each alternating run by run.
processor_time() {
  (cd "$work/$1" && python3 - "$(label "$1")" "$program" "$floor" <<'PY'
import os, statistics, sys
label, commands = sys.argv[1], sys.argv[2:]
out = os.open(os.devnull, os.O_WRONLY)
cpu = {c: [] for c in commands}
for turn in range(310):
    for c in commands if turn % 2 == 0 else reversed(commands):
        pid = os.posix_spawn(c, [c], os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)])
        _, status, usage = os.wait4(pid, 0)
        if turn >= 10:
            cpu[c].append((usage.ru_utime + usage.ru_stime) * 1e3)
p, f = (statistics.median(cpu[c]) for c in commands)
print(f"{label}: program {p:.3f} ms, floor {f:.3f} ms, ratio {p / f:.3f}")
PY
  )
}

# Prints the instructions (callgrind) of a whole run of program and floor on
# input $1, and for the program how many of them resample::run_pass() took.
instructions() {
  local binary p f run
  for binary in "$program" "$floor"; do
    (cd "$work/$1" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.$(basename "$binary").$1" \
       "$binary" >/dev/null 2>&1)
  done
  p=$(sed -n 's/^totals: *//p' "$work/cg.$(basename "$program").$1")
  f=$(sed -n 's/^totals: *//p' "$work/cg.$(basename "$floor").$1")
  run=$(callgrind_annotate --inclusive=yes "$work/cg.$(basename "$program").$1" 2>/dev/null |
        sed -n 's/^ *\([0-9,]*\) .*resample::run_pass(.*/\1/p' | head -1 | tr -d ,)
  printf '%s: program %10d (start and exit %7d, run %10d), floor %8d\n' \
    "$(label "$1")" "$p" "$((p - ${run:-0}))" "${run:-0}" "$f"
}

echo "== median wall time (hyperfine, 6 alternating rounds of 50 runs), program beside the floor"
for input in rows10 rows100 rows500 digits500; do wall_time "$input"; done
echo "ratio of the medians, program / floor: $(cat "$work/ratio.rows10") at 10 rows, $(cat "$work/ratio.rows500") at 500 rows"
echo "ratio of the medians, program / floor, varied digits: $(cat "$work/ratio.digits500") at 500 rows"

# Processor time waits for no other process, so it moves less with the load
# than wall time.
echo "== median processor time, 300 runs of each alternating one by one"
for input in rows10 rows500 digits500; do processor_time "$input"; done

if command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; then
  echo "== instructions (callgrind): whole run; for the program, start and exit apart from the run"
  for input in rows10 rows500 digits500; do instructions "$input"; done
else
  echo "== instructions: skipped (no valgrind)"
fi

echo "== page faults (minor), 11 x 10 rows"
for binary in "$program" "$floor"; do
  (cd "$work/rows10" && /usr/bin/time -f "$(basename "$binary"): %R" "$binary" 2>&1 >/dev/null | tail -1)
done

dir=$work/rows500
echo "== peak memory, 11 x 500 rows"
(cd "$dir" && /usr/bin/time -v "$program" 2>&1 >/dev/null | grep 'Maximum resident')
(cd "$dir" && /usr/bin/time -v "$floor" 2>&1 >/dev/null | grep 'Maximum resident' | sed 's/^/  floor: /')

echo "== system calls, 11 x 500 rows (strace -c -f)"
(cd "$dir" && strace -c -f -o "$work/strace.txt" "$program" >/dev/null)
grep -E 'calls|write|read|lseek|ftruncate|openat|fstat|close|total' "$work/strace.txt"

# A line may be at most 64 MiB long (a longer one ends the run with 98), so
# the largest header here stays under that bound.
echo "== growth: one header record of 1, 10 and 60 MB"
for mb in 1 10 60; do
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
