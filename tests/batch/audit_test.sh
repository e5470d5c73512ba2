#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Runs the audit recipes of docs/batch.md (GNU parallel's where it is
# installed, and xargs') and tools/slurm_array.sh --verify outside Slurm
# over a converted archive, each directory with its summary.txt, in which
# some went stale (a byte changed in the output, past column 40 in a title,
# a carriage return in a title, trailing blanks, an output removed, an input
# whose second z changed, so that the output is current and its summary.txt
# is not), some were refused by --strict for findings (one of them with a
# file put at its output since), and one fails (no input): each lists exactly the stale directories that lone runs of
# --verify --summaries summary.txt find (status 6) in stale.txt, the refused
# ones (8) in refused.txt and the others that did not end with 0 in
# audit-failed.txt; a conversion's failed.txt stays as it was, and nothing
# in the archive changes, not a byte nor a modification time. A missing
# output in a read-only directory needs an unprivileged user and is left to
# the end-to-end test of --verify.
# Usage: audit_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
. "$source_dir/tests/batch/batch_lib.sh"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

bin="$work/bin"
mkdir -p "$bin"
ln -s "$program" "$bin/resample_lines"
ln -s "$source_dir/tools/batch_write.sh" "$bin/resample_lines-write"
archive="$work/archive"
mkdir -p "$archive"
names=()
for i in $(seq -w 1 14); do names+=("survey/line $i"); done
(cd "$archive" && "$source_dir/tests/batch/make_inputs.sh" "${names[@]}")
input=extract_lines_forvelocity.dat
output=extract_lines_forvelocitynew.dat
for name in "${names[@]}"; do
  (cd "$archive/$name" && "$program" --strict > summary.txt 2> /dev/null) || true
done
# Lines 01, 03, 04, 06, 07, 08, 10 and 11 hold what the check finds as
# errors: --strict refused them.
[ ! -e "$archive/survey/line 04/$output" ] || fail "line 04 was converted, not refused"
# Stale and failing directories among converted ones; a file put where
# --strict refused (01): refused still.
printf 'x' | dd of="$archive/survey/line 01/$output" bs=1 seek=500 conv=notrunc 2> /dev/null
printf 'x' | dd of="$archive/survey/line 09/$output" bs=1 seek=500 conv=notrunc 2> /dev/null
rm -f "$archive/survey/line 02/$output"
rm -f "$archive/survey/line 03/$input"
# The second z of block 1 (its second row's last value): the output stays.
awk 'NR == 5 { $NF = $NF + 1 } { print }' "$archive/survey/line 05/$input" > "$work/input" &&
  cat "$work/input" > "$archive/survey/line 05/$input"
sed -i '1s/$/\r/' "$archive/survey/line 12/$output"
printf 'x' | dd of="$archive/survey/line 13/$output" bs=1 seek=60 conv=notrunc 2> /dev/null
sed -i '4s/$/  /' "$archive/survey/line 14/$output"
printf '%s\n' "${names[@]}" > "$archive/dirs.txt"
# A conversion's failure list, which the audit must leave as it is.
printf '24\tend-of-file during read\tsurvey/old\n' > "$archive/failed.txt"
conversion_failed=$(cat "$archive/failed.txt")

# Lone runs in fresh copies decide.
expected_stale=() expected_refused=() expected_failed=()
for name in "${names[@]}"; do
  copy="$work/copy"
  rm -rf "$copy" && mkdir -p "$copy"
  cp -P "$archive/$name/"extract_lines_forvelocity* "$archive/$name/summary.txt" "$copy/" \
    2> /dev/null || true
  status=0
  (cd "$copy" && exec "$program" --verify --summaries summary.txt > /dev/null 2>&1) || status=$?
  if [ "$status" = 6 ]; then
    expected_stale+=("$name")
  elif [ "$status" = 8 ]; then
    expected_refused+=("$name")
  elif [ "$status" != 0 ]; then
    expected_failed+=("$status"$'\t'"$name")
  fi
done
for made in 02 05 09 12 13 14; do
  printf '%s\n' "${expected_stale[@]}" | grep -qx "survey/line $made" ||
    fail "line $made, made stale, is not stale in a lone run"
done
for made in 01 04; do
  printf '%s\n' "${expected_refused[@]}" | grep -qx "survey/line $made" ||
    fail "line $made, refused by --strict, is not refused in a lone run"
done
printf '%s\n' "${expected_failed[@]}" | grep -qx $'29\tsurvey/line 03' ||
  fail "line 03, without its input, does not fail with 29 in a lone run"
