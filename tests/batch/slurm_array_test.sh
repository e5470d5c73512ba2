#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs tools/slurm_array.sh outside Slurm, as array tasks 1..N of a list of
# generated directories (the second half through the offset argument), and
# checks each task against a lone run of the same program in a fresh copy:
# same output file, summary.txt and report.txt, and the program's status as
# the task's. A task beyond the list and one whose directory is gone end with
# status 125 and touch nothing.
# Usage: slurm_array_test.sh PROGRAM SOURCE_DIR
set -euo pipefail

program=$1
script="$2/tools/slurm_array.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
for i in $(seq -w 1 12); do names+=("$work/array/line $i"); done
"$2/tests/batch/make_inputs.sh" "${names[@]}"
mkdir -p "$work/array/no input"
names+=("$work/array/no input")
printf '%s\n' "${names[@]}" > "$work/dirs.txt"
half=$(( ${#names[@]} / 2 ))

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

task_status() {  # TASK [OFFSET]: runs the script as that array task
  local status=0
  (cd "$work" && SLURM_ARRAY_TASK_ID=$1 RESAMPLE_LINES="$program" \
     bash "$script" dirs.txt ${2:+"$2"}) < /dev/null 2> "$work/task.err" || status=$?
  echo "$status"
}

for i in "${!names[@]}"; do
  line=$((i + 1))
  if [ "$line" -le "$half" ]; then
    status=$(task_status "$line")
  else
    status=$(task_status $((line - half)) "$half")
  fi
  copy="$work/reference/$i"
  mkdir -p "$copy"
  cp "${names[$i]}/extract_lines_forvelocity.dat" "$copy/" 2> /dev/null || true
  expected=0
  (cd "$copy" && exec "$program" > summary.txt 2> report.txt) || expected=$?
  [ "$status" = "$expected" ] || fail "line $line: status $status, a lone run's is $expected"
  for file in summary.txt report.txt; do
    if [ "$file" = report.txt ] && [ "$expected" != 0 ]; then
      # The report names the directory the run was in.
      grep -q "severe ($expected)" "${names[$i]}/$file" || fail "line $line: no report $expected"
      continue
    fi
    cmp -s "${names[$i]}/$file" "$copy/$file" || fail "line $line: $file differs"
  done
  if [ "$expected" = 0 ]; then
    cmp -s "${names[$i]}/extract_lines_forvelocitynew.dat" \
      "$copy/extract_lines_forvelocitynew.dat" || fail "line $line: output file differs"
  fi
done

before=$(cd "$work" && find . | sort)
status=$(task_status $(( ${#names[@]} + 1 )))
[ "$status" = 125 ] || fail "a task beyond the list ended with $status, not 125"
grep -q "has no directory on line" "$work/task.err" || fail "no message for a task beyond the list"
[ "$(cd "$work" && find . | sort)" = "$before" ] || fail "a task beyond the list wrote files"
rm -rf "${names[0]}"
before=$(cd "$work" && find . | sort)
status=$(task_status 1)
[ "$status" = 125 ] || fail "a task whose directory is gone ended with $status, not 125"
[ "$(cd "$work" && find . | sort)" = "$before" ] || fail "a task that could not start wrote files"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "slurm array script: ${#names[@]} tasks equal to lone runs, unstartable tasks end with 125"
