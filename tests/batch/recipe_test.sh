#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs a one-machine recipe of docs/batch.md, GNU parallel's or xargs', exactly
# as the page shows it (resample_lines -C DIR --strict), over a few dozen generated
# directories and a few made to fail or to hold findings, and checks it
# against lone runs of the same program in fresh copies:
#   - every directory whose lone --check is clean has the output file and
#     summary.txt of a lone run without arguments, and an empty report.txt;
#   - every other directory is listed in failed.txt with the lone check's
#     status (findings: 2, else the run's own failure), its output file left
#     exactly as it was, nothing in summary.txt and the reason in report.txt;
#   - in particular: a block header that reads as a row (two blocks merged,
#     a twelfth block making up the eleven) and a block of 0 rows: 2; an
#     output that is a link to the input: 10; no input: 29; three blocks: 24.
# Skipped (77) without the recipe's tool or when the program has no --strict.
# Usage: recipe_test.sh PROGRAM SOURCE_DIR RECIPE
#   RECIPE: parallel (the recipe marked "one machine") or xargs
set -euo pipefail

program=$1
source_dir=$2
recipe_name=$3
skip=77

case $recipe_name in
  parallel) marker="one machine" tool=parallel package=parallel log_header=1 ;;
  xargs) marker="xargs" tool=xargs package=findutils log_header=0 ;;
  *) echo "FAILED: no recipe $recipe_name"; exit 1 ;;
esac
if ! command -v "$tool" > /dev/null 2>&1; then
  echo "SKIPPED: $tool is not installed (Debian package $package)"
  exit "$skip"
fi

if ! "$program" --help 2> /dev/null | grep -q -e '--strict'; then
  echo "SKIPPED: $program has no --strict (its --help does not name it), which the recipe runs"
  exit "$skip"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# parallel keeps its state under ~/.parallel.
export HOME="$work/home"
mkdir -p "$HOME"

