#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs a one-machine recipe of docs/batch.md, GNU parallel's or xargs', exactly
# as the page shows it (resample_lines -C DIR --strict), over a few dozen generated
# directories and a few made to fail or to hold findings, and checks it
# against lone runs of the same program in fresh copies:
#   - every directory whose lone --check is clean has the output file and
#     summary.txt of a lone run without arguments, and an empty report.txt;
#   - every other directory is listed in failed.txt with the lone check's
#     status (findings: 2, else the run's own failure) and its words (the
#     kinds of the findings, or the report's message line), its output file
#     left exactly as it was, nothing in summary.txt and the reason in
#     report.txt;
#   - in particular: a block header that reads as a row (two blocks merged,
#     a twelfth block making up the eleven) and a block of 0 rows: 2; an
#     output that is a link to the input: 10; no input: 29; three blocks: 24;
#     a directory gone since the list was made: resample_lines-write's 125;
#   - then two of the failed directories are fixed and the page's recipe to
#     run the failed ones again is run: the fixed ones now hold a lone run's
#     output, and failed.txt lists exactly the others, once each;
#   - xargs' own status is 123 after a round with a failure, as the page says.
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

. "$source_dir/tests/batch/batch_lib.sh"
recipe=$(recipe_of "$marker" "$source_dir/docs/batch.md")
again=$(recipe_of "$marker, again" "$source_dir/docs/batch.md")
for text in "$recipe" "$again"; do
  if [ -z "$text" ]; then
    echo "FAILED: no recipe \"$marker\" or \"$marker, again\" found in docs/batch.md"
    exit 1
  fi
done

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
# And one that is gone by the time the batch runs: the shell's 1.
mkdir -p "$batch/survey/gone"
names+=("survey/no input" "survey/short" "survey/example" "survey/header as row"
        "survey/zero rows" "survey/linked output" "survey/gone")
printf '%s\n' "${names[@]}" > "$batch/dirs.txt"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Lone runs in fresh copies: the check decides, a run without arguments
# gives the bytes a clean directory must get.
lone_runs() {
  expected_failures=""
  local i copy status run_status
  for i in "${!names[@]}"; do
    copy="$reference/$i"
    rm -rf "$copy"
    mkdir -p "$copy"
    cp -P "$batch/${names[$i]}/"extract_lines_forvelocity* "$copy/" 2> /dev/null || true
    status=0
    (cd "$copy" && exec "$program" --check > check.txt 2> check.err) || status=$?
    [ "${names[$i]}" != survey/gone ] || status=125
    echo "$status" > "$copy/status"
    if [ "$status" = 0 ]; then
      run_status=0
      (cd "$copy" && exec "$program" > summary.txt 2> report.txt) || run_status=$?
      [ "$run_status" = 0 ] || fail "${names[$i]}: the check is clean, the run ends with $run_status"
      # --strict adds the check's notes, one line each, to a clean run's standard error.
      (cd "$copy" && "$program" --check | grep $'^note\t' >> report.txt) || true
    else
      expected_failures+="$status"$'\t'"${names[$i]}"$'\n'
    fi
  done
}

# The program under test and the failure list's tool, under the names the
# page uses, first on PATH.
bin="$work/bin"
mkdir -p "$bin"
ln -s "$(realpath "$program")" "$bin/resample_lines"
ln -s "$source_dir/tools/batch_failures.sh" "$bin/resample_lines-failures"
ln -s "$source_dir/tools/batch_write.sh" "$bin/resample_lines-write"

# Runs a recipe in the batch's directory; for xargs, also keeps xargs' own
# status (the one $? holds when the failure list's line starts).
run_recipe() {
  rm -f "$work/xargs_status"
  (cd "$batch" && PATH="$bin:$PATH" bash -c "
    trap 'case \$BASH_COMMAND in \"resample_lines-write failed.txt\"*) echo \$? > \"$work/xargs_status\" ;; esac' DEBUG
    $1" < /dev/null)
  if [ "$recipe_name" = xargs ]; then
    [ "$(cat "$work/xargs_status" 2> /dev/null)" = 123 ] \
      || fail "xargs ended with $(cat "$work/xargs_status" 2> /dev/null), not 123, after a failure"
  fi
}

lone_runs
rmdir "$batch/survey/gone"
# Everything as it was before the batch, for the directories it must leave.
cp -a "$batch" "$work/before"
run_recipe "$recipe"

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

check_batch() {  # after a round of the batch and its failure list
  local i name dir copy status file words
  for i in "${!names[@]}"; do
    name=${names[$i]}
    dir="$batch/$name"
    copy="$reference/$i"
    status=$(cat "$copy/status")
    words=$(awk -F'\t' -v dir="$name" '$3 == dir { print $2 }' "$batch/failed.txt")
    if [ "$name" = survey/gone ]; then
      [ ! -e "$dir" ] || fail "$name: the gone directory was made again"
      [ "$words" = "not run: the directory is gone" ] \
        || fail "$name: words '$words' for the gone directory"
    elif [ "$status" = 0 ]; then
      for file in $output summary.txt report.txt; do
        cmp -s "$dir/$file" "$copy/$file" || fail "$name/$file differs from a lone run's"
      done
      # A converted directory's report holds the check's notes alone.
      grep -qv $'^note\t' "$dir/report.txt" && fail "$name: report.txt holds more than notes"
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
      # The kinds of the lone check's findings, or its message line.
      expect_words "$batch/$name" "$status" "$words" "$copy" check.txt check.err
    fi
  done

  expect_failed_list "$batch/failed.txt" "$expected_failures"
}

check_batch
for wanted in $'29\tsurvey/no input' $'24\tsurvey/short' $'125\tsurvey/gone' \
  $'2\tsurvey/header as row' $'2\tsurvey/zero rows' $'10\tsurvey/linked output'; do
  cut -f 1,3 "$batch/failed.txt" | grep -qxF "$wanted" || fail "failed.txt lacks: $wanted"
done
grep -q $'\tsurvey/example$' "$batch/failed.txt" && fail "failed.txt lists the clean example"
[ "$(cat "$reference/0/status")" = 2 ] || fail "the generated inputs should hold findings"
[ "$(tail -n +$((log_header + 1)) "$batch/batch.log" | wc -l)" = "${#names[@]}" ] \
  || fail "batch.log should hold one job per directory"

# Fix two failed directories, run the failed ones again as the page says,
# and hold the whole batch to lone runs once more.
cp "$example" "$batch/survey/no input/"
cp "$example" "$batch/survey/short/"
lone_runs
rm -rf "$work/before"
cp -a "$batch" "$work/before"
run_recipe "$again"
check_batch
for fixed in "survey/no input" "survey/short"; do
  grep -q $'\t'"$fixed"'$' "$batch/failed.txt" && fail "failed.txt still lists the fixed $fixed"
  cmp -s "$batch/$fixed/$output" "$source_dir/examples/expected/$output" \
    || fail "$fixed was not converted when run again"
done

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "$recipe_name recipe: ${#names[@]} directories, outputs equal to lone runs," \
  "findings and failures collected"