expected_stale_text=$(printf '%s\n' "${expected_stale[@]}" | sort)
expected_refused_text=$(printf '%s\n' "${expected_refused[@]}" | sort)
expected_failed_text=$(printf '%s\n' "${expected_failed[@]}" | sort)
# What the audit file of each directory made stale says (a grep pattern).
audit_lines=(
  1 $'^verify\tdiffers\t'
  2 $'^verify\tmissing$'
  4 $'^verify\trefused$'
  5 $'^verify\tsame\t3313$'
  5 $'^summaries\tdiffers\t1\t'
  9 $'^verify\tdiffers\t'
  12 $'^verify\tdiffers\t1\t-\tline_end\t.*\\\\n\t.*\\\\r\\\\n\t81$'
  13 $'^verify\tdiffers\t1\t-\ttitle\t.*\t61$'
  14 $'^verify\tdiffers\t4\t1\tline_end\t.*\t.*[0-9]  \\\\n\t61$'
)

# Every file of the archive with its bytes' checksum and modification time.
snapshot() {
  (cd "$archive" && find survey -type f -printf '%p %T@ ' -exec md5sum {} \; | sort)
}
before=$(snapshot)

for recipe_name in audit "audit, xargs"; do
  if [ "$recipe_name" = audit ] && ! command -v parallel > /dev/null; then
    echo "SKIPPED (in part): GNU parallel is not installed, its audit recipe is not run"
    continue
  fi
  recipe=$(recipe_of "$recipe_name" "$source_dir/docs/batch.md")
  [ -n "$recipe" ] || { fail "no recipe \"$recipe_name\" in docs/batch.md"; continue; }
  rm -rf "$archive/audit" "$archive/stale.txt" "$archive/refused.txt" \
    "$archive/audit-failed.txt" "$archive/audit.log"
  (cd "$archive" && PATH="$bin:$PATH" bash -c "$recipe" < /dev/null) ||
    fail "$recipe_name: the recipe ends with $?"
  [ "$(sort "$archive/stale.txt")" = "$expected_stale_text" ] ||
    fail "$recipe_name: stale.txt is not the stale directories: $(cat "$archive/stale.txt")"
  [ "$(sort "$archive/refused.txt")" = "$expected_refused_text" ] ||
    fail "$recipe_name: refused.txt is not the refused directories: $(cat "$archive/refused.txt")"
  [ "$(cut -f 1,2 "$archive/audit-failed.txt" | sort)" = "$expected_failed_text" ] ||
    fail "$recipe_name: audit-failed.txt is not the failing directories: $(cat "$archive/audit-failed.txt")"
  [ "$(cat "$archive/failed.txt")" = "$conversion_failed" ] ||
    fail "$recipe_name: the conversion's failed.txt changed"
  for ((i = 0; i < ${#audit_lines[@]}; i += 2)); do
    grep -q -- "${audit_lines[i + 1]}" "$archive/audit/${audit_lines[i]}.txt" ||
      fail "$recipe_name: audit/${audit_lines[i]}.txt has no line ${audit_lines[i + 1]@Q}: $(grep -e '^verify' -e '^summaries' "$archive/audit/${audit_lines[i]}.txt")"
  done
  [ "$(snapshot)" = "$before" ] || fail "$recipe_name: the archive changed"
done

# The Slurm script's audit, task by task, outside Slurm.
for i in "${!names[@]}"; do
  status=0
  (cd "$archive" && SLURM_ARRAY_TASK_ID=$((i + 1)) RESAMPLE_LINES="$program" \
     bash "$source_dir/tools/slurm_array.sh" --verify dirs.txt) < /dev/null 2> "$work/task.err" ||
    status=$?
  expected=0
  (cd "$archive/${names[$i]}" 2> /dev/null &&
     "$program" --verify --summaries summary.txt > /dev/null 2>&1) || expected=$?
  [ -d "$archive/${names[$i]}" ] || expected=5
  [ "$status" = "$expected" ] || fail "slurm --verify, ${names[$i]}: status $status, not $expected"
  if [ "$expected" != 0 ]; then
    grep -q "^$expected"$'\t'".*"$'\t'"${names[$i]}\$" "$work/task.err" ||
      fail "slurm --verify, ${names[$i]}: no failure line: $(cat "$work/task.err")"
  fi
done
[ "$(snapshot)" = "$before" ] || fail "slurm --verify: the archive changed"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "audit recipes and slurm_array.sh --verify: ${#expected_stale[@]} stale, ${#expected_refused[@]} refused and ${#expected_failed[@]} failing of ${#names[@]} directories listed, the archive untouched"
