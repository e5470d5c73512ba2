#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs the one-machine GNU parallel recipe of docs/batch.md, exactly as the
# page shows it, over a few dozen generated directories, and checks it
# against lone runs of the same program in fresh copies:
#   - every directory whose lone run succeeds has the same output file,
#     summary.txt and an empty report.txt;
#   - failed.txt lists exactly the directories whose lone run failed, with
#     the same status (one without input: 29, one with too few blocks: 24).
# Usage: parallel_recipe_test.sh PROGRAM SOURCE_DIR
set -euo pipefail

program=$1
source_dir=$2
skip=77

if ! command -v parallel > /dev/null 2>&1; then
  echo "SKIPPED: GNU parallel is not installed (Debian package parallel)"
  exit "$skip"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# parallel keeps its state under ~/.parallel.
export HOME="$work/home"
mkdir -p "$HOME"

# The recipe: the first sh block after the marker, fences left out.
recipe=$(awk '/^<!-- recipe: one machine -->$/ { found = 1; next }
              found && /^```sh$/ { inside = 1; next }
              inside && /^```$/ { exit }
              inside { print }' "$source_dir/docs/batch.md")
if [ -z "$recipe" ]; then
  echo "FAILED: no recipe found in docs/batch.md"
  exit 1
fi

batch="$work/batch"
reference="$work/reference"
mkdir -p "$batch/survey" "$reference"
names=()
for i in $(seq -w 1 34); do names+=("survey/line $i"); done
(cd "$batch" && "$source_dir/tests/batch/make_inputs.sh" "${names[@]}")
# One directory whose input is missing, one whose input ends after 3 blocks.
mkdir -p "$batch/survey/no input"
mkdir -p "$batch/survey/short"
head -n 40 "$batch/survey/line 01/extract_lines_forvelocity.dat" \
  | awk 'BEGIN { blocks = 0 } /^ZONE/ && ++blocks > 3 { exit } { print }' \
  > "$batch/survey/short/extract_lines_forvelocity.dat"
names+=("survey/no input" "survey/short")
printf '%s\n' "${names[@]}" > "$batch/dirs.txt"

# Lone runs in fresh copies.
expected_failures=""
for i in "${!names[@]}"; do
  copy="$reference/$i"
  mkdir -p "$copy"
  if [ -e "$batch/${names[$i]}/extract_lines_forvelocity.dat" ]; then
    cp "$batch/${names[$i]}/extract_lines_forvelocity.dat" "$copy/"
  fi
  status=0
  (cd "$copy" && exec "$program" > summary.txt 2> report.txt) || status=$?
  echo "$status" > "$copy/status"
  if [ "$status" != 0 ]; then
    expected_failures+="$status"$'\t'"0"$'\t'"${names[$i]}"$'\n'
  fi
done

# The batch, with the program under test first on PATH.
(cd "$batch" && PATH="$(dirname "$program"):$PATH" bash -c "$recipe" < /dev/null)

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

for i in "${!names[@]}"; do
  dir="$batch/${names[$i]}"
  copy="$reference/$i"
  if [ "$(cat "$copy/status")" = 0 ]; then
    for file in extract_lines_forvelocitynew.dat summary.txt report.txt; do
      cmp -s "$dir/$file" "$copy/$file" || fail "${names[$i]}/$file differs from a lone run's"
    done
    [ -s "$dir/report.txt" ] && fail "${names[$i]}: report.txt is not empty"
  fi
done

actual_failures=$(sort "$batch/failed.txt")
expected_failures=$(printf '%s' "$expected_failures" | sort)
if [ "$actual_failures" != "$expected_failures" ]; then
  fail "failed.txt does not list the failed directories"
  echo "expected:"; printf '%s\n' "$expected_failures"
  echo "failed.txt:"; printf '%s\n' "$actual_failures"
fi
for wanted in $'29\t0\tsurvey/no input' $'24\t0\tsurvey/short'; do
  grep -qxF "$wanted" "$batch/failed.txt" || fail "failed.txt lacks: $wanted"
done
[ "$(wc -l < "$batch/failed.txt")" = 2 ] || fail "failed.txt should name two directories"
[ "$(tail -n +2 "$batch/batch.log" | wc -l)" = "${#names[@]}" ] \
  || fail "batch.log should hold one job per directory"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "parallel recipe: ${#names[@]} directories, outputs equal to lone runs, failures collected"
