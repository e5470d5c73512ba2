#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every fuzz target of the fuzz preset for the given number of seconds
# (default 60), each from a scratch copy of its seed corpus; any crash,
# sanitizer report or failed property fails the script.
# Usage: fuzz/run_all.sh [seconds] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$root/build/fuzz}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir -p "$work/$name"
  cp "$root/fuzz/corpus/$name"/* "$work/$name/"
  # Records longer than the 8192-byte buffer need inputs of that size, and
  # no committed seed may be cut short: the longest one sets the least.
  max_len=4096
  case $name in unit_fuzz|number_list_fuzz) max_len=20000 ;; esac
  longest=$(find "$root/fuzz/corpus/$name" -type f -printf '%s\n' | sort -n | tail -n 1)
  if [ "${longest:-0}" -gt "$max_len" ]; then max_len=$longest; fi
  echo "== $name: $seconds s"
  if ! (cd "$work" && "$target" -max_total_time="$seconds" -max_len="$max_len" \
          -print_final_stats=1 "$work/$name" 2>"$work/$name.log"); then
    status=1
    echo "$name FAILED; its log:"
    tail -n 60 "$work/$name.log"
    cp "$work"/crash-* "$root/fuzz/" 2>/dev/null || true
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
done
exit $status
