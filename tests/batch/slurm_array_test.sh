#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs tools/slurm_array.sh outside Slurm, as array tasks 1..N of a list of
# generated directories (the second half through the offset argument), and
# checks each task against a lone `resample_lines --strict` in a fresh copy:
# same summary.txt and report.txt, the same output file or, when the task
# did not convert (findings: 2, or a failure), the output file as it was,
# and the program's status as the task's. Among the directories: findings
# (blocks of 0 and 1 rows, a header read as a row), no input (29) and an
# output that is a link to the input (10). A task beyond the list and one
# whose directory is gone end with status 125 and touch nothing.
# Skipped (77) when the program has no --strict.
# Usage: slurm_array_test.sh PROGRAM SOURCE_DIR
set -euo pipefail

program=$1
script="$2/tools/slurm_array.sh"
if ! "$program" --help 2> /dev/null | grep -q -e '--strict'; then
  echo "SKIPPED: $program has no --strict (its --help does not name it), which the script runs"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
for i in $(seq -w 1 12); do names+=("$work/array/line $i"); done
"$2/tests/batch/make_inputs.sh" "${names[@]}"
mkdir -p "$work/array/no input"
mkdir -p "$work/array/linked output"
cp "$2/examples/extract_lines_forvelocity.dat" "$work/array/linked output/"
ln -s extract_lines_forvelocity.dat "$work/array/linked output/extract_lines_forvelocitynew.dat"
names+=("$work/array/no input" "$work/array/linked output")
printf '%s\n' "${names[@]}" > "$work/dirs.txt"
half=$(( ${#names[@]} / 2 ))
seen=""

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

task_status() {  # TASK [OFFSET]: runs the script as that array task
  local status=0
  (cd "$work" && SLURM_ARRAY_TASK_ID=$1 RESAMPLE_LINES="$program" \
     RESAMPLE_WRITE="${script%/*}/batch_write.sh" RESAMPLE_FAILURES="${script%/*}/batch_failures.sh" \
     bash "$script" dirs.txt ${2:+"$2"}) < /dev/null 2> "$work/task.err" || status=$?
  echo "$status"
}

for i in "${!names[@]}"; do
  line=$((i + 1))
  copy="$work/reference/$i"
  mkdir -p "$copy"
  cp -P "${names[$i]}/"extract_lines_forvelocity* "$copy/" 2> /dev/null || true
  if [ "$line" -le "$half" ]; then
    status=$(task_status "$line")
  else
    status=$(task_status $((line - half)) "$half")
  fi
  expected=0
  (cd "$copy" && exec "$program" --strict > summary.txt 2> report.txt) || expected=$?
  [ "$status" = "$expected" ] || fail "line $line: status $status, a lone run's is $expected"
  for file in summary.txt report.txt; do
    if [ "$file" = report.txt ] && [ "$expected" != 0 ] && [ "$expected" != 2 ]; then
      # The report names the directory the run was in.
      grep -q "severe ($expected)" "${names[$i]}/$file" || fail "line $line: no report $expected"
      continue
    fi
    cmp -s "${names[$i]}/$file" "$copy/$file" || fail "line $line: $file differs"
  done
  new="${names[$i]}/extract_lines_forvelocitynew.dat"
  if [ "$expected" = 0 ]; then
    cmp -s "$new" "$copy/extract_lines_forvelocitynew.dat" || fail "line $line: output file differs"
  elif [ -L "$new" ]; then
    cmp -s "$new" "$copy/extract_lines_forvelocity.dat" || fail "line $line: linked input changed"
  else
    [ ! -e "$new" ] || fail "line $line: status $expected, yet an output file was written"
  fi
  seen+=" $expected"
done
for wanted in 0 2 10 29; do
  case "$seen " in *" $wanted "*) ;; *) fail "no task ended with status $wanted" ;; esac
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
