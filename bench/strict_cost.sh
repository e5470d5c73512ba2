#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Processor time of `resample_lines --strict` (or another MODE, such as
# --verify) against a plain run, on the benchmark's 11 x 500 rows input:
# hyperfine times each in turn, ROUNDS rounds of RUNS runs, plain and the
# mode alternating, so that a change in the machine's load falls on both;
# prints each round's mean user + system time and the ratio of the medians
# of the rounds. The plain run leaves its output for --verify to compare.
#
# With a fifth argument, the mode is timed against that program instead of a
# plain run: bench/strict_floor.c, the floor of --strict (build/bench/bench/
# resample_strict_floor), which makes the system calls that putting the
# output in place at once needs, and nothing else.
#
# Needs hyperfine and python3.
# Usage: bench/strict_cost.sh [PROGRAM [ROUNDS [RUNS [MODE [BASELINE]]]]]
# (default: build/release/src/resample_lines, 8 rounds of 60 runs, --strict,
# a plain run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/release/src/resample_lines}")
rounds=${2:-8}
runs=${3:-60}
mode=${4:---strict}
baseline=$program
baseline_name=plain
if [ -n "${5:-}" ]; then
  baseline=$(realpath "$5")
  baseline_name=$(basename "$baseline")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/inputs.sh"

make_input "$work/rows500" 500
cd "$work/rows500"
"$program" --check > /dev/null || { echo "strict_cost.sh: the input is not clean" >&2; exit 1; }
for round in $(seq "$rounds"); do
  hyperfine -N --warmup 5 --runs "$runs" --output=null --export-json "$work/plain.$round.json" \
    "$baseline" > /dev/null
  hyperfine -N --warmup 5 --runs "$runs" --output=null --export-json "$work/mode.$round.json" \
    "$program $mode" > /dev/null
done
python3 - "$work" "$rounds" "$runs" "$mode" "$baseline_name" <<'PY'
import json, statistics, sys
work, rounds, runs, name, base = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
medians = {}
for mode in ("plain", "mode"):
    cpu = []
    for r in range(1, rounds + 1):
        with open(f"{work}/{mode}.{r}.json") as f:
            result = json.load(f)["results"][0]
        cpu.append((result["user"] + result["system"]) * 1000)
    medians[mode] = statistics.median(cpu)
    print(f"{base if mode == 'plain' else name:9s} user+system ms, {rounds} rounds of {runs}: "
          + " ".join(f"{c:.2f}" for c in cpu) + f"  median {medians[mode]:.2f}")
print(f"{name} / {base}: {medians['mode'] / medians['plain']:.2f}")
PY