# The recipe: the first sh block after the marker, fences left out.
recipe=$(awk -v marker="<!-- recipe: $marker -->" '$0 == marker { found = 1; next }
              found && /^```sh$/ { inside = 1; next }
              inside && /^```$/ { exit }
              inside { print }' "$source_dir/docs/batch.md")
if [ -z "$recipe" ]; then
  echo "FAILED: no recipe \"$marker\" found in docs/batch.md"
  exit 1
fi

batch="$work/batch"
reference="$work/reference"
mkdir -p "$batch/survey" "$reference"
names=()
for i in $(seq -w 1 34); do names+=("survey/line $i"); done
(cd "$batch" && "$source_dir/tests/batch/make_inputs.sh" "${names[@]}")
input=extract_lines_forvelocity.dat
output=extract_lines_forvelocitynew.dat
example="$source_dir/examples/$input"
# One directory whose input is missing, one whose input ends after 3 blocks.
mkdir -p "$batch/survey/no input"
mkdir -p "$batch/survey/short"
head -n 40 "$batch/survey/line 01/$input" \
  | awk 'BEGIN { blocks = 0 } /^ZONE/ && ++blocks > 3 { exit } { print }' \
  > "$batch/survey/short/$input"
# The bundled example, clean, and three that convert with status 0 into
# wrong data or not at all: block 5's header reads as a row of block 4 (a
# twelfth block makes up the eleven), block 5 has no rows, the output is a
# link to the input. The first has an output of an earlier run, which a
# check that finds something must leave as it is.
mkdir -p "$batch/survey/example" "$batch/survey/header as row" "$batch/survey/zero rows" \
  "$batch/survey/linked output"
cp "$example" "$batch/survey/example/"
awk '/^ZONE T="line 5"/ { print "3 4 5 line 5"; next } { print }
     /^ZONE T="line 11"/ { last = 1 }
     last && !/^ZONE/ { rows = rows $0 "\n" }
     END { printf "ZONE T=\"line 12\"\n%s", rows }' "$example" \
  > "$batch/survey/header as row/$input"
printf 'an earlier run\n' > "$batch/survey/header as row/$output"
awk '/^ZONE/ { block++ } block != 5 || /^ZONE/' "$example" > "$batch/survey/zero rows/$input"
cp "$example" "$batch/survey/linked output/"
ln -s "$input" "$batch/survey/linked output/$output"
names+=("survey/no input" "survey/short" "survey/example" "survey/header as row"
        "survey/zero rows" "survey/linked output")
printf '%s\n' "${names[@]}" > "$batch/dirs.txt"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Lone runs in fresh copies: the check decides, a run without arguments
# gives the bytes a clean directory must get.
expected_failures=""
for i in "${!names[@]}"; do
  copy="$reference/$i"
  mkdir -p "$copy"
  cp -P "$batch/${names[$i]}/"* "$copy/" 2> /dev/null || true
  status=0
  (cd "$copy" && exec "$program" --check > /dev/null 2>&1) || status=$?
  echo "$status" > "$copy/status"
  if [ "$status" = 0 ]; then
    run_status=0
    (cd "$copy" && exec "$program" > summary.txt 2> report.txt) || run_status=$?
    [ "$run_status" = 0 ] || fail "${names[$i]}: the check is clean, the run ends with $run_status"
    # --strict adds the check's notes, one line each, to a clean run's standard error.
    (cd "$copy" && "$program" --check | grep $'^note\t' >> report.txt) || true
  else
    expected_failures+="$status"$'\t'"0"$'\t'"${names[$i]}"$'\n'
  fi
done

# Everything as it was before the batch, for the directories it must leave.
cp -a "$batch" "$work/before"

# The batch, with the program under test first on PATH.
(cd "$batch" && PATH="$(dirname "$program"):$PATH" bash -c "$recipe" < /dev/null)

same_as_before() {  # NAME FILE: absent, the same link or the same bytes
  local now="$batch/$1/$2" then="$work/before/$1/$2"
  if [ -L "$then" ]; then
    [ -L "$now" ] && [ "$(readlink "$now")" = "$(readlink "$then")" ]
  elif [ -e "$then" ]; then
    [ ! -L "$now" ] && cmp -s "$now" "$then"
  else
    [ ! -e "$now" ] && [ ! -L "$now" ]
  fi
}

for i in "${!names[@]}"; do
  name=${names[$i]}
  dir="$batch/$name"
  copy="$reference/$i"
  status=$(cat "$copy/status")
  if [ "$status" = 0 ]; then
    for file in $output summary.txt report.txt; do
      cmp -s "$dir/$file" "$copy/$file" || fail "$name/$file differs from a lone run's"
    done
    # A converted directory's report holds the check's notes alone.
    grep -qv '^note	' "$dir/report.txt" && fail "$name: report.txt holds more than notes"
  else
    for file in $input $output; do
      same_as_before "$name" "$file" || fail "$name/$file changed (status $status)"
    done
    [ -s "$dir/summary.txt" ] && fail "$name: summary.txt is not empty (status $status)"
    [ -s "$dir/report.txt" ] || fail "$name: report.txt is empty (status $status)"
    if [ "$status" = 2 ]; then
      grep -q '^finding'$'\t' "$dir/report.txt" || fail "$name: report.txt lists no finding"
    else
      grep -qF "severe ($status)" "$dir/report.txt" || fail "$name: report.txt lacks its report"
    fi
  fi
done

actual_failures=$(sort "$batch/failed.txt")
expected_failures=$(printf '%s' "$expected_failures" | sort)
if [ "$actual_failures" != "$expected_failures" ]; then
  fail "failed.txt does not list the failed directories"
  echo "expected:"; printf '%s\n' "$expected_failures"
  echo "failed.txt:"; printf '%s\n' "$actual_failures"
fi
for wanted in $'29\t0\tsurvey/no input' $'24\t0\tsurvey/short' \
  $'2\t0\tsurvey/header as row' $'2\t0\tsurvey/zero rows' $'10\t0\tsurvey/linked output'; do
  grep -qxF "$wanted" "$batch/failed.txt" || fail "failed.txt lacks: $wanted"
done
grep -q $'\tsurvey/example$' "$batch/failed.txt" && fail "failed.txt lists the clean example"
[ "$(cat "$reference/0/status")" = 2 ] || fail "the generated inputs should hold findings"
[ "$(tail -n +$((log_header + 1)) "$batch/batch.log" | wc -l)" = "${#names[@]}" ] \
  || fail "batch.log should hold one job per directory"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "$recipe_name recipe: ${#names[@]} directories, outputs equal to lone runs," \
  "findings and failures collected"
